#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "model/Problem.h"
#include "solver/InductanceSolver.h"

// Capacitance with dielectric regions against closed forms and against the homogeneous
// run; the reader's region commands and their errors.

namespace quorl {
namespace {

constexpr double kEps0 = 8.8541878128e-3;  // fF/um

/// The coax of the examples: wire of radius 1 (conductor 1) in a shell of radii 3 and 4.
const std::string kCoax =
    "pt centre = (0, 0);\n"
    "elp c 1 centre 1 anticlock 120\n"
    "elp c 0 centre 3 clock 200\n"
    "elp c 0 centre 4 anticlock 240\n"
    "lambda 0.09 0.09\n";

/// A strip over a ground plane, conductor 1 at y 0.2 .. 0.4.
const std::string kMicrostrip =
    "box -20 20 -0.3 0 0 200 6\n"
    "box -2 2 0.2 0.4 1 60 8\n"
    "lambda 0.09 0.09\n";

SolveResult Solve(const std::string& text) {
    Problem problem;
    const ReadResult read = problem.readText(text, "<test>", [](const std::string&) {});
    EXPECT_EQ(read.status, ReadStatus::Ok) << read.message;
    InductanceSolver solver(problem);
    SolveResult result = solver.Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result;
}

// Two concentric shells (eps 2 for 1 < r < 2, eps 5 for 2 < r < 3): the shell of eps 5 is
// a disk that touches the outer conductor, the later disk wins inside.
TEST(Dielectric, CoaxWithTwoShellsMatchesTheSeriesFormula) {
    const SolveResult r = Solve(kCoax + "dcirc 0 0 3 5 240\ndcirc 0 0 2 2 200\n");
    ASSERT_EQ(r.lineOutcome, LineOutcome::Computed);
    const double exact = 2 * std::numbers::pi * kEps0 / (std::log(2.0) / 2.0 + std::log(1.5) / 5.0);
    EXPECT_NEAR(r.capacitance[1][1] / exact - 1.0, 0.0, 1e-5);
    const double vacuum = 2 * std::numbers::pi * kEps0 / std::log(3.0);
    EXPECT_NEAR(r.capacitanceVacuum[1][1] / vacuum - 1.0, 0.0, 1e-5);
    ASSERT_EQ(r.effectivePermittivity.size(), 1u);
    EXPECT_NEAR(r.effectivePermittivity[0], r.capacitance[1][1] / r.capacitanceVacuum[1][1], 1e-9);
    // The field inductance of the coax is mu0 ln 3 / (2 pi); the rest is kinetic.
    ASSERT_EQ(r.kineticFraction.size(), 1u);
    const double field = 0.4 * std::numbers::pi * std::log(3.0) / (2 * std::numbers::pi);
    EXPECT_NEAR(r.kineticFraction[0], 1.0 - field / r.inductance[1][1], 1e-5);
}

// A region of the background's permittivity covering everything leaves no interface:
// the same capacitance as the homogeneous run, and the same inductance.
TEST(Dielectric, RegionOfTheBackgroundEqualsTheHomogeneousRun) {
    const SolveResult homogeneous = Solve(kMicrostrip + "eps 3.9\n");
    const SolveResult covered = Solve(kMicrostrip + "eps 3.9\ndbox -100 100 -100 100 3.9\n");
    EXPECT_NEAR(covered.capacitance[1][1] / homogeneous.capacitance[1][1] - 1.0, 0.0, 1e-12);
    EXPECT_EQ(covered.inductance[1][1], homogeneous.inductance[1][1]);
}

// A strip on a substrate layer: C between the vacuum and the filled values, C >= C0,
// L unchanged by the dielectric.
TEST(Dielectric, MicrostripOnALayerLiesBetweenVacuumAndFilled) {
    const SolveResult vacuum = Solve(kMicrostrip + "eps 1\n");
    const SolveResult filled = Solve(kMicrostrip + "eps 4\n");
    const SolveResult layer = Solve(kMicrostrip + "layer 0 0.2 4\n");
    ASSERT_EQ(layer.lineOutcome, LineOutcome::Computed);
    EXPECT_EQ(layer.inductance[1][1], vacuum.inductance[1][1]);
    EXPECT_NEAR(layer.capacitanceVacuum[1][1] / vacuum.capacitance[1][1] - 1.0, 0.0, 1e-9);
    EXPECT_GT(layer.capacitance[1][1], layer.capacitanceVacuum[1][1]);
    EXPECT_LT(layer.capacitance[1][1], filled.capacitance[1][1]);
    // Most of the field of a wide strip close to its ground lies in the layer.
    EXPECT_GT(layer.effectivePermittivity[0], 3.0);
    EXPECT_LT(layer.effectivePermittivity[0], 4.0);
}

TEST(Dielectric, ReaderTakesRegionsAndRefusesBadOnes) {
    Problem problem;
    const auto quiet = [](const std::string&) {};
    ASSERT_EQ(problem
                  .readText(kMicrostrip + "dbox -1 1 0 1 2 4 5\ndpoly 3 0 0 1 0 0 1\n"
                                          "dcirc 0 0 1 2.5 16\nlayer -1 0 11.45\n",
                            "<t>", quiet)
                  .status,
              ReadStatus::Ok);
    ASSERT_EQ(problem.dielectrics.size(), 4u);
    EXPECT_EQ(problem.dielectrics[0].nh, 4);
    EXPECT_EQ(problem.dielectrics[0].nv, 5);
    EXPECT_EQ(problem.dielectrics[1].vertices.size(), 3u);
    EXPECT_EQ(problem.dielectrics[3].eps, 11.45);
    EXPECT_EQ(problem.eps, 0.0);  // the background is vacuum
    const char* bad[] = {
        "dbox 1 -1 0 1 2\n",          // xa > xb
        "dbox -1 1 0 1 0\n",          // eps 0
        "layer 1 1 2\n",              // no thickness
        "dcirc 0 0 -1 2\n",           // negative radius
        "dcirc 0 0 1 nan\n",          // not a number
        "dpoly 2 0 0 1 0\n",          // two vertices
        "dpoly 2 0 0 1 1 1 0 0 1\n",  // edges cross
        "dpoly 2 0 0 1 0 1\n",        // a lone coordinate
    };
    for (const char* line : bad) {
        const ReadResult read = problem.readText(kMicrostrip + line, "<t>", quiet);
        EXPECT_EQ(read.status, ReadStatus::LineError) << line;
        EXPECT_EQ(read.line, 4) << line;
    }
    const ReadResult crossing = problem.readText("dpoly 2 0 0 1 1 1 0 0 1\n", "<t>", quiet);
    EXPECT_NE(crossing.message.find("Error dielectric polygon"), std::string::npos);
}

}  // namespace
}  // namespace quorl
