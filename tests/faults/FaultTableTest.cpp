// Fault injection: the quorl program run on broken, hostile and extreme inputs and
// environments. Every row checks the message and the exit status; every run must end
// by itself, without a signal or a sanitizer report, and a run that ends with status
// 0 must not print a non-finite number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/ReportChecks.h"

namespace quorl::faults {
namespace {

namespace fs = std::filesystem;

/// A small valid batch input: a strip (conductor 1) over a ground plane (conductor 0).
const std::string kBase =
    "cc fault table: strip over a ground plane\n"
    "box -10 10 -0.3 0 0 12 3\n"
    "box -1 1 0.2 0.4 1 6 3\n"
    "lambda 0.09 0.09\n"
    "invisible\n";
constexpr int kBaseLines = 5;

std::string LineError(int line) {
    return "\nCan not read data in line  " + std::to_string(line) + "\n";
}

/// The report of a read that succeeded, up to the comment line.
const std::vector<std::string> kReadOk = {"\nReading input ... ",
                                          " Done;\nChecking input ...  Done;\n\n"};
/// The report of a read and a computation that succeeded, up to the results.
const std::vector<std::string> kComputed = {kReadOk[0], kReadOk[1], "LU decomposition .....Done;\n",
                                            "Inductance matrix [picohenries/micrometer]:"};
const std::string kAllocationError = "\nError memory allocation for main arrays;\n";

/// Where the input goes, and what surrounds it.
enum class Placement {
    kFile,               ///< a plain file in a writable directory
    kLogParentIsFile,    ///< the path runs through a regular file: no log can be created
    kReadOnlyDirectory,  ///< the file lies in a read-only directory (run as nobody)
    kLogOnFullDisk,      ///< the log is a symbolic link to /dev/full
    kDirectory,          ///< the path names a directory
    kMissing,            ///< nothing at the path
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

std::string Garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

/// A temporary directory, removed with everything in it.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "quorl-faults-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

    /// Lays out the input as the placement asks and returns the program's argument.
    fs::path Place(const std::string& subdir, Placement placement, const std::string& content) {
        const fs::path dir = root_ / subdir;
        fs::create_directories(dir);
        const fs::path input = dir / "in.quorlin";
        switch (placement) {
            case Placement::kFile:
                Spit(input, content);
                return input;
            case Placement::kLogParentIsFile:
                Spit(dir / "file", content);
                return dir / "file" / "in.quorlin";
            case Placement::kReadOnlyDirectory:
                Spit(input, content);
                fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
                return input;
            case Placement::kLogOnFullDisk:
                Spit(input, content);
                fs::create_symlink("/dev/full", dir / "in.quorlin.log");
                return input;
            case Placement::kDirectory:
                fs::create_directories(input);
                return input;
            case Placement::kMissing:
                return input;
        }
        return input;
    }

private:
    fs::path root_;
};

/// Checks every run must pass, whatever its row.
void ExpectCleanEnd(const ProgramOutcome& run) {
    ASSERT_FALSE(run.launchFailed) << run.err;
    ASSERT_FALSE(run.timedOut) << "the program did not end";
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
    if (run.exitStatus == 0) {
        EXPECT_FALSE(checks::ShowsNonFinite(run.out)) << run.out;
    }
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << piece << "\" in:\n"
                                            << text.substr(0, 4000);
        at = found + piece.size();
    }
}

class FaultTableTest : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultTableTest, EndsWithItsMessageAndStatus) {
    const FaultRow& row = GetParam();
    Sandbox sandbox;
    const fs::path input = sandbox.Place("run", row.placement, row.input ? row.input() : "");
    ProgramLaunch launch;
    launch.args = {input.string()};
    launch.asNobody = row.placement == Placement::kReadOnlyDirectory;
    const ProgramOutcome run = RunQuorl(launch);
    if (run.launchFailed && launch.asNobody)
        GTEST_SKIP() << "the binary cannot be run as nobody here";
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(run));

    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out.substr(0, 4000) << run.err;
    std::vector<std::string> pieces;
    for (const std::string& piece : row.stdoutHas)
        pieces.push_back(Replace(piece, "{input}", input.string()));
    ExpectInOrder(run.out, pieces);
    switch (row.err) {
        case ErrorStream::kEmpty:
            EXPECT_EQ(run.err, "");
            break;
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
    switch (row.placement) {
        case Placement::kLogParentIsFile:
        case Placement::kReadOnlyDirectory:
            EXPECT_EQ(run.out, "") << "nothing may be read without a log";
            EXPECT_FALSE(fs::exists(log));
            break;
        case Placement::kLogOnFullDisk:
            break;
        default:
            EXPECT_EQ(Slurp(log), run.out) << "the log differs from standard output";
    }

    if (row.sameOutputAs) {
        const fs::path other = sandbox.Place("reference", Placement::kFile, row.sameOutputAs());
        const ProgramOutcome reference = RunQuorl({{other.string()}});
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
    const std::string nulInput = std::string("cc nul\0 after the comment\n", 26) +
                                 std::string("box -10 10 -0.3 0 0 12 3\0 junk junk junk\n", 41) +
                                 std::string("\0invisible\n", 11) + kBase;
    auto hundredThousandLines = [] {
        std::string lines = kBase;
        for (int i = 0; i < 50000; ++i) {
            const std::string n = std::to_string(i);
            lines += "rem line " + n + "\npt p" + n + " = (" + n + ", -" + n + ");\n";
        }
        return lines;
    };
    const std::string hexBox = "box -0x1p0 0x1 0x1.999999999999ap-3 0x1.999999999999ap-2";

    std::vector<FaultRow> rows = {
        Row("LogParentIsARegularFile", kBase)
            .At(Placement::kLogParentIsFile)
            .Status(1)
            .Err("Can not open file  {input}.log"),
        Row("ReadOnlyDirectory", kBase)
            .At(Placement::kReadOnlyDirectory)
            .Status(1)
            .Err("Can not open file  {input}.log"),
        Row("LogOnFullDisk", kBase)
            .At(Placement::kLogOnFullDisk)
            .Status(1)
            .Out(kComputed)
            .Err("could not write the log file {input}.log")
            .SameOutputAs(kBase),
        Row("InputIsADirectory", "")
            .At(Placement::kDirectory)
            .WantsWindow()
            .Out({"\nCan not open this input file: {input}\n"}),
        Row("InputIsMissing", "")
            .At(Placement::kMissing)
            .WantsWindow()
            .Out({"\nCan not open this input file: {input}\n"}),
        Row("EmptyFile", "")
            .WantsWindow()
            .Out({kReadOk[0], kReadOk[1], "Comment string:  Empty data\n\n"}),
        Row("BinaryGarbage", "invisible\n" + Garbage(4096))
            .WantsWindow()
            .Out({"\nCan not read data in line  "}),
        Row("NulBytesEndTheirLines", nulInput)
            .Out(kComputed)
            .SameOutputAs("cc nul\nbox -10 10 -0.3 0 0 12 3\n\n" + kBase),
        Row("CrLfLineEnds", Replace(kBase, "\n", "\r\n")).Out(kComputed).SameOutputAs(kBase),
        Row("HundredThousandLines", hundredThousandLines).Out(kComputed).SameOutputAs(kBase),
        Row("TenMegabyteLine",
            [] { return "invisible\ncc " + std::string(10 << 20, 'x') + "\n" + kBase; })
            .WantsWindow()
            .Out({LineError(2)}),
        Row("HexadecimalFloats", Replace(kBase, "box -1 1 0.2 0.4", hexBox))
            .Out(kComputed)
            .SameOutputAs(kBase),
        Row("NegativeZeroCoordinate", Replace(kBase, "-0.3 0 0", "-0.3 -0 0"))
            .Out(kComputed)
            .SameOutputAs(kBase),
        Row("NegativeZeroLambda", Replace(kBase, "lambda 0.09 0.09", "lambda -0 0.09"))
            .WantsWindow()
            .Out({"Error with lambda of conductor  \n0\n"}),
        Row("NonFiniteMeshStep", kBase + "ah inf\n").WantsWindow().Out({LineError(kBaseLines + 1)}),
        Row("CircleLongerThanTheLargestDouble", kBase + "el c 2 3 0 5 1e308 0\n")
            .WantsWindow()
            .Out({"Error with degenerate boundary element  \n8\n"}),
        Row("SegmentLongerThanTheLargestDouble", kBase + "el s 2 3 -1e308 5 1e308 5\n")
            .WantsWindow()
            .Out({"Error with degenerate boundary element  \n8\n"}),
    };
    // Sizes no memory holds: the computation ends with the allocation message.
    auto tenThousandElements = [] {
        // A 10 000-sided polygon around the origin, anticlockwise, 3 intervals a side.
        std::string lines = "cc 10 000 elements\ninvisible\n";
        const int sides = 10000;
        for (int i = 0; i < sides; ++i) {
            const double a0 = 2 * 3.14159265358979 * i / sides,
                         a1 = 2 * 3.14159265358979 * (i + 1) / sides;
            char line[160];
            std::snprintf(line, sizeof line, "el s 1 3 %.17g %.17g %.17g %.17g\n", std::cos(a0),
                          std::sin(a0), std::cos(a1), std::sin(a1));
            lines += line;
        }
        return lines;
    };
    auto meshAboveMemory = [] {
        std::string lines = "cc 40 boxes of 500 intervals a side\ninvisible\n";
        for (int i = 0; i < 40; ++i) {
            lines += "box " + std::to_string(3 * i) + " " + std::to_string(3 * i + 2) + " 0 1 " +
                     std::to_string(i) + " 500 500\n";
        }
        return lines;
    };
    rows.push_back(
        Row("TenThousandElements", tenThousandElements).Status(2).Out({kAllocationError}));
    rows.push_back(Row("MeshAboveMemory", meshAboveMemory).Status(2).Out({kAllocationError}));
    // What the system cannot represent is refused before anything is allocated.
    rows.push_back(Row("ConductorNumberOfAMillion", "invisible\nbox 0 1 0 1 1000000 3 3\n")
                       .Status(2)
                       .Out({"\nError: conductor  1  has no boundary elements;\n"}));
    rows.push_back(
        Row("ConductorWithoutElements", Replace(kBase, "box -1 1 0.2 0.4 1", "box -1 1 0.2 0.4 2"))
            .Status(2)
            .Out({"\nError: conductor  1  has no boundary elements;\n"}));
    rows.push_back(Row("AggressorAboveLastConductor", kBase + "aggr 2\n")
                       .Status(2)
                       .Out({"\nError: aggr  2  is not a conductor number from 1 to 1;\n"}));
    rows.push_back(Row("AggressorZero", kBase + "aggr 0\n")
                       .Status(2)
                       .Out({"\nError: aggr  0  is not a conductor number from 1 to 1;\n"}));
    rows.push_back(Row("MirrorWithElementsOnConductorZero", kBase + "symm\n")
                       .Status(2)
                       .Out({"\nError: symm needs conductor 0 without elements (the x axis is the "
                             "ground);\n"}));
    rows.push_back(
        Row("ElementTooLargeForItsLambda",
            "invisible\nbox 0 1e10 0 1e10 1 3 3\nlambda 0.1 1e-300\n")
            .Status(2)
            .Out({"\nError: boundary element  0  is too large for its conductor's lambda;\n"}));
    rows.push_back(
        Row("CircleOfRadius1e301", "invisible\nel c 1 3 0 0 1e301 0\n")
            .Status(2)
            .Out({"\nError: boundary element  0  is too large for its conductor's lambda;\n"}));
    rows.push_back(Row("NoElements", "invisible\n").Out(kComputed));
    rows.push_back(Row("TinyMeshStep", "cc 500 intervals\nah 1e-300\ninvisible\nel c 1 0 0 0 1 0\n")
                       .Out({"\nE[0].ni=500 ", "LU decomposition .....Done;\n"}));
    rows.push_back(Row("HugeMeshStep", "ah 1e308\ninvisible\nel c 1 0 0 0 1 0\n")
                       .Out({"\nE[0].ni=3 ", "LU decomposition .....Done;\n"}));
    rows.push_back(
        Row("TinyAndHugeLambdas", Replace(kBase, "lambda 0.09 0.09", "lambda 1e-300 1e300"))
            .Out(kComputed));
    rows.push_back(Row("CoordinatesOf1e150", "invisible\nbox -1e150 1e150 -1e150 1e150 1 3 3\n")
                       .Out(kComputed));

    const std::pair<const char*, const char*> nonFinite[] = {
        {"nan", "Nan"},       {"NAN", "NanCapitals"},   {"inf", "Inf"},
        {"-inf", "MinusInf"}, {"infinity", "Infinity"}, {"1e309", "Overflow"}};
    for (const auto& [number, label] : nonFinite) {
        rows.push_back(Row(std::string("NonFiniteCoordinate") + label,
                           "invisible\nbox -1 " + std::string(number) + " 0.2 0.4 1\n")
                           .WantsWindow()
                           .Out({LineError(2)}));
    }
    return rows;
}

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

INSTANTIATE_TEST_SUITE_P(Rows, FaultTableTest, ::testing::ValuesIn(FaultRows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace quorl::faults
