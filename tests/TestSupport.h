#pragma once

// Small helpers shared by the tests: the channel's output captured, the shipped examples
// read, and (from tests/support) temporary folders, files and running programs.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

/// A file's text read into a problem as "in.quorlin", with the read's outcome and its report.
struct Read {
    Problem problem;
    ReadResult result;
    std::string report;
};

inline Read ReadInput(const std::string& text) {
    Read read;
    read.result = read.problem.readText(
        text, "in.quorlin", [&read](const std::string& piece) { read.report += piece; });
    return read;
}

/// An assembled, ready problem from elements, lambdas and the mirror switch, without the
/// geometry checks: single elements and open contours, for the meshing and the system
/// alone.
inline Problem MakeProblem(std::vector<BoundaryElement> elements, std::vector<double> lambdas = {},
                           int symm = 0) {
    Problem problem;
    problem.elements = std::move(elements);
    problem.lambdas = std::move(lambdas);
    problem.symm = symm;
    problem.checkGeometry = false;
    EXPECT_TRUE(problem.assemble());
    problem.dataReady = true;
    return problem;
}

/// A shipped example (examples/NAME) read as start-up reads it; its report is dropped,
/// shown only when the read fails.
inline Problem ReadExample(const std::string& name) {
    ChannelCapture capture;
    Problem problem;
    problem.read(std::string(QUORL_SOURCE_DIR) + "/examples/" + name);
    EXPECT_TRUE(problem.dataReady) << capture.text();
    return problem;
}

/// Every shipped example, for the suites run on each of them
/// (::testing::ValuesIn(kShippedExamples), ExampleTestName).
inline constexpr const char* kShippedExamples[] = {
    "aggressor.quorlin",           "coax.quorlin",
    "coupled-microstrips.quorlin", "microstrip.quorlin",
    "parabolic-edges.quorlin",     "stripline.quorlin",
    "wire-over-mirror.quorlin"};

/// A test name from an example's file name: "coupled-microstrips.quorlin" gives
/// "coupled_microstrips".
inline std::string ExampleTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

}  // namespace quorl::test
