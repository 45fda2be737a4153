/*
 * Checks closed-form transmission-line results against ComputeLineParameters, and the exact text
 * that LineReportText and SpiceNetlist make from such results. Small L and C matrices go in per
 * unit length; modes with delay and velocity, and an impedance matrix, come out as an optional.
 * One conductor and a symmetric pair are compared with formulas, and three conductors with the
 * equations the result must satisfy. The report tests build their parameters by hand, so their
 * texts do not depend on the solver, while the netlist tests pass computed ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/LineReport.h"
#include "report/SpiceNetlist.h"
#include "solver/LineParameters.h"

// Line parameters from given L and C matrices, their report text and the netlist's
// form (the netlist simulated is in SpiceNetlistTest).

namespace quorl {
namespace {

/// c in m/s; L in pH/um times C in fF/um is 1e-15 s^2/m^2.
constexpr double kC = 299792458.0;

// Copies zero-based rows into a matrix whose indices run from 1 to n. The row count sets both
// dimensions, so each row must hold at least n values; entries beyond n are ignored.
DenseMatrix Matrix(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    DenseMatrix m(1, n, 1, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) m[i + 1][j + 1] = rows[i][j];
    }
    return m;
}

/// Delay in ps/mm and velocity over c of a line of l pH/um and c fF/um.
double Delay(double l, double c) { return std::sqrt(l * c * 1e-15) * 1e9; }
// The root is the delay in s/m, and 1e9 turns it into ps/mm. For l = 0.1 and c = 0.8 it is
// 8.944e-9 s/m, hence 8.944 ps/mm and a velocity of 0.3729 c.
double Velocity(double l, double c) { return 1.0 / (std::sqrt(l * c * 1e-15) * kC); }

TEST(LineParametersTest, OneConductor) {
    const auto line = ComputeLineParameters(Matrix({{0.1}}), Matrix({{0.8}}));
    // Stops the test on an empty optional, since the lines below dereference it.
    ASSERT_TRUE(line);
    ASSERT_EQ(line->modes.size(), 1u);
    // The factor 1e3 is pH over fF, 1e-12 / 1e-15, which leaves the root in ohms: sqrt(1e3 * 0.1 /
    // 0.8) = 11.18.
    EXPECT_NEAR(line->impedance[1][1], std::sqrt(1e3 * 0.1 / 0.8), 1e-12);
    EXPECT_NEAR(line->modes[0].delay, Delay(0.1, 0.8), 1e-12);
    EXPECT_NEAR(line->modes[0].velocity, Velocity(0.1, 0.8), 1e-12);
    // Vacuum: L C = mu0 eps0 gives the speed of light.
    const double mu0 = 0.4 * 3.14159265358979, eps0 = 8.8541878128e-3;
    // Doubling L and halving C keeps their product, so the velocity stays c, while the ratio grows
    // fourfold and the impedance twofold. A mix-up of product and ratio would show here.
    const auto vacuum = ComputeLineParameters(Matrix({{2 * mu0}}), Matrix({{eps0 / 2}}));
    ASSERT_TRUE(vacuum);
    EXPECT_NEAR(vacuum->modes[0].velocity, 1.0, 1e-9);
    EXPECT_NEAR(vacuum->impedance[1][1], 2 * 376.730313668, 1e-6);  // 2 Z_free-space
}

// A symmetric pair decouples into its even mode (L11 + L12, C11 + C12) and its odd mode
// (L11 - L12, C11 - C12); Zc = [[Ze + Zo, Ze - Zo], [Ze - Zo, Ze + Zo]] / 2.
TEST(LineParametersTest, SymmetricPairHasEvenAndOddModes) {
    const double l11 = 0.25, l12 = 0.06, c11 = 0.3, c12 = -0.05;
    const auto line =
        ComputeLineParameters(Matrix({{l11, l12}, {l12, l11}}), Matrix({{c11, c12}, {c12, c11}}));
    ASSERT_TRUE(line);
    const double evenDelay = Delay(l11 + l12, c11 + c12), oddDelay = Delay(l11 - l12, c11 - c12);
    // The checks below index the modes by rising delay, so they hold for these values alone: L C
    // is 0.19 * 0.35 = 0.0665 for the odd mode and 0.31 * 0.25 = 0.0775 for the even one. Other
    // values may swap the two.
    ASSERT_LT(oddDelay, evenDelay);  // the odd mode is the faster here
    ASSERT_EQ(line->modes.size(), 2u);
    EXPECT_NEAR(line->modes[0].delay, oddDelay, 1e-12);
    EXPECT_NEAR(line->modes[1].delay, evenDelay, 1e-12);
    EXPECT_NEAR(line->modes[0].velocity, Velocity(l11 - l12, c11 - c12), 1e-12);
    // With these values Ze is 35.21 and Zo 23.30 ohms, so the diagonal of Zc is 29.26 and the
    // coupling 5.96.
    const double ze = std::sqrt(1e3 * (l11 + l12) / (c11 + c12));
    const double zo = std::sqrt(1e3 * (l11 - l12) / (c11 - c12));
    EXPECT_NEAR(line->impedance[1][1], (ze + zo) / 2, 1e-10);
    EXPECT_NEAR(line->impedance[2][2], (ze + zo) / 2, 1e-10);
    EXPECT_NEAR(line->impedance[1][2], (ze - zo) / 2, 1e-10);
    EXPECT_NEAR(line->impedance[2][1], (ze - zo) / 2, 1e-10);
}

// Without symmetry: Zc is symmetric with Zc C Zc = L, and every mode's 1/v^2 is an
// eigenvalue of L C (det(LC - mu I) = 0).
TEST(LineParametersTest, ThreeConductorsSatisfyTheLineEquations) {
    const DenseMatrix l = Matrix({{0.4, 0.1, 0.05}, {0.1, 0.5, 0.02}, {0.05, 0.02, 0.3}});
    const DenseMatrix c = Matrix({{1.2, -0.3, -0.1}, {-0.3, 1.5, -0.06}, {-0.1, -0.06, 1.0}});
    const auto line = ComputeLineParameters(l, c);
    ASSERT_TRUE(line);
    const DenseMatrix& z = line->impedance;
    double lc[3][3] = {};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(z[i][j], z[j][i], 1e-10);
            double zcz = 0.0;
            for (int k = 1; k <= 3; ++k) {
                for (int m = 1; m <= 3; ++m) zcz += z[i][k] * c[k][m] * z[m][j];
                // L C is summed in the same loop over k but stored from index 0, for the
                // determinant below.
                lc[i - 1][j - 1] += l[i][k] * c[k][j];
            }
            // Ohms squared times fF/um is 1e-3 pH/um, so the product equals L only after L is
            // scaled by 1e3.
            EXPECT_NEAR(zcz, 1e3 * l[i][j], 1e-9) << i << j;
        }
    }
    ASSERT_EQ(line->modes.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        // Modes must come in strictly rising delay; the three eigenvalues here are distinct.
        if (m > 0) {
            EXPECT_LT(line->modes[m - 1].delay, line->modes[m].delay);
        }
        // Undoes the scaling of Delay, so that mu has the units of the entries of lc.
        const double mu = std::pow(line->modes[m].delay / 1e9, 2) / 1e-15;  // pH/um * fF/um
        double a[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) a[i][j] = lc[i][j] - (i == j ? mu : 0.0);
        }
        // Expansion along the first row of L C - mu I. It vanishes when mu is an eigenvalue, which
        // tests the delays without a second eigenvalue solver.
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        EXPECT_NEAR(det, 0.0, 1e-12) << "mode " << m;
        // Velocity over c times delay in ps/mm is the same for any mode, 1e9 / kC = 3.33564, the
        // delay of light over 1 mm.
        EXPECT_NEAR(line->modes[m].velocity * line->modes[m].delay, 1e9 / kC, 1e-12);
    }
}

TEST(LineParametersTest, RefusesMatricesThatAreNotPositiveDefinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        DenseMatrix l, c;
    };
    // The first case has eigenvalues 0.3 and -0.1, so positive diagonals are not enough. Zero
    // inductance is the limit between definite and indefinite, and is refused too. NaN makes
    // ordered comparisons false, so a test for values at or below zero would let it through.
    const Case cases[] = {
        {"mutual larger than self (no ground)", Matrix({{0.1, 0.2}, {0.2, 0.1}}),
         Matrix({{1, -0.1}, {-0.1, 1}})},
        {"negative capacitance", Matrix({{0.1}}), Matrix({{-0.8}})},
        {"zero inductance", Matrix({{0.0}}), Matrix({{0.8}})},
        {"not a number", Matrix({{nan}}), Matrix({{0.8}})},
        {"sizes differ", Matrix({{0.1}}), Matrix({{1, 0}, {0, 1}})},
        {"no conductor", DenseMatrix(), DenseMatrix()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(ComputeLineParameters(k.l, k.c));
    }
}

// Each mode is given as velocity, then delay, the order in which the report prints them.
LineParameters Parameters(std::vector<LineMode> modes, const std::vector<std::vector<double>>& z) {
    LineParameters line;
    line.modes = std::move(modes);
    line.impedance = Matrix(z);
    return line;
}

TEST(LineReportTest, TextsForOneAndForSeveralConductors) {
    EXPECT_EQ(
        LineReportText(Matrix({{0.829499}}), 1, Parameters({{0.373087, 8.94066}}, {{10.7784}})),
        "\nCapacitance matrix [femtofarads/micrometer]:\n\n"
        "0.829499  \n"
        "\n"
        "Characteristic impedance [ohms]:  10.7784\n"
        "Phase velocity [fraction of c]:  0.373087\n"
        "Delay [picoseconds/millimeter]:  8.94066\n");
    // Numbers print with six significant digits and no trailing zeros: 8.33910238 becomes 8.3391,
    // while -0.0500001 keeps all its digits.
    EXPECT_EQ(
        LineReportText(Matrix({{0.25, -0.05}, {-0.0500001, 0.25}}), 2,
                       Parameters({{0.4, 8.33910238}, {0.35, 9.5}}, {{20.5, 3.25}, {3.25, 20.5}})),
        "\nCapacitance matrix [femtofarads/micrometer]:\n\n"
        "0.25  -0.05  \n"
        "-0.0500001  0.25  \n"
        "\n"
        "Modes: velocity [fraction of c] and delay [picoseconds/millimeter]:\n"
        "  1  0.4  8.3391\n"
        "  2  0.35  9.5\n"
        "Characteristic impedance matrix [ohms]:\n\n"
        "20.5  3.25  \n"
        "3.25  20.5  \n");
    EXPECT_EQ(LineReportText(Matrix({{0.1, -0.2}, {-0.2, 0.1}}), 2, std::nullopt),
              "\nCapacitance matrix [femtofarads/micrometer]:\n\n"
              "0.1  -0.2  \n"
              "-0.2  0.1  \n"
              "\n"
              "No line parameters: the inductance or the capacitance matrix is not positive "
              "definite;\n");
    // With no conductors the text ends after the empty matrix, without the message about missing
    // line parameters.
    EXPECT_EQ(LineReportText(DenseMatrix(), 0, std::nullopt),
              "\nCapacitance matrix [femtofarads/micrometer]:\n\n\n");
}

TEST(SpiceNetlistTest, FormOfTheFragment) {
    const DenseMatrix l1 = Matrix({{0.1}}), c1 = Matrix({{0.8}});
    const std::string one =
        SpiceNetlist(l1, c1, *ComputeLineParameters(l1, c1), 500, "strip.quorlin");
    // A reverse search limited to position 0 tests whether the text starts with the marker.
    EXPECT_EQ(one.rfind("* ", 0), 0u) << "a comment line first";
    EXPECT_NE(one.find("strip.quorlin"), std::string::npos);
    EXPECT_NE(one.find("\n.subckt quorl_line in1 out1 ref\n"), std::string::npos);
    EXPECT_NE(one.find("\nT1 in1 ref out1 ref Z0="), std::string::npos);
    // The last 17 characters are the closing line with its newline, so nothing may follow it.
    EXPECT_EQ(one.substr(one.size() - 17), ".ends quorl_line\n");

    const DenseMatrix l3 = Matrix({{0.4, 0.1, 0.05}, {0.1, 0.5, 0.02}, {0.05, 0.02, 0.3}});
    const DenseMatrix c3 = Matrix({{1.2, -0.3, -0.1}, {-0.3, 1.5, -0.06}, {-0.1, -0.06, 1.0}});
    const std::string three = SpiceNetlist(l3, c3, *ComputeLineParameters(l3, c3), 1000, "bus");
    EXPECT_NE(three.find("\n.subckt quorl_line in1 in2 in3 out1 out2 out3 ref\n"),
              std::string::npos);
    EXPECT_NE(three.find("\nP1 in1 in2 in3 ref out1 out2 out3 ref "), std::string::npos);
    // Upper triangles row after row, the totals of 1 mm: L in H, C in F.
    EXPECT_NE(three.find("L=4e-10 1e-10 5e-11 5e-10 2e-11 3e-10\n"), std::string::npos) << three;
    // Over 1000 um, 1.2 fF/um makes 1.2e-12 F. Six values stand for the nine entries, as the lower
    // triangle repeats the upper one.
    EXPECT_NE(three.find("C=1.2e-12 -3e-13 -1e-13 1.5e-12 -6e-14 1e-12\n"), std::string::npos);

    // A length must be finite and above zero; NaN needs its own case because it fails no check of
    // the form length <= 0.
    for (const double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(SpiceNetlist(l1, c1, *ComputeLineParameters(l1, c1), bad, "x"),
                     std::invalid_argument)
            << bad;
    }
}

}  // namespace
}  // namespace quorl
