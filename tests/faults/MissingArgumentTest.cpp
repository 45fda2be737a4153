// Every command with its arguments cut off one after another, from the last to the
// first: a missing required argument (a circle's direction and lambda's first value
// too) is an error of its line, a missing optional one is not. Read and computed in this
// process, as a batch run would.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FaultInputs.h"
#include "support/ReportChecks.h"

namespace quorl::faults {
namespace {

/// Ground plane (0) and strip (1); the commands under test add conductor 2 or
/// change a setting.
const std::vector<std::string> kGeometry = {
    "box -10 10 -0.3 0 0 100 4",
    "box -1 1 0.2 0.4 1 6 3",
    "lambda 0.09 0.09 0.09",
    "ah 0.1",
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
};

const std::vector<Command> kCommands = {
    {"Aggr", {}, "aggr 1", {}},
    {"Ah", {}, "ah 0.5", {}},
    {"Eps", {}, "eps 3.9", {}},
    {"Lmbddef", {}, "lmbddef 0.08", {}},
    {"Tol", {}, "tol 0.01", {}},
    {"Lambda", {}, "lambda 0.09 0.09", {}, 2},
    {"Pt", {}, "pt a 1 2", {}},
    {"ElSegment",
     {},
     "el s 2 4 3 1 5 1",
     {"el s 2 4 5 1 5 3", "el s 2 4 5 3 3 3", "el s 2 4 3 3 3 1"}},
    {"ElParabola", {}, "el q 2 4 4 3 3 2 4 1", {"el s 2 4 4 1 4 3"}},
    {"ElCircle", {}, "el c 2 8 4 2 1 0", {}},
    {"ElpSegment",
     {"pt p1 3 1", "pt p2 5 1", "pt p3 5 3", "pt p4 3 3"},
     "elp s 2 p1 p2 4",
     {"elp s 2 p2 p3 4", "elp s 2 p3 p4 4", "elp s 2 p4 p1 4"},
     5},
    {"ElpParabola", {"pt t 4 3", "pt l 3 2", "pt b 4 1"}, "elp q 2 t l b 4", {"elp s 2 b t 4"}, 6},
    {"ElpCircle", {"pt o 4 2"}, "elp c 2 o 1 anticlock 8", {}, 6},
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
            c.lineError = kept < static_cast<int>(tokens.size()) && kept < command.firstOptional;
            cases.push_back(c);
        }
    }
    return cases;
}

TEST(MissingArgumentTest, RequiredArgumentsAreLineErrors) {
    const test::TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name + ":\n" + c.input);
        const std::string input = dir.Write(c.name + ".quorlin", c.input);
        const BatchOutcome run = ReadAndCompute(input);
        if (c.lineError) {
            EXPECT_EQ(run.exitStatus, kExitCannotStart) << "a line error wants the window";
            EXPECT_NE(run.report.find(LineError(c.lineNumber)), std::string::npos) << run.report;
        } else {
            EXPECT_EQ(run.exitStatus, kExitOk) << run.report;
            EXPECT_EQ(run.report.find("Can not read data"), std::string::npos) << run.report;
            ExpectInOrder(run.report,
                          {"Checking input ...  Done;", "LU decomposition .....Done;\n"});
            EXPECT_FALSE(checks::ShowsNonFinite(run.report)) << run.report;
        }
    }
}

}  // namespace
}  // namespace quorl::faults
