#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "solver/InductanceSolver.h"
#include "support/ExactLondonSolutions.h"

// The computed inductances against exact solutions of the London equations.

namespace quorl {
namespace {

using exact::Coax;
using exact::kMu0Over2Pi;

struct Mesh {
    int wire, inner, outer;  // intervals of the three circles
};

double ComputedCoax(double a, double b, double c, double l, const Mesh& mesh) {
    Problem problem;
    BoundaryElement wire;
    wire.kind = Circle;
    wire.conductor = 1;
    wire.ni = mesh.wire;
    wire.radius = a;
    wire.anticlockwise = true;
    BoundaryElement hole = wire;  // the shell's inner surface runs clockwise
    hole.conductor = 0;
    hole.ni = mesh.inner;
    hole.radius = b;
    hole.anticlockwise = false;
    BoundaryElement outside = hole;
    outside.ni = mesh.outer;
    outside.radius = c;
    outside.anticlockwise = true;
    problem.elements = {wire, hole, outside};
    problem.lambdas = {l, l};
    EXPECT_TRUE(problem.assemble());
    const SolveResult result = InductanceSolver(problem).Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result.L(1, 1);
}

struct CoaxCase {
    const char* name;
    double lambda;
    Mesh coarse, fine;
};

// The coax's exact solution is constant on every circle, which the basis holds exactly,
// so the error is the quadrature's: with the near pieces integrated on graded panels it is
// a few 1e-9 on every mesh of the table (the floor of the Bessel functions'
// approximations). The 8-point rule alone gave errors falling as the mesh step: 1.18e-5,
// 6.00e-6, 3.01e-6 at lambda 0.09 on 30/60/80, 60/120/160, 120/240/320 intervals.
constexpr double kCoaxTolerance = 2e-8;

TEST(LondonSolutionsTest, CoaxConvergesToTheExactInductance) {
    const double a = 1.0, b = 3.0, c = 4.0;
    const CoaxCase cases[] = {
        {"lambda 0.09", 0.09, {30, 60, 80}, {60, 120, 160}},
        {"lambda 0.01, much smaller than the radii", 0.01, {60, 120, 160}, {120, 240, 320}},
        {"lambda 0.5, comparable to the wire radius", 0.5, {30, 60, 80}, {60, 120, 160}},
        {"lambda 1, equal to the wire radius", 1.0, {30, 60, 80}, {60, 120, 160}},
    };
    for (const CoaxCase& k : cases) {
        SCOPED_TRACE(k.name);
        const double exact = Coax(a, b, c, k.lambda);
        const double coarse = (ComputedCoax(a, b, c, k.lambda, k.coarse) - exact) / exact;
        const double fine = (ComputedCoax(a, b, c, k.lambda, k.fine) - exact) / exact;
        EXPECT_LT(std::fabs(coarse), kCoaxTolerance);
        EXPECT_LT(std::fabs(fine), kCoaxTolerance);
    }
    // The example's value, as the issue quotes it.
    EXPECT_NEAR(Coax(a, b, c, 0.09), 0.24450, 5e-6);
    // Small lambda approaches the field inductance alone; large lambda is dominated by
    // the wire's kinetic inductance.
    EXPECT_NEAR(Coax(a, b, c, 0.01) / (kMu0Over2Pi * std::log(b / a)), 1.0, 0.015);
    EXPECT_GT(Coax(a, b, c, 1.0), 3.0 * kMu0Over2Pi * std::log(b / a));
}

/// A round wire of radius a, centre at height h over the mirror plane, lambda l.
double ComputedWireOverMirror(double a, double h, double l, int intervals) {
    Problem problem;
    BoundaryElement wire;
    wire.kind = Circle;
    wire.conductor = 1;
    wire.ni = intervals;
    wire.y1 = h;
    wire.radius = a;
    wire.anticlockwise = true;
    problem.elements = {wire};
    problem.lambdas = {l, l};
    problem.symm = 1;
    EXPECT_TRUE(problem.assemble());
    const SolveResult result = InductanceSolver(problem).Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result.L(1, 1);
}

TEST(LondonSolutionsTest, WireOverMirrorApproachesThePerfectConductor) {
    const double a = 0.5, h = 1.5;
    // Surface current of a perfect wire over a plane: a Poisson kernel with rho = e/a,
    // e = h - sqrt(h^2 - a^2) the offset of the equivalent line current. To first order
    // in lambda/a the penetration adds mu0 lambda times the mean square surface current:
    // L = mu0/2pi [acosh(h/a) + (lambda/a)(1 + rho^2)/(1 - rho^2)].
    // The remainder is of second order: computed minus first order, over (lambda/a)^2,
    // was 0.0950, 0.0948, 0.0961 pH/um for lambda 0.005, 0.01, 0.02 (250 intervals; 500
    // change the inductance by 1.2e-7 pH/um).
    const double rho = (h - std::sqrt(h * h - a * a)) / a;
    std::vector<double> remainders;
    for (const double lambda : {0.005, 0.01, 0.02}) {
        SCOPED_TRACE(lambda);
        const double firstOrder =
            kMu0Over2Pi * (std::acosh(h / a) + (lambda / a) * (1 + rho * rho) / (1 - rho * rho));
        const double remainder = ComputedWireOverMirror(a, h, lambda, 250) - firstOrder;
        remainders.push_back(remainder / ((lambda / a) * (lambda / a)));
        EXPECT_GT(remainders.back(), 0.0);
        EXPECT_LT(remainders.back(), kMu0Over2Pi);  // the coax's own coefficient is 0.1
    }
    EXPECT_NEAR(remainders[1] / remainders[0], 1.0, 0.05);
    EXPECT_NEAR(remainders[2] / remainders[0], 1.0, 0.05);
}

}  // namespace
}  // namespace quorl
