#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bem/NearSingularIntegrals.h"
#include "solver/InductanceSolver.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

// The higher-order integration of the near-singular pieces and the graded meshes, through
// the solver: both fills agree, and the error falls as measured (bench/AccuracyStudy.cpp).

namespace quorl {
namespace {

using test::ChannelCapture;

using test::ReadExample;

DiscretisationOptions HighOrderGraded() {
    DiscretisationOptions options;
    options.highOrder = true;
    options.graded = true;
    return options;
}

TEST(NearSingularIntegralsTest, SharedAndPlainFillsAgree) {
    // Small cross-sections of every kind: a strip with parabolic side walls over a ground
    // box (corners, grading, the cap), a coax (circles), the wire over the mirror.
    test::TempDir dir;
    const std::string strip = dir.Write("strip.quorlin",
                                        "pt bl -0.5 0.2\npt br 0.5 0.2\npt tr 0.5 0.4\n"
                                        "pt tl -0.5 0.4\npt rm 0.55 0.3\n"
                                        "box -2 2 -0.3 0 0 40 6\n"
                                        "elp s 1 bl br 20\nelp q 1 br rm tr 6\n"
                                        "elp s 1 tr tl 20\nelp s 1 tl bl 6\n"
                                        "lambda 0.3 0.2\ninvisible\n");
    const std::string coax = dir.Write("coax.quorlin",
                                       "el c 1 12 0 0 1 0\nel c 0 36 0 0 3 1\n"
                                       "el c 0 48 0 0 4 0\nlambda 0.5 0.5\ninvisible\n");
    for (const std::string& path :
         {strip, coax, std::string(QUORL_SOURCE_DIR) + "/examples/wire-over-mirror.quorlin"}) {
        SCOPED_TRACE(path);
        ChannelCapture capture;
        Problem problem;
        problem.read(path);
        ASSERT_TRUE(problem.dataReady) << capture.text();
        InductanceSolver shared(
            problem, test::OptionsWith(InductanceSolver::FillMethod::Shared, HighOrderGraded()));
        InductanceSolver plain(
            problem, test::OptionsWith(InductanceSolver::FillMethod::Plain, HighOrderGraded()));
        ASSERT_TRUE(shared.Run().ok()) << capture.text();
        ASSERT_TRUE(plain.Run().ok()) << capture.text();
        for (int j = 1; j <= shared.problem().lastConductor; ++j) {
            for (int i = 1; i <= shared.problem().lastConductor; ++i) {
                const double a = shared.inductance()[j][i], b = plain.inductance()[j][i];
                EXPECT_LE(std::fabs(a - b), 1e-10 * std::fabs(b)) << j << ", " << i;
            }
        }
    }
}

TEST(NearSingularIntegralsTest, OnlyTheIntervalsNextToAUniformNodeAreNear) {
    Problem problem = ReadExample("microstrip.quorlin");
    ChannelCapture capture;
    InductanceSolver solver(problem);
    solver.Mesh();
    std::vector<double> lambdas(solver.elements().size(), 0.09);
    const NearSingularIntegrals near(solver.elements(), FindElementEnds(solver.elements()), lambdas,
                                     0);
    // The ground's long bottom edge (200 intervals of 0.2), then its right side (6 of 0.05).
    EXPECT_EQ(near.NearIntervalCount(0, 100), 2);  // mid-edge: the two beside the node
    EXPECT_EQ(near.NearIntervalCount(0, 1), 2);    // 0.1 from the corner: still only those
    // 0.025 above the corner: the bottom edge's last two intervals (0.1 and 0.2 long) too.
    EXPECT_EQ(near.NearIntervalCount(1, 1), 4);
}

double Coax(double lambda, int wire, const DiscretisationOptions& options) {
    Problem problem;
    BoundaryElement circle;
    circle.kind = Circle;
    circle.conductor = 1;
    circle.ni = wire;
    circle.radius = 1;
    circle.anticlockwise = true;
    BoundaryElement hole = circle;
    hole.conductor = 0, hole.ni = 3 * wire, hole.radius = 3, hole.anticlockwise = false;
    BoundaryElement outside = hole;
    outside.ni = 4 * wire, outside.radius = 4, outside.anticlockwise = true;
    problem.elements = {circle, hole, outside};
    problem.lambdas = {lambda, lambda};
    EXPECT_TRUE(problem.assemble());
    ChannelCapture quiet;
    InductanceSolver solver(problem,
                            test::OptionsWith(InductanceSolver::FillMethod::Shared, options));
    EXPECT_TRUE(solver.Run().ok()) << quiet.text();
    return solver.inductance()[1][1];
}

TEST(NearSingularIntegralsTest, CoaxErrorIsTheQuadratureAloneAndFallsBeyondFirstOrder) {
    // The coax's exact solution is constant on every circle, which the basis holds
    // exactly: the error is that of the quadrature. Relative errors (wire intervals
    // 3 / 4 / 8; shells 3 and 4 times as many), high order: lambda 0.01: 6.3e-8, 2.8e-9,
    // 3.7e-10; 0.09: 6.2e-8, 5.2e-9, 3.0e-9; 1: 1.9e-7, 1.8e-9, 4.3e-9 (a floor of a few
    // 1e-9 from the Bessel functions' approximations). The 8-point rule: 2.9e-3 .. 2.0e-5 at
    // 8 intervals, falling to first order.
    DiscretisationOptions high, eightPoints;
    high.highOrder = true;
    eightPoints.highOrder = false;
    for (const double lambda : {0.01, 0.09, 1.0}) {
        SCOPED_TRACE(lambda);
        const double truth = exact::Coax(1, 3, 4, lambda);
        const double coarse = std::fabs(Coax(lambda, 3, high) - truth) / truth;
        const double fine = std::fabs(Coax(lambda, 8, high) - truth) / truth;
        const double plain = std::fabs(Coax(lambda, 8, eightPoints) - truth) / truth;
        EXPECT_LT(coarse, 5e-7);
        EXPECT_LT(fine, 1e-8);
        EXPECT_GT(plain, 1e-5);
        // Third order or better from 3 to 8 intervals, until the floor.
        EXPECT_LT(fine, std::max(coarse * std::pow(3.0 / 8.0, 3.0), 1e-8));
    }
}

TEST(NearSingularIntegralsTest, MirrorWireConvergesAtSecondOrder) {
    // Round wire of radius 1, centre 2 above the mirror plane, lambda 0.2: with the
    // near-singular pieces integrated accurately the error is that of the piecewise
    // linear basis, second order (ratios of successive differences 3.93 .. 3.98 from 64
    // to 1024 intervals; the 8-point rule's ratios wander, -54 .. 4).
    std::vector<double> values;
    for (const int refinement : {1, 2, 4}) {
        Problem problem;
        BoundaryElement wire;
        wire.kind = Circle;
        wire.conductor = 1;
        wire.ni = 64;
        wire.y1 = 2;
        wire.radius = 1;
        wire.anticlockwise = true;
        problem.elements = {wire};
        problem.lambdas = {0.2, 0.2};
        problem.symm = 1;
        EXPECT_TRUE(problem.assemble());
        DiscretisationOptions options;
        options.highOrder = true;
        options.refinement = refinement;
        ChannelCapture quiet;
        InductanceSolver solver(problem,
                                test::OptionsWith(InductanceSolver::FillMethod::Shared, options));
        ASSERT_TRUE(solver.Run().ok()) << quiet.text();
        values.push_back(solver.inductance()[1][1]);
    }
    const double ratio = (values[1] - values[0]) / (values[2] - values[1]);
    EXPECT_NEAR(std::log2(ratio), 2.0, 0.15);  // 1.90 here
    // Against the series solution: 5.5e-7 relative at 256 intervals.
    const double truth = exact::MirrorWire(1.0, 2.0, 0.2);
    EXPECT_LT(std::fabs(values[2] - truth), 1e-6 * truth);
    EXPECT_LT(std::fabs(values[2] - truth), std::fabs(values[1] - truth) / 3.5);
}

}  // namespace
}  // namespace quorl
