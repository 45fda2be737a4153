// The results panel's tables, without a display: what they hold for each kind of run and
// that every number is the report's own text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gui/ResultTables.h"
#include "model/Problem.h"
#include "report/ResultReport.h"
#include "run/Compute.h"

namespace quorl {
namespace {

/// Computes `text` (a .quorlin file) and returns its result.
SolveResult Solve(const std::string& text) {
    Problem problem;
    const ReadResult read = problem.readText(text, "test", [](const std::string&) {});
    // EXPECT rather than ASSERT: the fatal form needs a function that returns void. A failed read
    // is recorded with its message and the computation is still attempted.
    EXPECT_EQ(read.status, ReadStatus::Ok) << read.message;
    RunObserver quiet;
    RunSettings settings;
    settings.threads = 1;
    return *Compute(problem, settings, quiet).solve;
}

std::string Report(const SolveResult& result) {
    std::string text;
    // The report arrives in pieces; joining them first lets a search match a line that was split
    // between two pieces.
    ReportResult(result, [&text](const std::string& piece) { text += piece; });
    return text;
}

/// Two strips over a ground plane, coarse: two conductors.
const char* const kTwoStrips =
    "box -8 8 -0.3 0 0 40 3\nbox -1.5 -0.5 0.2 0.4 1 8 3\nbox 0.5 1.5 0.2 0.4 2 8 3\n"
    "lambda 0.09 0.09 0.09\n";

// The titles in table order, so one comparison checks which tables exist, how many there are and
// their sequence.
std::vector<std::string> Titles(const std::vector<ResultTable>& tables) {
    std::vector<std::string> titles;
    for (const ResultTable& table : tables) titles.push_back(table.title);
    return titles;
}

TEST(ResultTablesTest, EveryMatrixRowIsTheReportsRow) {
    // The matrix tables and the modes, with eps; each row as the report prints it.
    const SolveResult result = Solve(std::string(kTwoStrips) + "eps 4\n");
    ASSERT_TRUE(result.ok()) << result.message;
    const std::vector<ResultTable> tables = MakeResultTables(result);
    // Fatal on a mismatch, because the checks on tables[0] below rely on the inductance matrix
    // coming first.
    ASSERT_EQ(Titles(tables),
              (std::vector<std::string>{
                  "Inductance matrix [pH/um]", "Estimated error of the file's mesh [pH/um]",
                  "Capacitance matrix [fF/um]", "Characteristic impedance matrix [ohm]", "Modes"}));
    const std::string report = Report(result);
    for (const ResultTable& table : tables) {
        SCOPED_TRACE(table.title);
        ASSERT_EQ(table.cells.size(), 2u);
        ASSERT_EQ(table.rows, (std::vector<std::string>{"1", "2"}));
        for (std::size_t i = 0; i < table.cells.size(); ++i) {
            std::string line;
            // The report lays out its two kinds of rows differently. With cells "a" and "b" in row
            // 1, a mode's line is "  1  a  b", with the label and a gap before each cell; a matrix
            // line is "a  b  ", without a label and with a gap after each cell.
            if (table.title == "Modes") line = "  " + table.rows[i];
            for (const std::string& cell : table.cells[i])
                line += table.title == "Modes" ? "  " + cell : cell + "  ";
            // The newlines on both sides demand a whole line, so a cell with fewer digits than the
            // report prints does not pass as a part of it.
            EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"1", "2"}));
    // Compared as text: both off-diagonal cells must agree to the last printed digit.
    EXPECT_EQ(tables[0].cells[0][1], tables[0].cells[1][0]) << "the mutual inductance twice";
}

TEST(ResultTablesTest, RefinementAddsItsErrorsAndAggressorModeItsTable) {
    // A coax to a tolerance: nine digits and the estimated error, as the report has them.
    const SolveResult refined = Solve(
        "el c 1 16 0 0 1 0\nel c 0 32 0 0 3 1\nel c 0 48 0 0 4 0\nlambda 0.09 0.09\ntol 1e-4\n");
    ASSERT_TRUE(refined.ok()) << refined.message;
    const std::vector<ResultTable> tables = MakeResultTables(refined);
    ASSERT_EQ(Titles(tables),
              (std::vector<std::string>{"Inductance matrix [pH/um]", "Estimated error [pH/um]"}));
    const std::string report = Report(refined);
    // One conductor carries the current, so the matrix is a single cell and its line is that cell
    // and the two-space gap.
    EXPECT_NE(report.find("\n" + tables[0].cells[0][0] + "  \n"), std::string::npos);
    // The colon and the blank line tie the error to the first row under a heading, not to the same
    // digits elsewhere.
    EXPECT_NE(report.find(":\n\n" + tables[1].cells[0][0] + "  \n"), std::string::npos);
    // Nine digits and a decimal point take ten characters; six digits and a point would take seven
    // and fail.
    EXPECT_GT(tables[0].cells[0][0].size(), 8u) << "nine digits";

    const SolveResult aggressor = Solve(std::string(kTwoStrips) + "aggr 2\n");
    ASSERT_TRUE(aggressor.ok()) << aggressor.message;
    const std::vector<ResultTable> table = MakeResultTables(aggressor);
    ASSERT_EQ(table.size(), 1u);
    // With "aggr" this one table replaces the matrices: a row for each of the two conductors, four
    // columns of quantities.
    EXPECT_EQ(table[0].columns,
              (std::vector<std::string>{"L/mu0", "flux/mu0", "error L/mu0", "error flux/mu0"}));
    ASSERT_EQ(table[0].cells.size(), 2u);
    const std::string aggressorReport = Report(aggressor);
    // Looks up the first two columns only, side by side as the report prints them; more text may
    // follow on the line, so no newline is asked for.
    for (std::size_t j = 0; j < 2; ++j)
        EXPECT_NE(aggressorReport.find("  " + table[0].cells[j][0] + "  " + table[0].cells[j][1]),
                  std::string::npos)
            << j;
}

TEST(ResultTablesTest, NoTablesWithoutResultsAndTabsBetweenCells) {
    SolveResult failed;
    // Only the status is set: an error alone must be enough to give no tables.
    failed.status = SolveResult::Status::Error;
    EXPECT_TRUE(MakeResultTables(failed).empty());
    EXPECT_EQ(TabSeparated({}), "");
    const std::vector<ResultTable> tables{
        {"L [pH/um]", {"1", "2"}, {"1", "2"}, {{"0.3", "0.01"}, {"0.01", "0.3"}}},
        {"Modes", {"velocity [c]"}, {"1"}, {{"0.5"}}},
    };
    // The column line starts with a tab, an empty cell above the row labels. A blank line stands
    // between tables but not after the last; CopiedTable in the window tests stops at that blank
    // line.
    EXPECT_EQ(TabSeparated(tables),
              "L [pH/um]\n\t1\t2\n1\t0.3\t0.01\n2\t0.01\t0.3\n\nModes\n\tvelocity [c]\n1\t0.5\n");
}

}  // namespace
}  // namespace quorl
