#pragma once

// What the fault tables share: a small valid input, the report pieces they look for,
// and the in-process stand-in for a batch run.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Startup.h"
#include "model/Problem.h"
#include "report/ResultReport.h"
#include "run/Compute.h"

namespace quorl::faults {

/// A small valid batch input: a strip (conductor 1) over a ground plane (conductor 0).
inline const std::string kBase =
    "cc fault table: strip over a ground plane\n"
    "box -10 10 -0.3 0 0 100 3\n"
    "box -1 1 0.2 0.4 1 6 3\n"
    "lambda 0.09 0.09\n"
    "invisible\n";
constexpr int kBaseLines = 5;

inline std::string LineError(int line) {
    return "\nCan not read data in line  " + std::to_string(line) + "\n";
}

/// The report of a read that succeeded, up to the comment line.
inline const std::vector<std::string> kReadOk = {"\nReading input ... ",
                                                 " Done;\nChecking input ...  Done;\n\n"};
/// The report of a read and a computation that succeeded, up to the results.
inline const std::vector<std::string> kComputed = {kReadOk[0], kReadOk[1],
                                                   "LU decomposition .....Done;\n",
                                                   "Inductance matrix [picohenries/micrometer]:"};
inline const std::string kAllocationError = "\nError memory allocation for main arrays;\n";

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/// Bytes of every value, from a fixed seed.
inline std::string Garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << piece << "\" in:\n"
                                            << text.substr(0, 4000);
        at = found + piece.size();
    }
}

/// A batch run's decision and report, in this process: the file read, and computed
/// when it is ready and "invisible". The status is the program's: 1 when it would
/// want the window (which a batch machine cannot open), 2 when the computation
/// reported an error instead of results.
struct BatchOutcome {
    int exitStatus = kExitOk;
    std::string report;
};

inline BatchOutcome ReadAndCompute(const std::string& path) {
    test::ChannelCapture capture;
    Problem problem;
    problem.read(path);
    BatchOutcome outcome;
    outcome.exitStatus = kExitCannotStart;
    if (problem.dataReady && problem.invisible) {
        ReportWriter report(ChannelSink());
        outcome.exitStatus = Compute(problem, RunSettings{}, report).exitStatus;
    }
    outcome.report = capture.text();
    return outcome;
}

}  // namespace quorl::faults
