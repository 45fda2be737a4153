// Fault injection: the quorl program run on broken environments (log and input paths
// that cannot be used, a full disk, garbage) and once for each exit status. Every row
// checks the message and the exit status; every run must end by itself, without a
// signal or a sanitizer report, and a run that ends with status 0 must not print a
// non-finite number. Inputs that need no process of their own are in InputTableTest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FaultInputs.h"
#include "support/ReportChecks.h"

namespace quorl::faults {
namespace {

namespace fs = std::filesystem;

/// Where the input goes, and what surrounds it.
enum class Placement {
    kFile,               ///< a plain file in a writable directory
    kLogParentIsFile,    ///< the path runs through a regular file: no log can be created
    kLogFolderMissing,   ///< the path runs through a folder that does not exist
    kReadOnlyDirectory,  ///< the file lies in a read-only directory (run as nobody)
    kLogIsDirectory,     ///< a directory stands where the log would go
    kLogIsLinkLoop,      ///< the log's name is a loop of symbolic links
    kLogIsLink,          ///< the log's name is a symbolic link to /dev/full
    kDirectory,          ///< the path names a directory
    kMissing,            ///< nothing at the path
    kLinkLoop,           ///< the path is a symbolic link to itself
};

/// What standard error must hold.
enum class ErrorStream {
    kEmpty,
    kWindowReason,  ///< the program wants a window and cannot open one: a reason
    kText,          ///< contains `stderrText`
};

struct FaultRow {
    std::string name;
    std::function<std::string()> input;
    Placement placement = Placement::kFile;
    int exitStatus = 0;
    /// Pieces that standard output contains in this order; "{input}" is the input path.
    std::vector<std::string> stdoutHas;
    ErrorStream err = ErrorStream::kEmpty;
    std::string stderrText;
    /// When set: standard output equals that of this input in a plain file.
    std::function<std::string()> sameOutputAs;
};

/// A temporary folder in which each row lays out its input.
class Sandbox {
public:
    const fs::path& root() const { return dir_.path(); }

    /// Lays out the input as the placement asks and returns the program's argument.
    fs::path Place(const std::string& subdir, Placement placement, const std::string& content) {
        const fs::path dir = root() / subdir;
        const fs::path input = dir / "in.quorlin";
        fs::create_directories(dir);
        switch (placement) {
            case Placement::kFile:
                dir_.Write(subdir + "/in.quorlin", content);
                return input;
            case Placement::kLogParentIsFile:
                dir_.Write(subdir + "/file", content);
                return dir / "file" / "in.quorlin";
            case Placement::kLogFolderMissing:
                return dir / "missing" / "in.quorlin";
            case Placement::kReadOnlyDirectory:
                dir_.Write(subdir + "/in.quorlin", content);
                fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
                return input;
            case Placement::kLogIsDirectory:
                dir_.Write(subdir + "/in.quorlin", content);
                fs::create_directory(dir / "in.quorlin.log");
                return input;
            case Placement::kLogIsLinkLoop:
                dir_.Write(subdir + "/in.quorlin", content);
                fs::create_symlink("in.quorlin.log", dir / "in.quorlin.log");
                return input;
            case Placement::kLogIsLink:
                dir_.Write(subdir + "/in.quorlin", content);
                fs::create_symlink("/dev/full", dir / "in.quorlin.log");
                return input;
            case Placement::kDirectory:
                fs::create_directories(input);
                return input;
            case Placement::kMissing:
                return input;
            case Placement::kLinkLoop:
                fs::create_symlink("in.quorlin", input);
                return input;
        }
        return input;
    }

private:
    test::TempDir dir_;
};

/// Checks every run must pass, whatever its row.
void ExpectCleanEnd(const test::ProgramOutcome& run) {
    ASSERT_FALSE(run.launchFailed) << run.err;
    ASSERT_FALSE(run.timedOut) << "the program did not end";
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
    if (run.exitStatus == 0) {
        EXPECT_FALSE(checks::ShowsNonFinite(run.out)) << run.out;
    }
}

class FaultTableTest : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultTableTest, EndsWithItsMessageAndStatus) {
    const FaultRow& row = GetParam();
    Sandbox sandbox;
    const fs::path input = sandbox.Place("run", row.placement, row.input ? row.input() : "");
    const bool asNobody = row.placement == Placement::kReadOnlyDirectory;
    // Run from the read-only folder itself: the current folder cannot take the log either.
    const test::ProgramOutcome run = test::RunQuorl(
        {input.string()}, asNobody ? input.parent_path().string() : std::string(), asNobody);
    if (run.launchFailed && asNobody) GTEST_SKIP() << "the binary cannot be run as nobody here";
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(run));

    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out.substr(0, 4000) << run.err;
    std::vector<std::string> pieces;
    for (const std::string& piece : row.stdoutHas)
        pieces.push_back(Replace(piece, "{input}", input.string()));
    ExpectInOrder(run.out, pieces);
    switch (row.err) {
        case ErrorStream::kEmpty: {
            // Nothing but the report's warnings (a fixture's coarse mesh).
            std::string warnings;
            for (std::size_t at = run.out.find("\nWarning:"); at != std::string::npos;
                 at = run.out.find("\nWarning:", at + 1)) {
                warnings += run.out.substr(at + 1, run.out.find('\n', at + 1) - at);
            }
            EXPECT_EQ(run.err, warnings);
            break;
        }
        case ErrorStream::kWindowReason:
            EXPECT_NE(run.err, "");
            break;
        case ErrorStream::kText:
            EXPECT_NE(run.err.find(Replace(row.stderrText, "{input}", input.string())),
                      std::string::npos)
                << run.err;
            break;
    }

    const fs::path log = input.string() + ".log";
    std::error_code ignored;
    switch (row.placement) {
        case Placement::kReadOnlyDirectory:
        case Placement::kLogIsDirectory:
        case Placement::kLogIsLinkLoop:
        case Placement::kLogIsLink:
            EXPECT_EQ(run.out, "") << "nothing may be reported without a log";
            EXPECT_FALSE(fs::is_regular_file(log, ignored));
            EXPECT_FALSE(fs::is_regular_file("/dev/full", ignored)) << "a link was followed";
            break;
        case Placement::kLogParentIsFile:
        case Placement::kLogFolderMissing:
        case Placement::kDirectory:
        case Placement::kMissing:
        case Placement::kLinkLoop:
            // An input that cannot be read leaves no log behind.
            EXPECT_FALSE(fs::exists(fs::symlink_status(log, ignored))) << "a log was created";
            break;
        default:
            EXPECT_EQ(test::ReadFile(log), run.out) << "the log differs from standard output";
    }

    if (row.sameOutputAs) {
        const fs::path other = sandbox.Place("reference", Placement::kFile, row.sameOutputAs());
        const test::ProgramOutcome reference = test::RunQuorl({other.string()});
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(reference));
        EXPECT_EQ(Replace(run.out, input.string(), "{input}"),
                  Replace(reference.out, other.string(), "{input}"));
    }
}

/// Row builder: FaultRow rows read as one line each in the table below.
struct Row : FaultRow {
    Row(std::string rowName, std::string content) {
        name = std::move(rowName);
        input = [content] { return content; };
    }
    Row(std::string rowName, std::function<std::string()> content) {
        name = std::move(rowName);
        input = std::move(content);
    }
    Row& At(Placement where) {
        placement = where;
        return *this;
    }
    /// Exit status 1 because a window is wanted and none can be opened.
    Row& WantsWindow() {
        exitStatus = 1;
        err = ErrorStream::kWindowReason;
        return *this;
    }
    Row& Status(int status) {
        exitStatus = status;
        return *this;
    }
    Row& Out(std::vector<std::string> pieces) {
        stdoutHas = std::move(pieces);
        return *this;
    }
    Row& Err(std::string text) {
        err = ErrorStream::kText;
        stderrText = std::move(text);
        return *this;
    }
    Row& SameOutputAs(std::string content) {
        sameOutputAs = [content] { return content; };
        return *this;
    }
};

std::vector<FaultRow> FaultRows() {
    const std::string refused = "Can not open file  {input}.log";
    const std::string cannotOpen = "\nCan not open this input file: {input}\n";
    auto meshAboveMemory = [] {
        std::string lines = "cc 40 boxes of 500 intervals a side\ninvisible\n";
        for (int i = 0; i < 40; ++i) {
            lines += "box " + std::to_string(3 * i) + " " + std::to_string(3 * i + 2) + " 0 1 " +
                     std::to_string(i) + " 500 500\n";
        }
        return lines;
    };
    return {
        // The log cannot be opened: nothing is reported, status 1.
        Row("ReadOnlyDirectory", kBase).At(Placement::kReadOnlyDirectory).Status(1).Err(refused),
        Row("LogIsADirectory", kBase).At(Placement::kLogIsDirectory).Status(1).Err(refused),
        Row("LogIsASymbolicLinkLoop", kBase).At(Placement::kLogIsLinkLoop).Status(1).Err(refused),
        // A symbolic link at the log's name is never followed.
        Row("LogIsASymbolicLink", kBase)
            .At(Placement::kLogIsLink)
            .Status(1)
            .Err(refused + ": a symbolic link stands at its name"),
        // The input's path cannot be followed: the reader says so first, and no log is
        // made.
        Row("LogParentIsARegularFile", kBase)
            .At(Placement::kLogParentIsFile)
            .WantsWindow()
            .Out({cannotOpen}),
        Row("LogFolderMissing", kBase)
            .At(Placement::kLogFolderMissing)
            .WantsWindow()
            .Out({cannotOpen}),
        // The input cannot be read: the reader says so, and the window is wanted.
        Row("InputIsADirectory", "").At(Placement::kDirectory).WantsWindow().Out({cannotOpen}),
        Row("InputIsMissing", "").At(Placement::kMissing).WantsWindow().Out({cannotOpen}),
        Row("InputIsASymbolicLinkLoop", "")
            .At(Placement::kLinkLoop)
            .WantsWindow()
            .Out({cannotOpen}),
        // An "invisible" file with an error ends without a window, its reason on standard
        // error too.
        Row("BinaryGarbage", "invisible\n" + Garbage(4096))
            .Status(1)
            .Out({"\nCan not read data in line  "})
            .Err("Can not read data in line  "),
        // One run for each other exit status.
        Row("Computed", kBase).Out(kComputed),
        // A failed computation's reason is on standard error as well.
        Row("MeshAboveMemory", meshAboveMemory)
            .Status(2)
            .Out({kAllocationError})
            .Err("\nquorl: Error memory allocation for main arrays;\n"),
        Row("ConductorWithoutElements", Replace(kBase, "box -1 1 0.2 0.4 1", "box -1 1 0.2 0.4 2"))
            .Status(2)
            .Out({"\nError: conductor  1  has no boundary elements;\n"})
            .Err("quorl: Error: conductor  1  has no boundary elements;\n"),
        // Mistakes that used to give a matrix as if all were well: an input error (status
        // 1, no window for the "invisible" file, and the reason on standard error), or a
        // matrix with its warning.
        Row("BoxWithXaAboveXb", Replace(kBase, "box -1 1 0.2 0.4 1", "box 1 -1 0.2 0.4 1"))
            .Status(1)
            .Out({"Error: the outer boundary of conductor  1  runs clockwise"})
            .Err("quorl: Error: the outer boundary of conductor  1  runs clockwise"),
        Row("WireOverMirrorClockwise", "invisible\nsymm\nel c 1 160 0 1.5 0.5 1\n")
            .Status(1)
            .Out({"Error: the outer boundary of conductor  1  runs clockwise (line 3): give the "
                  "circle the direction 0 (anticlockwise);"})
            .Err("quorl: Error: the outer boundary of conductor  1  runs clockwise (line 3)"),
        Row("StripWithThreeSides",
            Replace(kBase, "box -1 1 0.2 0.4 1 6 3\n",
                    "el s 1 6 -1 0.2 1 0.2\nel s 1 3 1 0.2 1 0.4\nel s 1 6 1 0.4 -1 0.4\n"))
            .Status(1)
            .Out({"Error: the contour of conductor  1  is not closed"})
            .Err("quorl: Error: the contour of conductor  1  is not closed"),
        Row("StripOverlappingTheGround", Replace(kBase, "box -1 1 0.2 0.4", "box -1 1 -0.1 0.4"))
            .Status(1)
            .Out({"Error: the boundaries of conductors  0  and  1  cross or touch"})
            .Err("quorl: Error: the boundaries of conductors  0  and  1  cross or touch"),
        // A ground of two boxes that touch is one conductor with one contour.
        Row("GroundOfTouchingBoxes", Replace(kBase, "box -10 10 -0.3 0 0 100 3\n",
                                             "box -10 0 -0.3 0 0 50 3\nbox 0 10 -0.3 0 0 50 3\n"))
            .Out({" Done;\nChecking input ...  Done;\nConductor 0: boxes in lines 2 and 3 merged "
                  "into one contour of 6 elements;\n\nComment string:",
                  "Inductance matrix [picohenries/micrometer]:"}),
        Row("NoReturnPath", "invisible\nbox -1 1 0.2 0.4 1 6 3\neps 3.9\n")
            .Status(1)
            .Out({"Error: no return path: conductor 0 (the ground) has no elements and symm is "
                  "off;"})
            .Err("quorl: Error: no return path"),
        Row("LambdaTypo", Replace(kBase, "lambda", "lamda"))
            .Out({kReadOk[0],
                  " Done;\nWarning: line 4: unknown command \"lamda\" ignored (did you mean "
                  "\"lambda\"?);\nWarning: conductors 0 to 1 have no lambda value: 0.1 um "
                  "assumed;\n",
                  "Inductance matrix"})
            .Err("Warning: conductors 0 to 1 have no lambda value: 0.1 um assumed;\n"),
        Row("EpsTypo", kBase + "esp 3.9\n")
            .Out({" Done;\nWarning: line 6: unknown command \"esp\" ignored (did you mean "
                  "\"eps\"?);\n"})
            .Err("Warning: line 6: unknown command \"esp\" ignored (did you mean \"eps\"?);\n"),
        Row("LengthsInNanometres", Replace(kBase, "box -1 1 0.2 0.4", "box -2 2 200nm 400nm"))
            .Out({"Warning: line 3: \"200nm\" is read as 200 (what follows a number is "
                  "ignored; lengths are in micrometres);\n"})
            .Err("Warning: line 3: \"400nm\" is read as 400"),
        Row("ToleranceBelowTheEstimatesFloor", kBase + "tol 1e-20\n")
            .Status(1)
            .Out({"Error tol 1e-20 is below 1e-08, the smallest relative error the estimate can "
                  "resolve",
                  LineError(kBaseLines + 1)})
            .Err("Can not read data in line  6\n"),
        Row("BoxesWithoutIntervalCounts",
            "invisible\nbox -20 20 -0.3 0 0\nbox -2 2 0.2 0.4 1\nlambda 0.09 0.09\n")
            .Out({"Warning: boundary element  0  (conductor  0): h_max/lmbd = 148.148 is above "
                  "10: the mesh is too coarse to trust",
                  "Inductance matrix"})
            .Err("h_max/lmbd = 148.148 is above 10"),
    };
}

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

INSTANTIATE_TEST_SUITE_P(Rows, FaultTableTest, ::testing::ValuesIn(FaultRows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace quorl::faults
