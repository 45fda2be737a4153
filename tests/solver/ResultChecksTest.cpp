// The checks every result passes before it is reported: each broken property of the
// matrices and line parameters is an error that names it; a valid result passes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "solver/ResultChecks.h"

namespace quorl {
namespace {

// Feeds hand-written results to CheckResultValues and compares the text it returns, where an empty
// string means the result passed. Matrix turns zero-based rows into a square matrix indexed from
// 1, so every row needs as many entries as there are rows. ValidResult builds the sound two-line
// result that each table case damages in one respect before the check runs. The second test fills
// in an aggressor table instead, which has vectors in place of matrices, and ends with a run that
// failed.
DenseMatrix Matrix(std::vector<std::vector<double>> rows) {
    const int n = static_cast<int>(rows.size());
    DenseMatrix m(1, n, 1, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) m[i][j] = rows[i - 1][j - 1];
    }
    return m;
}

/// Two coupled lines with capacitance and line parameters, all valid.
SolveResult ValidResult() {
    SolveResult r;
    r.status = SolveResult::Status::Ok;
    r.conductorCount = 2;
    r.inductance = Matrix({{0.27, 0.0156}, {0.0156, 0.27}});
    r.lineOutcome = LineOutcome::Computed;
    r.capacitance = Matrix({{0.11, -0.01}, {-0.01, 0.11}});
    LineParameters line;
    // Each pair is velocity as a fraction of c, then delay in ps/mm, the order the expected mode
    // errors quote them in.
    line.modes = {{0.3, 11.0}, {0.29, 11.5}};
    line.impedance = Matrix({{1.6, 0.1}, {0.1, 1.6}});
    r.lineParameters = line;
    return r;
}

TEST(ResultChecksTest, EachBrokenPropertyIsNamed) {
    struct Case {
        const char* name;
        std::function<void(SolveResult&)> spoil;
        // Empty means the result must pass.
        std::string message;  ///< the start of the error
    };
    // In the asymmetric row, 0.0156 * 1.16 = 0.018096; the difference 0.002496 over sqrt(0.27 *
    // 0.27) gives the 0.0092 quoted.
    const std::vector<Case> cases = {
        {"valid", [](SolveResult&) {}, ""},
        {"asymmetric L", [](SolveResult& r) { r.inductance[1][2] *= 1.16; },
         "Error: the inductance matrix is not symmetric (L12 = 0.018096, L21 = 0.0156: they "
         "differ by 0.0092 of the geometric mean"},
        {"negative self inductance", [](SolveResult& r) { r.inductance[2][2] = -600343; },
         "Error: the inductance matrix is not positive definite (L22 = -600343)"},
        {"indefinite L",
         [](SolveResult& r) {
             // Both diagonal entries are positive, but the determinant is 0.01 - 0.04 = -0.03, so
             // only the 2 x 2 block reveals the fault.
             r.inductance = Matrix({{0.1, 0.2}, {0.2, 0.1}});
         },
         "Error: the inductance matrix is not positive definite (its leading 2 x 2 block is "
         "not)"},
        {"indefinite symmetric L",
         [](SolveResult& r) {
             // Each 2 x 2 principal minor is 1 - 0.81 = 0.19, yet the full determinant is 1 -
             // 1.458 - 2.43 = -2.888, so the failure shows only at the third block.
             r.inductance = Matrix({{1, 0.9, 0.9}, {0.9, 1, -0.9}, {0.9, -0.9, 1}});
             r.conductorCount = 3;
             // The line data is still 2 x 2 and would not fit three conductors.
             r.lineOutcome = LineOutcome::None;
             r.lineParameters.reset();
         },
         "Error: the inductance matrix is not positive definite (its leading 3 x 3 block is "
         "not)"},
        {"infinite L", [](SolveResult& r) { r.inductance[1][2] = INFINITY; },
         "Error: the inductance matrix holds a number a double cannot represent (L12 = inf)"},
        {"negative C", [](SolveResult& r) { r.capacitance[2][2] = -25.8; },
         "Error: the capacitance matrix is not positive definite (C22 = -25.8)"},
        {"subnormal C", [](SolveResult& r) { r.capacitance[1][1] = 4e-320; },
         "Error: the capacitance matrix holds a number a double cannot represent (C11 = "},
        {"infinite velocity",
         [](SolveResult& r) { r.lineParameters->modes[0].velocity = INFINITY; },
         "Error: a line mode has a velocity (inf c) or delay (11 ps/mm) a double cannot "
         "represent"},
        {"zero delay", [](SolveResult& r) { r.lineParameters->modes[1].delay = 0.0; },
         "Error: a line mode has a velocity (0.29 c) or delay (0 ps/mm)"},
        {"NaN impedance", [](SolveResult& r) { r.lineParameters->impedance[2][1] = NAN; },
         "Error: the characteristic impedance matrix holds a number a double cannot represent "
         "(Z21 = nan)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result per case keeps one case's damage out of the next.
        SolveResult result = ValidResult();
        c.spoil(result);
        const std::string failure = CheckResultValues(result);
        EXPECT_EQ(failure.substr(0, c.message.size()), c.message) << failure;
        // An empty expected message matches any prefix, so this is what makes the valid case fail
        // on an unexpected error.
        EXPECT_EQ(failure.empty(), c.message.empty()) << failure;
    }
}

TEST(ResultChecksTest, AggressorTableAndFailedRuns) {
    SolveResult table;
    table.status = SolveResult::Status::Ok;
    table.aggressorMode = true;
    table.aggressor = 2;
    table.conductorCount = 2;
    // These vectors count from 0: index 1 is aggressor 2's own inductance.
    table.aggressorInductance = {0.01, 0.2};
    table.aggressorFlux = {0.19, 0.0};
    EXPECT_EQ(CheckResultValues(table), "");
    table.aggressorInductance[1] = -0.2;
    EXPECT_NE(CheckResultValues(table).find("self inductance of aggressor 2 is not positive"),
              std::string::npos);
    // Restored so that the flux is the only defect left.
    table.aggressorInductance[1] = 0.2;
    // A quarter of the smallest normal double is subnormal: not zero, but short of full precision.
    table.aggressorFlux[0] = DBL_MIN / 4;
    EXPECT_NE(CheckResultValues(table).find("aggressor table holds a number"), std::string::npos);

    SolveResult failed;  // an error already: nothing more to say
    failed.message = "Error memory allocation for main arrays;";
    EXPECT_EQ(CheckResultValues(failed), "");
}

}  // namespace
}  // namespace quorl
