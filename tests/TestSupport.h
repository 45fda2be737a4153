#pragma once

// Small helpers shared by the tests: the channel's output captured, the shipped examples
// read, and (from tests/support) temporary folders, files and running programs.

#include <gtest/gtest.h>

#include <string>

#include "core/MessageChannel.h"
#include "model/Problem.h"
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

/// A shipped example (examples/NAME) read as start-up reads it; its report is dropped,
/// shown only when the read fails.
inline Problem ReadExample(const std::string& name) {
    ChannelCapture capture;
    Problem problem;
    problem.read(std::string(QUORL_SOURCE_DIR) + "/examples/" + name);
    EXPECT_TRUE(problem.dataReady) << capture.text();
    return problem;
}

}  // namespace quorl::test
