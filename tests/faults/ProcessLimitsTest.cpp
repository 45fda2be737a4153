// Runs under an address-space limit (ulimit -v) end by themselves: with their results,
// or with the allocation message and status 2; never a hang (OpenBLAS retrying a buffer
// for ever) or an abort. Each row is bounded in time and its process killed at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {
namespace {

/// A microstrip of about 4000 unknowns (a 128 MB matrix).
constexpr const char* kLargeSystem =
    "cc large\nbox -20 20 -0.3 0 0 1500 6\nbox -2 2 0.2 0.4 1 480 8\nlambda 0.09 0.09\n"
    "invisible\n";
// Small on purpose: 2 * (40 + 4) + 2 * (20 + 4) = 136 intervals, against 3988 by the same count
// above. In the rows that use it, the threads and not the matrix press against the limit.
constexpr const char* kSmallSystem =
    "cc strip\nbox -20 20 -0.3 0 0 40 4\nbox -2 2 0.2 0.4 1 20 4\nlambda 0.09 0.09\ninvisible\n";

struct LimitRow {
    std::string name;
    // Passed to ulimit -v, which counts in units of 1024 bytes.
    long limitKb;
    std::string input;  ///< "" for none
    std::vector<std::string> args;
    int exitStatus;
    std::string stdoutHas;
};

class ProcessLimitsTest : public ::testing::TestWithParam<LimitRow> {};

// The checks go from the coarse to the fine: a run that was stopped for time or ended by a signal
// has no exit status to compare, so those two stop the test first.
TEST_P(ProcessLimitsTest, EndsByItself) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
    const LimitRow& row = GetParam();
    TempDir dir;
    // The shell sets the limit on itself and exec then replaces it with the program, which
    // inherits the limit and keeps the process id, so no shell is left between the test and the
    // program. The argument "sh" fills $0; "$@" passes on the rest and keeps arguments with spaces
    // whole.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ulimit -v " + std::to_string(row.limitKb) + " && exec \"$@\"",
                                     "sh", QUORL_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    // The input file comes after the options; a row without input, such as the version row, passes
    // no file at all.
    if (!row.input.empty()) argv.push_back(dir.Write("in.quorlin", row.input));
    Launch launch;
    launch.argv = argv;
    const ProgramOutcome run = RunProgram(launch, std::chrono::seconds(40));
    ASSERT_FALSE(run.timedOut) << "did not end";
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out << run.err;
    EXPECT_NE(run.out.find(row.stdoutHas), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProcessLimitsTest,
    ::testing::Values(
        LimitRow{"VersionIn300MB", 300000, "", {"--version"}, 0, "quorl "},
        LimitRow{"FactorisationThatDoesNotFit",
                 450000,
                 kLargeSystem,
                 {},
                 2,
                 "Error memory allocation for main arrays;"},
        LimitRow{
            "SixtyFourThreadsIn4GB", 4000000, kSmallSystem, {"--threads", "64"}, 0, "Inductance"},
        LimitRow{"ThreadsThatCannotStart",
                 600000,
                 kSmallSystem,
                 {"--threads", "4096"},
                 2,
                 "Error memory allocation for main arrays;"}),
    [](const auto& info) { return info.param.name; });

// Here the number of input lines, not a fine mesh, uses up the memory. The boxes lie side by side:
// the first spans x from 0 to 1, the next from 1 to 2.
TEST(ProcessLimits, TwoMillionBoxLinesIn800MBEndWithTheAllocationMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than this limit";
#endif
    TempDir dir;
    const std::string input = (dir.path() / "boxes.quorlin").string();
    {
        // The inner block closes the stream, so that the whole file is written before the program
        // opens it.
        std::ofstream out(input, std::ios::binary);
        out << "cc two million boxes\n";
        for (int i = 0; i < 2000000; ++i) out << "box " << i << " " << i + 1 << " 0 1 1\n";
        out << "invisible\n";
    }
    Launch launch;
    launch.argv = {"/bin/sh", "-c", "ulimit -v 800000 && exec \"$@\"", "sh", QUORL_BINARY, input};
    // Two million lines have to be read first, so this run gets three times the time of the table
    // rows.
    const ProgramOutcome run = RunProgram(launch, std::chrono::seconds(120));
    ASSERT_FALSE(run.timedOut) << "did not end";
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("Error memory allocation for main arrays;"), std::string::npos)
        << run.out.substr(0, 2000);
}

}  // namespace
}  // namespace quorl::test
