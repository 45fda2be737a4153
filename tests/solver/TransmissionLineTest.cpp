#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "solver/InductanceSolver.h"

// Capacitance and line parameters of whole runs against closed forms, and the
// L C = mu0 eps0 eps identity of a homogeneous dielectric.

namespace quorl {
namespace {

using std::numbers::pi;

/// eps0 in fF/um and mu0 in pH/um.
constexpr double kEps0 = 8.8541878128e-3;
constexpr double kMu0 = 0.4 * pi;

BoundaryElement Circle(int conductor, int ni, double xc, double yc, double r, bool anticlockwise) {
    BoundaryElement e;
    e.kind = quorl::Circle;
    e.conductor = conductor;
    e.ni = ni;
    e.x1 = xc, e.y1 = yc, e.radius = r, e.anticlockwise = anticlockwise;
    return e;
}

/// A run of the problem made of `elements`; the report is kept in `report`.
struct LineRun {
    InductanceSolver solver;
    std::string report;
    bool ok = false;
};

LineRun Compute(std::vector<BoundaryElement> elements, std::vector<double> lambdas, double eps,
            int symm = 0) {
    Problem problem;
    problem.elements = std::move(elements);
    problem.lambdas = std::move(lambdas);
    problem.symm = symm;
    problem.eps = eps;
    EXPECT_TRUE(problem.assemble());
    test::ChannelCapture capture;
    LineRun run{InductanceSolver(problem), "", false};
    run.ok = run.solver.Run();
    run.report = capture.text();
    EXPECT_TRUE(run.ok) << run.report;
    return run;
}

/// Loop inductance of a coax, pH/um: round wire of radius a inside a shell of inner
/// radius b and outer radius c, all with penetration depth l (London solution).
double ExactCoaxInductance(double a, double b, double c, double l) {
    using std::cyl_bessel_i, std::cyl_bessel_k;
    const double wire = (l / a) * cyl_bessel_i(0.0, a / l) / cyl_bessel_i(1.0, a / l);
    const double shell = (l / b) *
                         (cyl_bessel_i(0.0, b / l) * cyl_bessel_k(1.0, c / l) +
                          cyl_bessel_k(0.0, b / l) * cyl_bessel_i(1.0, c / l)) /
                         (cyl_bessel_i(1.0, c / l) * cyl_bessel_k(1.0, b / l) -
                          cyl_bessel_i(1.0, b / l) * cyl_bessel_k(1.0, c / l));
    return kMu0 / (2 * pi) * (std::log(b / a) + wire + shell);
}

std::vector<BoundaryElement> Coax(double a, double b, double c, int n) {
    return {Circle(1, n, 0, 0, a, true), Circle(0, 2 * n, 0, 0, b, false),
            Circle(0, 2 * n, 0, 0, c, true)};
}

TEST(TransmissionLineTest, Calibrate) {
    const double a = 1, b = 3, c = 4, eps = 3.9;
    const double exactC = 2 * pi * kEps0 * eps / std::log(b / a);
    for (int n : {30, 60, 120}) {
        for (double l : {0.09, 0.5}) {
            LineRun r = Compute(Coax(a, b, c, n), {l, l}, eps);
            const double cc = r.solver.capacitance[1][1];
            const double L = ExactCoaxInductance(a, b, c, l);
            std::printf("coax n %d l %g: C rel %.3e  Z0 rel %.3e delay rel %.3e  t=%.3f/%.3f\n", n, l,
                        cc / exactC - 1,
                        r.solver.lineParameters->impedance[1][1] / std::sqrt(1000 * L / exactC) - 1,
                        r.solver.lineParameters->modes[0].delay / (std::sqrt(L * exactC * 1e-15) * 1e9) - 1,
                        r.solver.phaseTimes().lines, r.solver.phaseTimes().fill + r.solver.phaseTimes().factorise);
        }
    }
    for (int n : {40, 80, 160}) {
        for (double l : {1e-2, 1e-3, 1e-4, 1e-5}) {
            LineRun r = Compute(Coax(a, b, c, n), {l, l}, eps);
            std::printf("coax small n %d l %g: L rel %.3e LC-1 %.3e\n", n, l,
                        r.solver.inductance[1][1] / ExactCoaxInductance(a, b, c, l) - 1,
                        r.solver.inductance[1][1] * r.solver.capacitance[1][1] / (kMu0 * kEps0 * eps) - 1);
        }
    }
    // wire over mirror
    for (int n : {40, 80, 160}) {
        const double a = 0.5, h = 1.5;
        LineRun r = Compute({Circle(1, n, 0, h, a, true)}, {0.09, 0.09}, eps, 1);
        std::printf("mirror n %d: rel %.3e\n", n,
                    r.solver.capacitance[1][1] / (2 * pi * kEps0 * eps / std::acosh(h / a)) - 1);
    }
    // LC identity
    for (int n : {40, 80, 160}) {
        for (double l : {1e-3, 1e-4, 1e-5}) {
            LineRun r = Compute({Circle(1, n, -1.2, 0, 0.5, true), Circle(2, n, 1.0, 0.3, 0.7, true),
                             Circle(0, 3 * n, 0, 0, 3, false), Circle(0, 3 * n, 0, 0, 4, true)},
                            {l, l, l}, eps);
            double worst = 0;
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) {
                    double s = 0;
                    for (int k = 1; k <= 2; ++k) s += r.solver.inductance[i][k] * r.solver.capacitance[k][j];
                    worst = std::max(worst, std::fabs(s / (kMu0 * kEps0 * eps) - (i == j)));
                }
            std::printf("LC n %d l %g: worst %.3e  C11 %.8g C12 %.8g L11 %.8g L12 %.8g\n", n, l, worst,
                        r.solver.capacitance[1][1], r.solver.capacitance[1][2], r.solver.inductance[1][1], r.solver.inductance[1][2]);
        }
    }
}

}  // namespace
}  // namespace quorl
