// The files of a batch run: the log and the result files never replace the input, each
// other, a file behind a symbolic link at the log's name, a read-only file or a log in
// use by another run; a start that fails creates nothing; standard output that cannot
// be written is a failure. One process per row, each checked for its status, its message
// and what it left on the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {
namespace {

namespace fs = std::filesystem;

// Each table row runs the program once as a process in a fresh temporary folder that already holds
// this input as in.quorlin. The row's first callback adds obstacles to the folder and returns the
// arguments, the program runs with the folder as its current directory, and the second callback
// then inspects the disk. The separate tests further down need what a row cannot express, such as
// a held lock, another user, a redirected output or a preloaded library. Relative names in the
// rows depend on that current directory.
constexpr const char* kInput =
    "cc strip\nbox -20 20 -0.3 0 0 40 4\nbox -2 2 0.2 0.4 1 20 4\nlambda 0.09 0.09\ninvisible\n";

// Rows() fills these members by position, so a member inserted or moved here shifts the values in
// the table.
struct FileRow {
    // Becomes part of the test's name, so it has to be unique in the table and made of characters
    // GoogleTest accepts there.
    std::string name;
    /// Lays out the folder (the input is in.quorlin) and returns the arguments.
    std::function<std::vector<std::string>(const fs::path& dir)> arrange;
    int exitStatus;
    std::string stderrHas;
    /// What must hold on the disk afterwards.
    std::function<void(const fs::path& dir)> afterwards;
};

void Unchanged(const fs::path& file, const std::string& content) {
    EXPECT_EQ(ReadFile(file), content) << file;
}

std::vector<FileRow> Rows() {
    return {
        {"LogLinkIsNotFollowed",
         [](const fs::path& dir) {
             // The temporary stream closes at the end of the statement, so the text is on disk
             // before the program starts.
             std::ofstream(dir / "target") << "kept";
             fs::create_symlink(dir / "target", dir / "in.quorlin.log");
             return std::vector<std::string>{"in.quorlin"};
         },
         1, "a symbolic link stands at its name",
         [](const fs::path& dir) { Unchanged(dir / "target", "kept"); }},
        {"ResultNamingTheInput",
         [](const fs::path&) {
             // The two spellings differ as strings but name one file, so comparing the arguments
             // as text would miss the clash.
             return std::vector<std::string>{"--json", "./in.quorlin", "in.quorlin"};
         },
         1, "--json names the input file",
         [](const fs::path& dir) {
             Unchanged(dir / "in.quorlin", kInput);
             EXPECT_FALSE(fs::exists(dir / "in.quorlin.log"));
         }},
        {"ResultNamingTheLog",
         [](const fs::path&) {
             // The log's name is the input's name plus ".log", and no such file exists yet when
             // the program starts.
             return std::vector<std::string>{"--csv", "in.quorlin.log", "in.quorlin"};
         },
         1, "--csv names the log file", nullptr},
        {"TwoResultsOneFile",
         [](const fs::path&) {
             return std::vector<std::string>{"--json", "a.json", "--csv", "./a.json", "in.quorlin"};
         },
         1, "--json and --csv name the same file",
         [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "a.json")); }},
        {"ReadOnlyResultIsKept",
         [](const fs::path& dir) {
             std::ofstream(dir / "a.json") << "old";
             // The mode is dropped after the write, since an ordinary user could not open the file
             // for writing afterwards. The folder stays writable, so renaming a new file over
             // a.json would still succeed: the file's own mode has to be respected.
             fs::permissions(dir / "a.json", fs::perms::owner_read | fs::perms::group_read |
                                                 fs::perms::others_read);
             return std::vector<std::string>{"--json", "a.json", "in.quorlin"};
         },
         1, "the file is read-only", [](const fs::path& dir) { Unchanged(dir / "a.json", "old"); }},
        {"MissingSvgFolderBeforeComputing",
         [](const fs::path&) {
             return std::vector<std::string>{"--svg", "missing/a.svg", "in.quorlin"};
         },
         1, "missing/a.svg",
         [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "in.quorlin.log")); }},
        {"MissingInputLeavesNoLog",
         [](const fs::path&) {
             return std::vector<std::string>{"--batch", "none.quorlin"};
         },
         1, "", [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "none.quorlin.log")); }},
    };
}

class FileSafetyTest : public ::testing::TestWithParam<FileRow> {};

TEST_P(FileSafetyTest, RefusesBeforeItReplacesAnything) {
    const FileRow& row = GetParam();
    TempDir dir;
    dir.Write("in.quorlin", kInput);
    const ProgramOutcome run = RunQuorl(row.arrange(dir.path()), dir.path().string());
    // A run ended by a signal has no exit status to compare, so the test stops here.
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
    EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
    // A row may leave this callback null, as ResultNamingTheLog does, and calling an empty
    // std::function would throw.
    if (row.afterwards) row.afterwards(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Rows, FileSafetyTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

TEST(FileSafety, LogInUseByAnotherRunIsRefused) {
    TempDir dir;
    const std::string input = dir.Write("in.quorlin", kInput);
    const std::string log = input + ".log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "other", 5), 5);
    // The lock belongs to this open descriptor, so it must be taken before the run and the
    // descriptor kept open until the run has ended.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const ProgramOutcome run = RunQuorl({input});
    ::close(fd);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("another run is writing it"), std::string::npos) << run.err;
    // Opening the log with truncation before testing the lock would already have lost these five
    // bytes.
    EXPECT_EQ(ReadFile(log), "other");
}

TEST(FileSafety, InputInAFolderTheUserMayNotWriteLogsInTheCurrentFolder) {
    // An installed example computed in place by an ordinary user.
    TempDir dir;
    const fs::path shipped = dir.path() / "shipped";
    const fs::path work = dir.path() / "work";
    const std::string input = dir.Write("shipped/in.quorlin", kInput);
    fs::create_directories(work);
    // The program runs as nobody and must be able to create its log here.
    fs::permissions(work, fs::perms::all);
    // Mode 0555 lets nobody enter the folder and read the input but not create a file in it. The
    // input has to be written before this.
    fs::permissions(shipped, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    const ProgramOutcome run = RunQuorl({input}, work.string(), /*asNobody=*/true);
    if (run.launchFailed) GTEST_SKIP() << "the binary cannot be run as nobody here";
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("quorl: the log is in.quorlin.log in the current folder: " + input +
                           ".log cannot be created (Permission denied)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Inductance matrix"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(work / "in.quorlin.log"), run.out);
    EXPECT_FALSE(fs::exists(input + ".log"));
}

TEST(FileSafety, ClosedStandardOutputIsAFailureAndTheLogKeepsNoData) {
    TempDir dir;
    const std::string input = dir.Write("in.quorlin", kInput);
    Launch launch;
    // The shell takes the argument after the script as $0 and the next as $1. Because of exec, the
    // status seen is the program's own, and >&- starts it with descriptor 1 closed.
    launch.argv = {"/bin/sh", "-c", "exec \"$0\" --json - \"$1\" >&-", QUORL_BINARY, input};
    const ProgramOutcome run = RunProgram(launch);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    // A newly opened file gets the lowest free descriptor, so with 1 closed the log could land
    // there and receive what is meant for standard output.
    EXPECT_EQ(ReadFile(input + ".log").find("\"program\""), std::string::npos);
}

TEST(FileSafety, SigtermDuringTheFinalWriteRemovesTheTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer runtime must come first among the loaded libraries";
#endif
    TempDir dir;
    const std::string input = dir.Write("in.quorlin", kInput);
    // The old content makes a premature replacement visible.
    const std::string json = dir.Write("a.json", "old");
    Launch launch;
    launch.argv = {QUORL_BINARY, "--json", json, input};
    // A preloaded library's functions take precedence over those of the same name in the C
    // library.
    launch.environment = {{"LD_PRELOAD", QUORL_FSYNC_SIGNAL_LIBRARY}};
    const ProgramOutcome run = RunProgram(launch);
    // The process must die of the signal itself; cleaning up and then exiting with a status would
    // fail here.
    ASSERT_FALSE(run.exited) << "status " << run.exitStatus << "\n" << run.err;
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(ReadFile(json), "old");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted before the comparison.
    // Comparing the whole listing catches a leftover file under any name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.json", "in.quorlin", "in.quorlin.log"}));
    EXPECT_NE(ReadFile(input + ".log").find("Inductance matrix"), std::string::npos);
}

TEST(FileSafety, FullStandardOutputIsAFailure) {
    Launch launch;
    // Writes to /dev/full fail for lack of space; with buffered output the error may show only
    // when the buffer is flushed.
    launch.argv = {"/bin/sh", "-c", "exec \"$0\" --version >/dev/full", QUORL_BINARY};
    const ProgramOutcome run = RunProgram(launch);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("could not write standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorl::test
