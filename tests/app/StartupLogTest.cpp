// Where a batch run's log goes when the input's folder may not be written: the input's
// file name + ".log" in the current folder, said on standard error; every other refusal
// of the log stays a refusal. In-process (StartBatch), in a read-only temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/Startup.h"
#include "support/TempDir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInput =
    "cc strip\nbox -20 20 -0.3 0 0 60 4\nbox -2 2 0.2 0.4 1 20 4\nlambda 0.09 0.09\ninvisible\n";

/// Runs the process in `dir` for the scope, then back where it was.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~WorkingFolder() { fs::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

struct LogRow {
    std::string name;
    /// The log already stands beside the input (read-only, like its folder).
    bool logBesideInput;
    /// Run from the input's own folder rather than a writable one.
    bool runInInputFolder;
    /// --json names the file the log would move to.
    bool jsonOnFallbackLog;
    int exitStatus;
    /// In the refusal, or on standard error when the run goes on.
    std::string message;
    bool logInWorkFolder;
};

class StartupLogTest : public testing::TestWithParam<LogRow> {};

TEST_P(StartupLogTest, LogOfAnInputInAReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write in any folder";
    const LogRow& row = GetParam();
    test::TempDir dir;
    const fs::path inputFolder = dir.path() / "shipped";
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    const fs::path input = dir.Write("shipped/in.quorlin", kInput);
    if (row.logBesideInput) {
        dir.Write("shipped/in.quorlin.log", "an older log\n");
        ASSERT_EQ(::chmod((inputFolder / "in.quorlin.log").c_str(), 0444), 0);
    }
    ASSERT_EQ(::chmod(inputFolder.c_str(), 0555), 0);

    ProgramOptions options;
    options.input = input.string();
    options.quiet = true;
    if (row.jsonOnFallbackLog) options.jsonPath = "in.quorlin.log";
    StartupDecision decision;
    std::string standardError;
    {
        WorkingFolder running(row.runInInputFolder ? inputFolder : work);
        testing::internal::CaptureStderr();
        decision = StartBatch(options);
        standardError = testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(::chmod(inputFolder.c_str(), 0755), 0);

    EXPECT_TRUE(decision.finished);
    EXPECT_EQ(decision.exitStatus, row.exitStatus) << decision.refusal << standardError;
    if (row.exitStatus == 0) {
        EXPECT_EQ(decision.refusal, "");
        EXPECT_NE(standardError.find(row.message), std::string::npos) << standardError;
        EXPECT_EQ(std::count(standardError.begin(), standardError.end(), '\n'), 1)
            << "one line says where the log went: " << standardError;
    } else {
        EXPECT_NE(decision.refusal.find(row.message), std::string::npos) << decision.refusal;
    }
    const std::string workLog = test::ReadFile(work / "in.quorlin.log");
    if (row.logInWorkFolder) {
        EXPECT_NE(workLog.find("Inductance matrix [picohenries/micrometer]:"), std::string::npos)
            << workLog;
    } else if (!row.jsonOnFallbackLog) {
        EXPECT_FALSE(fs::exists(work / "in.quorlin.log"));
    }
    EXPECT_EQ(test::ReadFile(inputFolder / "in.quorlin.log"),
              row.logBesideInput ? "an older log\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupLogTest,
    testing::Values(
        LogRow{"MovesToTheCurrentFolder", false, false, false, 0,
               "quorl: the log is in.quorlin.log in the current folder: ", true},
        // An existing log that cannot be written is not a folder that may not be written.
        LogRow{"ExistingReadOnlyLogIsRefused", true, false, false, 1, ": Permission denied", false},
        LogRow{"CurrentFolderIsTheInputFolder", false, true, false, 1,
               "in.quorlin.log: Permission denied", false},
        LogRow{"ResultFileNamesTheMovedLog", false, false, true, 1,
               "(and in.quorlin.log in the current folder: --json names it)", false}),
    [](const testing::TestParamInfo<LogRow>& info) { return info.param.name; });

}  // namespace
}  // namespace quorl
