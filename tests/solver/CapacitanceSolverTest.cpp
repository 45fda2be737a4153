#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "solver/CapacitanceSolver.h"

// The electrostatic system on hand-sized blocks: one node per conductor, so that the
// block is the matrix of potential coefficients (times 2 pi eps0).

namespace quorl {
namespace {

DenseMatrix Block(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    DenseMatrix m(1, n, 1, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) m[i + 1][j + 1] = rows[i][j];
    }
    return m;
}

constexpr double kUnit = 2 * std::numbers::pi * kVacuumPermittivity;  // fF/um

// Ground node and signal node: the charges sum to 0, so the pair's capacitance is
// 1 / (P00 + P11 - 2 P01) whatever potential the kernel gives the pair as a whole.
TEST(CapacitanceSolverTest, GroundAndOneConductor) {
    const double p00 = 2.0, p01 = 0.5, p11 = 1.5, eps = 3.0;
    CapacitanceSolver solver(Block({{p00, p01}, {p01, p11}}), {1.0, 1.0}, {0, 1}, 1, true);
    const auto c = solver.Capacitance(eps);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->rows(), 1);
    EXPECT_NEAR((*c)[1][1], kUnit * eps / (p00 + p11 - 2 * p01), 1e-14);
    // A second call scales the same solution.
    EXPECT_NEAR((*solver.Capacitance(1.0))[1][1] * eps, (*c)[1][1], 1e-14);
}

// Without the ground the capacitance matrix is the inverse of the potential
// coefficients, each node's charge its unknown times its weight.
TEST(CapacitanceSolverTest, TwoConductorsWithoutGround) {
    const double p11 = 2.0, p12 = 0.5, p22 = 1.0, w1 = 0.5, w2 = 2.0;
    CapacitanceSolver solver(Block({{p11, p12}, {p12, p22}}), {w1, w2}, {1, 2}, 2, false);
    const auto c = solver.Capacitance(1.0);
    ASSERT_TRUE(c);
    // Unknowns s = P^-1 e_j per unit weight: charges q_i = w_i s_i.
    const double det = p11 * p22 - p12 * p12;
    EXPECT_NEAR((*c)[1][1], kUnit * w1 * p22 / det, 1e-14);
    EXPECT_NEAR((*c)[2][1], kUnit * w2 * -p12 / det, 1e-14);
    EXPECT_NEAR((*c)[1][2], kUnit * w1 * -p12 / det, 1e-14);
    EXPECT_NEAR((*c)[2][2], kUnit * w2 * p11 / det, 1e-14);
}

// The system is factorised in single precision and refined; blocks whose coupling
// single precision cannot tell from 1 (a singular copy) or barely (a refinement that
// converges slowly or not at all) still come out to double precision.
TEST(CapacitanceSolverTest, IllConditionedBlocksAreSolvedToDoublePrecision) {
    for (const double gap : {1e-3, 1e-7, 1e-9}) {
        SCOPED_TRACE(gap);
        const double p11 = 1.0, p12 = 1.0 - gap, p22 = 1.0;
        CapacitanceSolver solver(Block({{p11, p12}, {p12, p22}}), {1.0, 1.0}, {1, 2}, 2, false);
        const auto c = solver.Capacitance(1.0);
        ASSERT_TRUE(c);
        const double det = p11 * p22 - p12 * p12;
        EXPECT_NEAR((*c)[1][1] / (kUnit * p22 / det), 1.0, 1e-8);
        EXPECT_NEAR((*c)[1][2] / (kUnit * -p12 / det), 1.0, 1e-8);
    }
}

TEST(CapacitanceSolverTest, SingularSystemAndMismatchedParts) {
    CapacitanceSolver singular(Block({{1.0, 1.0}, {1.0, 1.0}}), {1.0, 1.0}, {1, 2}, 2, false);
    EXPECT_FALSE(singular.Capacitance(1.0));
    EXPECT_THROW(CapacitanceSolver(Block({{1.0}}), {1.0, 1.0}, {1, 2}, 2, false),
                 std::invalid_argument);
    EXPECT_THROW(CapacitanceSolver(Block({{1.0}}), {1.0}, {0}, 1, false), std::invalid_argument)
        << "conductor 0 without the ground";
    EXPECT_THROW(CapacitanceSolver(Block({{1.0}}), {1.0}, {3}, 2, false), std::invalid_argument);
}

}  // namespace
}  // namespace quorl
