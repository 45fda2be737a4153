#pragma once

// Small helpers shared by the tests: the channel's output captured, and (from
// tests/support) temporary folders, files and running programs.

#include <string>

#include "app/MessageChannel.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {

/// Captures everything the message channel reports (text and titles) while alive.
class ChannelCapture {
public:
    ChannelCapture() {
        WindowSinks sinks;
        sinks.appendText = [this](const std::string& text) { text_ += text; };
        sinks.setTitle = [this](const std::string& title) { title_ = title; };
        InstallWindowSinks(std::move(sinks));
    }
    ~ChannelCapture() { InstallWindowSinks({}); }
    ChannelCapture(const ChannelCapture&) = delete;
    ChannelCapture& operator=(const ChannelCapture&) = delete;

    const std::string& text() const { return text_; }
    const std::string& title() const { return title_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
    std::string title_;
};

}  // namespace quorl::test
