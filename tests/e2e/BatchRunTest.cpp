// Runs the quorl program on real files without any display and checks its output,
// its log file and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace quorl {
namespace {

using test::ReadFile;
using test::RunQuorl;
using test::TempDir;

std::string ReaderReport(const std::string& path, const std::string& comment) {
    return "\nInput file: " + path + "\n\nReading input ...  Done;\nChecking input ...  Done;\n\n" +
           "Comment string:  " + comment + "\n\n";
}

TEST(BatchRunTest, InvisibleFileRunsWithoutDisplayAndLogsExactlyStandardOutput) {
    TempDir dir;
    dir.Write("line.quorlin",
              "cc Line over ground\nbox -5 5 -1 0 0\nbox -1 1 0.2 0.4 1\ninvisible\n");
    dir.Write("line.quorlin.log", "stale text from an earlier run that must disappear\n");
    const auto run = RunQuorl({"line.quorlin", "extra", "arguments", "are", "ignored"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, ReaderReport("line.quorlin", "Line over ground").size()),
              ReaderReport("line.quorlin", "Line over ground"));
    EXPECT_EQ(ReadFile(dir.path() / "line.quorlin.log"), run.out);
    EXPECT_EQ(run.out.find("waiting input file"), std::string::npos);
}

TEST(BatchRunTest, FileWithAnErrorWantsTheWindowWhichNeedsADisplay) {
    TempDir dir;
    dir.Write("bad.quorlin", "invisible\nbox 0 1 0 1\n");
    const auto run = RunQuorl({"bad.quorlin"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              "\nInput file: bad.quorlin\n\nReading input ... "
              "\nCan not read data in line  2\n");
    EXPECT_EQ(ReadFile(dir.path() / "bad.quorlin.log"), run.out);
    // One line on standard error says why no window came.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST(BatchRunTest, ArgumentLikeAnOptionIsAPath) {
    TempDir dir;
    dir.Write("-v", "box 0 1 0 1 1\ninvisible\n");
    const auto run = RunQuorl({"-v"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "-v.log"));
}

}  // namespace
}  // namespace quorl
