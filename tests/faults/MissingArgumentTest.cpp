// Every command with its arguments cut off one after another, from the last to the
// first: a missing required argument is an error of its line, a missing optional one
// is not, and a circle without its direction token adds no element and no error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/ReportChecks.h"

namespace quorl::faults {
namespace {

namespace fs = std::filesystem;

/// Ground plane (0) and strip (1); the commands under test add conductor 2 or
/// change a setting.
const std::vector<std::string> kGeometry = {
    "box -10 10 -0.3 0 0 12 3",
    "box -1 1 0.2 0.4 1 6 3",
    "lambda 0.09 0.09 0.09",
    "invisible",
};

/// One command line under test, with the lines that come before and after it.
struct Command {
    std::string name;
    std::vector<std::string> before;  ///< after the geometry
    std::string line;
    std::vector<std::string> after;
    /// Tokens (keyword included) from which on every argument is optional.
    int firstOptional = 1000;
    /// Token index of the circle direction, if any.
    int direction = -1;
};

const std::vector<Command> kCommands = {
    {"Aggr", {}, "aggr 1", {}},
    {"Ah", {}, "ah 0.5", {}},
    {"Lmbddef", {}, "lmbddef 0.08", {}},
    {"Tol", {}, "tol 0.01", {}},
    {"Lambda", {}, "lambda 0.09 0.09", {}, 1},
    {"Pt", {}, "pt a 1 2", {}},
    {"ElSegment",
     {},
     "el s 2 4 3 1 5 1",
     {"el s 2 4 5 1 5 3", "el s 2 4 5 3 3 3", "el s 2 4 3 3 3 1"}},
    {"ElParabola", {}, "el q 2 4 4 3 3 2 4 1", {"el s 2 4 4 1 4 3"}},
    {"ElCircle", {}, "el c 2 8 4 2 1 0", {}, 1000, 7},
    {"ElpSegment",
     {"pt p1 3 1", "pt p2 5 1", "pt p3 5 3", "pt p4 3 3"},
     "elp s 2 p1 p2 4",
     {"elp s 2 p2 p3 4", "elp s 2 p3 p4 4", "elp s 2 p4 p1 4"},
     5},
    {"ElpParabola", {"pt t 4 3", "pt l 3 2", "pt b 4 1"}, "elp q 2 t l b 4", {"elp s 2 b t 4"}, 6},
    {"ElpCircle", {"pt o 4 2"}, "elp c 2 o 1 anticlock 8", {}, 6, 5},
    {"Box", {}, "box 3 5 1 3 2 4 4", {}, 6},
    {"Rect", {}, "rect 3 5 1 3 2 4 4", {}, 6},
};

struct Case {
    std::string name;
    std::string input;
    int lineNumber = 0;
    bool lineError = false;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Command& command : kCommands) {
        std::vector<std::string> tokens;
        std::istringstream split(command.line);
        for (std::string t; split >> t;) tokens.push_back(t);
        for (int kept = static_cast<int>(tokens.size()); kept >= 1; --kept) {
            std::string line;
            for (int i = 0; i < kept; ++i) line += (i ? " " : "") + tokens[i];
            Case c;
            c.name = command.name + "_" + std::to_string(static_cast<int>(tokens.size()) - kept) +
                     "Missing";
            std::vector<std::string> lines = kGeometry;
            lines.insert(lines.end(), command.before.begin(), command.before.end());
            c.lineNumber = static_cast<int>(lines.size()) + 1;
            lines.push_back(line);
            lines.insert(lines.end(), command.after.begin(), command.after.end());
            for (const std::string& l : lines) c.input += l + "\n";
            c.lineError = kept < static_cast<int>(tokens.size()) && kept < command.firstOptional &&
                          kept != command.direction;
            cases.push_back(c);
        }
    }
    return cases;
}

class MissingArgumentTest : public ::testing::TestWithParam<Case> {};

TEST_P(MissingArgumentTest, RequiredArgumentsAreLineErrors) {
    const Case& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("quorl-missing-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / (c.name + ".quorlin");
    std::ofstream(input, std::ios::binary) << c.input;
    const ProgramOutcome run = RunQuorl({{input.string()}});
    fs::remove(input);
    fs::remove(input.string() + ".log");
    fs::remove(dir);

    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? ", timed out" : "")
                            << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
    const std::string lineError =
        "\nCan not read data in line  " + std::to_string(c.lineNumber) + "\n";
    if (c.lineError) {
        EXPECT_EQ(run.exitStatus, 1) << "a line error wants the window";
        EXPECT_NE(run.err, "");
        EXPECT_NE(run.out.find(lineError), std::string::npos) << c.input << "\n" << run.out;
    } else {
        EXPECT_EQ(run.exitStatus, 0) << c.input << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("Can not read data"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Checking input ...  Done;"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("LU decomposition .....Done;\n"), std::string::npos) << run.out;
        EXPECT_FALSE(checks::ShowsNonFinite(run.out)) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, MissingArgumentTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace
}  // namespace quorl::faults
