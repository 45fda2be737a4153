// Output files: a path that cannot take one is refused with one line naming it and the
// reason, and a file is written whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/OutputPath.h"
#include "support/TempDir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

/// The names in a folder, sorted, to see that no temporary file is left behind.
std::string Listing(const fs::path& folder) {
    // A directory iterator gives no fixed order; without the sort, two listings of the same folder
    // could differ.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    // Each name is followed by a space, the last one too, which is why the expected listings end
    // in one.
    for (const std::string& name : names) listing += name + " ";
    return listing;
}

// One path that must be refused, with the system's or the program's own wording of the reason.
struct BadPath {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::string path;    ///< relative to the test folder
    std::string reason;  ///< what the error text says after the path
};

class OutputPathRefusalTest : public ::testing::TestWithParam<BadPath> {};

// Builds one folder with all the obstacles and tries a single path in it. The check and the write
// must give the same text, and neither may alter the folder's listing or the existing file.
TEST_P(OutputPathRefusalTest, RefusedWithThePathAndTheReasonAndNothingWritten) {
    const BadPath& bad = GetParam();
    TempDir dir;
    dir.Write("file", "kept");
    fs::create_directory(dir.path() / "folder");
    // The two links point at each other, so resolving either one never ends and the system gives
    // up with an error.
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    fs::create_symlink("nowhere", dir.path() / "dangling");
    // The link itself resolves, but to a device, so this case reaches the test for a regular file.
    fs::create_symlink("/dev/null", dir.path() / "device");
    // Taken after the setup, so that a later difference can come only from the calls under test.
    const std::string before = Listing(dir.path());

    const std::string path = (dir.path() / bad.path).string();
    const std::string expected = "Can not write file  " + path + ": " + bad.reason;
    EXPECT_EQ(CheckOutputPath(path), expected);
    EXPECT_EQ(WriteFileWhole(path, "new content"), expected);
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(ReadFile(dir.path() / "file"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputPathRefusalTest,
    ::testing::Values(BadPath{"Directory", "folder", "Is a directory"},
                      BadPath{"MissingFolder", "missing/out.json", "No such file or directory"},
                      BadPath{"FolderIsAFile", "file/out.json", "Not a directory"},
                      BadPath{"SymbolicLinkLoop", "loop-a", "Too many levels of symbolic links"},
                      BadPath{"LoopInTheFolder", "loop-a/out.json",
                              "Too many levels of symbolic links"},
                      BadPath{"DanglingLink", "dangling", "a symbolic link to nothing"},
                      BadPath{"Device", "device", "not a regular file"}),
    [](const ::testing::TestParamInfo<BadPath>& info) { return info.param.name; });

TEST(OutputPathTest, EmptyPathIsRefused) {
    // The two spaces before the colon are the message's fixed gap; the empty path adds nothing
    // between them.
    EXPECT_EQ(CheckOutputPath(""), "Can not write file  : the path is empty");
    EXPECT_EQ(WriteFileWhole("", "x"), "Can not write file  : the path is empty");
}

TEST(OutputPathTest, WritesNewAndReplacesOldFilesKeepingTheirPermissions) {
    TempDir dir;
    const fs::path fresh = dir.path() / "fresh.csv";
    EXPECT_EQ(CheckOutputPath(fresh.string()), "");
    EXPECT_FALSE(fs::exists(fresh)) << "the check leaves nothing behind";
    // The explicit length 7 carries the zero byte and what follows it; without it the string would
    // end after "a,b" and the newline. The content must be written by length, not as a C string.
    ASSERT_EQ(WriteFileWhole(fresh.string(), std::string("a,b\n\0c\n", 7)), "");
    EXPECT_EQ(ReadFile(fresh), std::string("a,b\n\0c\n", 7));
    // umask can be read only by setting it, so the old value is put back at once. With a mask of
    // 022 a new file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(0666 & ~mask));

    // The old content is longer than the new, so bytes left over from it would show up in the
    // comparison.
    const fs::path old = dir.Write("old.json", "old and longer content");
    // Under a mask of 022 a newly created file would have 0644, so finding 0640 afterwards shows
    // that the old file's mode was carried over.
    fs::permissions(old, static_cast<fs::perms>(0640));
    ASSERT_EQ(WriteFileWhole(old.string(), "{}"), "");
    EXPECT_EQ(ReadFile(old), "{}");
    EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(Listing(dir.path()), "fresh.csv old.json ");
}

TEST(OutputPathTest, SymbolicLinkToAFileIsFollowedAndKept) {
    TempDir dir;
    const fs::path target = dir.Write("data/result.json", "old");
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("data/result.json", dir.path() / "link.json");
    ASSERT_EQ(WriteFileWhole((dir.path() / "link.json").string(), "new"), "");
    // Renaming a finished file onto the link's path would replace the link and leave the target
    // old; the new content has to go to the target.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
    EXPECT_EQ(ReadFile(target), "new");
    // Lists the target's folder, where a temporary file made beside the target would remain.
    EXPECT_EQ(Listing(dir.path() / "data"), "result.json ");
}

TEST(OutputPathTest, FolderWithoutWritePermissionIsRefused) {
    // Root writes into read-only folders: then the checks run in a child process that
    // has become the unprivileged user "nobody".
    TempDir dir;
    const fs::path file = dir.Write("ro/out.csv", "old");
    // Others keep read and search permission, so that the unprivileged child can still look up and
    // read the file; only writing is withheld.
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    // Refused for the folder or, as another user than the file's owner, for the file.
    const std::string expected = "Can not write file  " + file.string() + ": ";
    // Compares just the beginning of the message, since the reason depends on which permission is
    // missing. The file is read last, after the attempted write.
    auto refused = [&] {
        return CheckOutputPath(file.string()).rfind(expected, 0) == 0 &&
               WriteFileWhole(file.string(), "new").rfind(expected, 0) == 0 &&
               test::ReadFile(file) == "old";
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        // Only a child gives up root, because the change cannot be undone and the tests that
        // follow run in this process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Expectations failing in the child would not reach the parent's results, so the outcome
        // travels as exit status: 0 refused, 1 not refused, 2 could not change user. _exit skips
        // destructors and exit handlers, which belong to the parent.
        if (child == 0) {
            const uid_t nobody = 65534;
            // The group has to change first: once the user is no longer root, setgid would be
            // denied.
            const bool dropped = ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
            ::_exit(!dropped ? 2 : refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The skip leaves the test here, so the check at the end does not run in that case.
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become nobody here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused as " << expected;
    }
    EXPECT_EQ(ReadFile(file), "old");
}

TEST(OutputPathTest, WriteThatFailsHalfwayLeavesTheOldFileAndNoTemporary) {
    // A file size limit makes the write fail after 4 KiB, as a full disk would.
    TempDir dir;
    const fs::path file = dir.Write("out.csv", "old");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the limit again
    // without privileges.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that
    // WriteFileWhole can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100000 bytes pass the limit of 4096 partway through. The limit covers the whole process,
    // test output included, so it is lifted before anything is checked.
    const std::string error = WriteFileWhole(file.string(), std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, "Can not write file  " + file.string() + ": File too large");
    EXPECT_EQ(ReadFile(file), "old");
    // The partly written data must be gone as well, not just kept away from the old file.
    EXPECT_EQ(Listing(dir.path()), "out.csv ");
}

}  // namespace
}  // namespace quorl
