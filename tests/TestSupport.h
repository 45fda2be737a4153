#pragma once

// Small helpers shared by the tests: the channel's output captured, and (from
// tests/support) temporary folders, files and running programs.

#include <string>

#include "core/MessageChannel.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {

/// Captures everything the message channel reports while alive.
class ChannelCapture {
public:
    ChannelCapture() {
        InstallWindowSink([this](const std::string& text) { text_ += text; });
    }
    ~ChannelCapture() { InstallWindowSink({}); }
    ChannelCapture(const ChannelCapture&) = delete;
    ChannelCapture& operator=(const ChannelCapture&) = delete;

    const std::string& text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace quorl::test
