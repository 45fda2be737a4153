#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/ResultReport.h"
#include "solver/InductanceSolver.h"
#include "solver/LineParameters.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

// Capacitance and line parameters of whole runs against closed forms, and the
// L C = mu0 eps0 eps identity of a homogeneous dielectric.

namespace quorl {
namespace {

using std::numbers::pi;
using test::CircleElement;

/// eps0 in fF/um and mu0 in pH/um.
constexpr double kEps0 = 8.8541878128e-3;
constexpr double kMu0 = 0.4 * pi;

/// A run of the problem made of `elements`; the report is kept in `report`.
struct LineRun {
    InductanceSolver solver;
    std::string report;
    bool ok = false;
};

LineRun Compute(std::vector<BoundaryElement> elements, std::vector<double> lambdas, double eps,
                int symm = 0) {
    // Without the geometry checks: the solver's algebra, a ground or not.
    Problem problem = test::MakeProblem(std::move(elements), std::move(lambdas), symm);
    problem.eps = eps;
    LineRun run{InductanceSolver(problem), "", false};
    std::string report;
    const TextSink sink = [&report](const std::string& text) { report += text; };
    ReportWriter writer(sink);
    run.ok = run.solver.Run(writer).ok();
    ReportResult(run.solver.result(), sink);
    run.report = report;
    EXPECT_TRUE(run.ok) << run.report;
    return run;
}

std::vector<BoundaryElement> Coax(double a, double b, double c, int n) {
    return {CircleElement(1, n, 0, 0, a, true), CircleElement(0, 2 * n, 0, 0, b, false),
            CircleElement(0, 2 * n, 0, 0, c, true)};
}

// The coax's exact charge is constant on every circle, which the basis holds exactly, and
// the near pieces are integrated to rounding: the capacitance is exact on any mesh (errors
// of a few 1e-15 for n = 30, 60, 120; the 8-point rule alone gave -4.45e-6, -2.23e-6,
// -1.11e-6), the same for lambda 0.09 and 0.5 (the electrostatic system has no lambda in
// it). Z0 and the delay from it and the exact London inductance within 1e-5.
TEST(TransmissionLineTest, CoaxCapacitanceIsExactForAnyLambda) {
    const double a = 1, b = 3, c = 4, eps = 3.9;
    const double exactC = 2 * pi * kEps0 * eps / std::log(b / a);
    for (const double lambda : {0.09, 0.5}) {
        SCOPED_TRACE(lambda);
        const LineRun coarse = Compute(Coax(a, b, c, 30), {lambda, lambda}, eps);
        const LineRun fine = Compute(Coax(a, b, c, 60), {lambda, lambda}, eps);
        ASSERT_EQ(fine.solver.result().capacitance.rows(), 1);
        const double coarseError = coarse.solver.result().capacitance[1][1] / exactC - 1;
        const double fineError = fine.solver.result().capacitance[1][1] / exactC - 1;
        EXPECT_LT(std::fabs(coarseError), 1e-12);
        EXPECT_LT(std::fabs(fineError), 1e-12);
        // 601 unknowns: the refinement's products run in column chunks on all threads.
        const LineRun finest = Compute(Coax(a, b, c, 120), {lambda, lambda}, eps);
        const double finestError = finest.solver.result().capacitance[1][1] / exactC - 1;
        EXPECT_LT(std::fabs(finestError), 1e-12);

        const double exactL = exact::Coax(a, b, c, lambda);
        ASSERT_TRUE(fine.solver.result().lineParameters);
        const LineParameters& line = *fine.solver.result().lineParameters;
        EXPECT_NEAR(line.impedance[1][1] / std::sqrt(1e3 * exactL / exactC), 1.0, 1e-5);
        EXPECT_NEAR(line.modes[0].delay / (std::sqrt(exactL * exactC * 1e-15) * 1e9), 1.0, 1e-5);
        // The kinetic inductance slows the wave below c / sqrt(eps).
        EXPECT_LT(line.modes[0].velocity, 1 / std::sqrt(eps));
    }
}

// Relative error against 2 pi eps0 eps / acosh(h/a) (a = 0.5, h = 1.5): -8.8e-8 with 80
// intervals (the 8-point rule alone: -2.18e-6, -8.24e-7, -3.79e-7 for 40, 80, 160).
TEST(TransmissionLineTest, WireOverTheMirrorPlane) {
    const double a = 0.5, h = 1.5, eps = 2.0;
    const LineRun run =
        Compute({CircleElement(1, 80, 0, h, a, true)}, {0.09, 0.09}, eps, /*symm=*/1);
    EXPECT_NEAR(run.solver.result().capacitance[1][1] / (2 * pi * kEps0 * eps / std::acosh(h / a)),
                1.0, 3e-7);
}

/// Largest deviation of L C / (mu0 eps0 eps) from the identity.
double IdentityError(const InductanceSolver& solver, double eps) {
    const int n = solver.problem().lastConductor;
    double worst = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            double lc = 0.0;
            for (int k = 1; k <= n; ++k)
                lc += solver.inductance()[i][k] * solver.result().capacitance[k][j];
            worst = std::max(worst, std::fabs(lc / (kMu0 * kEps0 * eps) - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// With lambda -> 0 the London problem becomes the magnetostatic one of perfect
// conductors, the dual of the electrostatic one: L C = mu0 eps0 eps I in every kind of
// reference (a grounded shell, the mirror plane, none: the logarithmic kernel's own).
// With the near pieces integrated accurately what is left at lambda = 1e-6 is the kinetic
// part, proportional to lambda and the same on every mesh: for n = 40 and 80, shell 1.78e-6,
// mirror 1.94e-6, no ground 4.05e-6 (at lambda 1e-4 a hundred times that; the 8-point rule
// alone gave 1.06e-3 and 5.28e-4 for the shell, halving with the mesh step).
TEST(TransmissionLineTest, InductanceTimesCapacitanceIsMu0Eps0InAHomogeneousDielectric) {
    const double eps = 3.9, lambda = 1e-6;
    struct Case {
        const char* name;
        int symm;
        std::vector<BoundaryElement> (*elements)(int n);
    };
    const Case cases[] = {
        {"two wires in a grounded shell", 0,
         [](int n) {
             return std::vector<BoundaryElement>{
                 CircleElement(1, n, -1.2, 0, 0.5, true), CircleElement(2, n, 1.0, 0.3, 0.7, true),
                 CircleElement(0, 3 * n, 0, 0, 3, false), CircleElement(0, 3 * n, 0, 0, 4, true)};
         }},
        {"two wires over the mirror plane", 1,
         [](int n) {
             return std::vector<BoundaryElement>{CircleElement(1, n, -1.2, 1.0, 0.5, true),
                                                 CircleElement(2, n, 1.0, 1.3, 0.7, true)};
         }},
        {"two wires and no ground", 0,
         [](int n) {
             return std::vector<BoundaryElement>{CircleElement(1, n, -1.2, 0, 0.5, true),
                                                 CircleElement(2, n, 1.0, 0.3, 0.7, true)};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const LineRun coarse = Compute(k.elements(40), {lambda, lambda, lambda}, eps, k.symm);
        const LineRun fine = Compute(k.elements(80), {lambda, lambda, lambda}, eps, k.symm);
        ASSERT_EQ(fine.solver.result().capacitance.rows(), 2);
        EXPECT_LT(fine.solver.result().capacitance[1][2], 0.0);  // a Maxwell matrix
        const double coarseError = IdentityError(coarse.solver, eps);
        const double fineError = IdentityError(fine.solver, eps);
        EXPECT_LT(coarseError, 1e-5);
        EXPECT_LT(fineError, 1e-5);
    }
}

// The report with eps: the inductance matrix, then the capacitance block; aggressor mode
// says in one line that no capacitance is computed; without eps nothing is added.
TEST(TransmissionLineTest, ReportOfTheRun) {
    const auto wires = [] {
        return std::vector<BoundaryElement>{CircleElement(1, 40, -1.2, 1.0, 0.5, true),
                                            CircleElement(2, 40, 1.0, 1.3, 0.7, true)};
    };
    const LineRun pair = Compute(wires(), {0.1, 0.1, 0.1}, 4.0, 1);
    const std::size_t matrix = pair.report.find("\n\nInductance matrix [picohenries/micrometer]:");
    const std::size_t block =
        pair.report.find("\n\nCapacitance matrix [femtofarads/micrometer]:\n\n");
    ASSERT_NE(matrix, std::string::npos);
    ASSERT_NE(block, std::string::npos) << pair.report;
    EXPECT_LT(matrix, block);
    const std::string tail = pair.report.substr(block + 1);
    EXPECT_NE(
        tail.find("\nModes: velocity [fraction of c] and delay [picoseconds/millimeter]:\n  1  "),
        std::string::npos);
    EXPECT_NE(tail.find("\nCharacteristic impedance matrix [ohms]:\n\n"), std::string::npos);
    ASSERT_TRUE(pair.solver.result().lineParameters);
    EXPECT_EQ(pair.solver.result().lineParameters->modes.size(), 2u);

    Problem aggressor;
    aggressor.elements = wires();
    aggressor.lambdas = {0.1, 0.1, 0.1};
    aggressor.symm = 1;
    aggressor.eps = 4.0;
    aggressor.aggressorMode = true;
    aggressor.aggressor = 2;
    ASSERT_TRUE(aggressor.assemble());
    std::string text;
    const TextSink sink = [&text](const std::string& piece) { text += piece; };
    InductanceSolver solver(aggressor);
    ReportWriter writer(sink);
    ASSERT_TRUE(solver.Run(writer).ok());
    ReportResult(solver.result(), sink);
    EXPECT_EQ(text.find("Capacitance"), std::string::npos);
    const std::string line =
        "\nNo capacitance in aggressor mode: the line parameters need the whole inductance "
        "matrix;\n";
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_NE(text.find("fluxes for agressor 2:"), std::string::npos);
    EXPECT_TRUE(solver.result().capacitance.empty());
    EXPECT_FALSE(solver.result().lineParameters);

    const LineRun plain = Compute(wires(), {0.1, 0.1, 0.1}, 0.0, 1);
    EXPECT_EQ(plain.report.find("apacitance"), std::string::npos);
    EXPECT_TRUE(plain.solver.result().capacitance.empty());
    EXPECT_EQ(plain.report, pair.report.substr(0, block + 1)) << "eps only adds the block";
}

}  // namespace
}  // namespace quorl
