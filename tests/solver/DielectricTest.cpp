#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "bem/DielectricInterfaces.h"
#include "model/Problem.h"
#include "solver/InductanceSolver.h"
#include "solver/MeshWarnings.h"
#include "solver/RefinedSolve.h"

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

SolveResult Solve(const std::string& text, const SolverOptions& options = {}) {
    Problem problem;
    const ReadResult read = problem.readText(text, "<test>", [](const std::string&) {});
    EXPECT_EQ(read.status, ReadStatus::Ok) << read.message;
    InductanceSolver solver(problem, options);
    SolveResult result = solver.Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result;
}

/// K(k) / K(k'), k' = sqrt(1 - k^2): the capacitance of a conformal map's rectangle.
double EllipticRatio(double k) {
    return std::comp_ellint_1(k) / std::comp_ellint_1(std::sqrt(1.0 - k * k));
}

/// A coplanar waveguide of zero thickness by conformal mapping: strip |x| < a, slots
/// a < |x| < b, grounds b < |x| < c, on a substrate of relative permittivity eps and
/// thickness h below the conductors (the partial-capacitance filling factor of the
/// finite substrate; exact for an infinitely deep one). Its effective permittivity.
double CpwEffectivePermittivity(double a, double b, double c, double h, double eps) {
    const double k0 = a / b * std::sqrt((1.0 - b * b / (c * c)) / (1.0 - a * a / (c * c)));
    auto s = [h](double x) { return std::sinh(std::numbers::pi * x / (2.0 * h)); };
    const double sa = s(a), sb = s(b), sc = s(c);
    const double k1 =
        sa / sb * std::sqrt((1.0 - sb * sb / (sc * sc)) / (1.0 - sa * sa / (sc * sc)));
    return 1.0 + 0.5 * (eps - 1.0) * EllipticRatio(k1) / EllipticRatio(k0);
}

/// The CPW of the checks: a 10 um strip, 6 um slots and 40 um grounds, their bottom at y0
/// and their top at y1.
std::string Cpw(double y0, double y1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "box -51 -11 %g %g 0 100 3\nbox 11 51 %g %g 0 100 3\nbox -5 5 %g %g 1 50 3\n"
                  "lambda 0.09 0.09\n",
                  y0, y1, y0, y1, y0, y1);
    return text;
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

// On the refinement loop's graded meshes an interface that meets a conductor gives the
// electrostatic system a conductor mesh of its own (its conductor block integrated, the
// vacuum capacitance solved from it, after the inductances). The coax with its lower
// half filled (eps 5 below y = 0, the interface running from the wire to the shell on
// both sides): the field stays radial and the interface carries no charge, so
// C = (1 + 5) / 2 C0 on any mesh. C0 is that of the own mesh (close to the closed form,
// not the inductance system's block's value), and the inductance that of the same mesh
// without the dielectric.
TEST(Dielectric, OwnElectrostaticMeshMatchesTheHalfFilledCoax) {
    SolverOptions graded;
    graded.discretisation = ToleranceDiscretisation({});
    const SolveResult r = Solve(kCoax + "dbox -5 5 -5 0 5\n", graded);
    ASSERT_EQ(r.lineOutcome, LineOutcome::Computed);
    const double vacuum = 2 * std::numbers::pi * kEps0 / std::log(3.0);
    EXPECT_NEAR(r.capacitanceVacuum[1][1] / vacuum - 1.0, 0.0, 1e-5);
    EXPECT_NEAR(r.capacitance[1][1] / (3.0 * r.capacitanceVacuum[1][1]) - 1.0, 0.0, 1e-9);
    const SolveResult shared = Solve(kCoax + "eps 1\n", graded);
    EXPECT_NE(r.capacitanceVacuum[1][1], shared.capacitance[1][1]);
    EXPECT_EQ(r.inductance[1][1], shared.inductance[1][1]);
}

// A CPW's slot on its substrate: without the plan's refinement toward conductors the
// interface is meshed by its distance from the strip alone, so its intervals at the
// ground's edge are longer than at the strip's; with it the slot is meshed alike at both.
TEST(Dielectric, InterfacesCanBeCutTowardEveryConductor) {
    Problem problem;
    ASSERT_EQ(
        problem.readText(Cpw(0.0, 0.1) + "layer -20 0 11.45\n", "<test>", [](const std::string&) {})
            .status,
        ReadStatus::Ok);
    const DielectricLayout layout(problem);
    // The mean interval of the slot's piece (on y = 0 between the strip at 5 and the
    // ground at 11) that ends at x.
    auto pieceAt = [](const std::vector<BoundaryElement>& meshed, double x) {
        for (const BoundaryElement& e : meshed) {
            const bool inSlot = e.y1 == 0.0 && e.y2 == 0.0 && std::min(e.x1, e.x2) >= 5.0 &&
                                std::max(e.x1, e.x2) <= 11.0;
            if (inSlot && (std::fabs(e.x1 - x) < 1e-12 || std::fabs(e.x2 - x) < 1e-12))
                return e.length / e.ni;
        }
        return -1.0;
    };
    const std::vector<BoundaryElement> signalOnly = layout.Mesh(0.35, {});
    InterfaceMeshPlan plan;
    plan.refineTowardConductors = true;
    const std::vector<BoundaryElement> every = layout.Mesh(0.35, {}, plan);
    ASSERT_GT(pieceAt(signalOnly, 5.0), 0.0);
    EXPECT_GT(pieceAt(signalOnly, 11.0), pieceAt(signalOnly, 5.0));
    EXPECT_NEAR(pieceAt(every, 11.0), pieceAt(every, 5.0), 1e-12);
    EXPECT_LE(pieceAt(every, 11.0), pieceAt(signalOnly, 5.0));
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

// A CPW's effective permittivity against conformal mapping. Conductors straddling the
// substrate's face leave the vacuum field symmetric about it, so that on an infinitely deep
// substrate eps_eff is (eps + 1) / 2 exactly, whatever their thickness; on a finite
// substrate the mapping's filling factor holds to its own approximation; a thin film on
// top lies below (the field in the slots between the films is in vacuum).
TEST(Dielectric, CpwOnASubstrateMatchesConformalMapping) {
    constexpr double kEps = 11.45;
    struct Row {
        const char* name;
        double y0, y1, depth, tolerance;
    };
    const Row rows[] = {
        {"straddling the face of a deep substrate", -0.05, 0.05, 2000.0, 1e-4},
        {"straddling the face of 20 um", -0.05, 0.05, 20.0, 5e-3},
        // The slots between the films hold vacuum: 1.5 % below, and the mesh's 1.5 %.
        {"thin film on a deep substrate", 0.0, 0.1, 2000.0, 3.5e-2},
    };
    for (const Row& row : rows) {
        char layer[64];
        std::snprintf(layer, sizeof layer, "layer %g 0 11.45\n", -row.depth);
        const SolveResult r = Solve(Cpw(row.y0, row.y1) + layer);
        ASSERT_EQ(r.lineOutcome, LineOutcome::Computed) << row.name;
        const double expected = CpwEffectivePermittivity(5.0, 11.0, 51.0, row.depth, kEps);
        EXPECT_NEAR(r.effectivePermittivity[0] / expected - 1.0, 0.0, row.tolerance)
            << row.name << ": " << r.effectivePermittivity[0] << " against " << expected;
    }
    EXPECT_NEAR(CpwEffectivePermittivity(5.0, 11.0, 51.0, 1e5, kEps), 0.5 * (kEps + 1.0), 1e-9);
}

/// Hammerstad and Jensen's microstrip: strip width u and thickness t in units of the
/// substrate's height, relative permittivity eps; the strip's vacuum capacitance (fF/um)
/// and the effective permittivity, both with the thickness correction (0.2 % in eps_eff,
/// 0.03 % in the vacuum impedance for a zero thickness).
struct Hammerstad {
    double vacuum, effective;
};
Hammerstad HammerstadJensen(double u, double t, double eps) {
    const double pi = std::numbers::pi;
    auto z01 = [pi](double w) {  // the vacuum impedance over 60 ohm, times 2 pi / eta0
        const double f = 6.0 + (2.0 * pi - 6.0) * std::exp(-std::pow(30.666 / w, 0.7528));
        return std::log(f / w + std::sqrt(1.0 + 4.0 / (w * w)));
    };
    auto filled = [eps](double w) {
        const double a =
            1.0 +
            std::log((std::pow(w, 4) + std::pow(w / 52.0, 2)) / (std::pow(w, 4) + 0.432)) / 49.0 +
            std::log(1.0 + std::pow(w / 18.1, 3)) / 18.7;
        const double b = 0.564 * std::pow((eps - 0.9) / (eps + 3.0), 0.053);
        return 0.5 * (eps + 1.0) + 0.5 * (eps - 1.0) * std::pow(1.0 + 10.0 / w, -a * b);
    };
    const double coth = 1.0 / std::tanh(std::sqrt(6.517 * u));
    const double du1 = t / pi * std::log(1.0 + 4.0 * std::exp(1.0) / (t * coth * coth));
    const double dur = 0.5 * (1.0 + 1.0 / std::cosh(std::sqrt(eps - 1.0))) * du1;
    const double u1 = u + du1, ur = u + dur;
    const double effective = filled(ur) * std::pow(z01(u1) / z01(ur), 2);
    // Z = eta0 / (2 pi) z01; C0 = 1 / (c Z) = 2 pi eps0 / z01.
    return {2.0 * std::numbers::pi * kEps0 / z01(u1), effective};
}

// A thin strip on a substrate over a wide ground against Hammerstad and Jensen: within
// the formula's accuracy and the finite ground's effect.
TEST(Dielectric, MicrostripMatchesHammerstadJensen) {
    struct Row {
        double width, eps;
    };
    for (const Row row : {Row{2.0, 9.8}, Row{2.0, 4.0}}) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "box -20 20 -0.5 0 0 200 3\nbox %g %g 1 1.02 1 80 2\nlambda 0.09 0.09\n"
                      "layer 0 1 %g\n",
                      -0.5 * row.width, 0.5 * row.width, row.eps);
        const SolveResult r = Solve(text);
        ASSERT_EQ(r.lineOutcome, LineOutcome::Computed);
        const Hammerstad expected = HammerstadJensen(row.width, 0.02, row.eps);
        EXPECT_NEAR(r.capacitanceVacuum[1][1] / expected.vacuum - 1.0, 0.0, 5e-3)
            << "w " << row.width << ": " << r.capacitanceVacuum[1][1] << " " << expected.vacuum;
        EXPECT_NEAR(r.effectivePermittivity[0] / expected.effective - 1.0, 0.0, 5e-3)
            << "w " << row.width << ": " << r.effectivePermittivity[0] << " " << expected.effective;
    }
}

// For every kind of region, two strips over a ground: C symmetric and positive definite,
// its diagonal at least C0's, its off-diagonal entries negative, and L that of the run
// without regions, bit for bit.
TEST(Dielectric, CapacitanceIsPhysicalAndInductanceUnchanged) {
    const std::string strips =
        "box -20 20 -0.3 0 0 100 4\nbox -3 -1 0.3 0.5 1 30 4\nbox 1 3.5 0.3 0.5 2 30 4\n"
        "lambda 0.09 0.09\n";
    const SolveResult plain = Solve(strips);
    const char* regions[] = {
        "layer 0 0.3 11.45\n",
        "dbox -5 5 0 0.4 4\n",
        "dpoly 6 -4 0 4 0 0 2\n",
        "dcirc 0 0.4 1.5 3.9 64\n",
        "layer 0 0.3 4\nlayer 0.3 2 2\ndbox -2 2 0.3 0.8 9\n",
    };
    for (const char* region : regions) {
        const SolveResult r = Solve(strips + region);
        ASSERT_EQ(r.lineOutcome, LineOutcome::Computed) << region;
        const DenseMatrix& c = r.capacitance;
        EXPECT_NEAR(c[1][2] / c[2][1] - 1.0, 0.0, 5e-3) << region;
        EXPECT_LT(c[1][2], 0.0) << region;
        // Positive definite: a positive diagonal and determinant.
        EXPECT_GT(c[1][1], 0.0) << region;
        EXPECT_GT(c[1][1] * c[2][2] - c[1][2] * c[2][1], 0.0) << region;
        for (int i = 1; i <= 2; ++i) {
            EXPECT_GE(c[i][i], r.capacitanceVacuum[i][i]) << region;
            for (int j = 1; j <= 2; ++j) EXPECT_EQ(r.inductance[i][j], plain.inductance[i][j]);
        }
    }
}

// A conductor close above an interface, nearer than a third of its longest interval, is
// warned of (the capacitance is percents off there); one as far as its intervals is not.
// One that sits on the interface is warned of once for the cross-section: its corners'
// charge (the capacitance 1.6 % low).
TEST(Dielectric, InterfaceCloseToAConductorIsWarnedOf) {
    struct Row {
        const char* name;
        double y0;
        std::vector<long> warned;  // elements: the grounds' bottom faces 0 and 4, the strip's 8
        bool meets = false;
    };
    const Row rows[] = {
        {"0.05 um above: every bottom face", 0.05, {0, 4, 8}},
        {"0.1 um above: the grounds' bottom faces (intervals 0.4 um, the strip's 0.2)",
         0.1,
         {0, 4}},
        {"0.2 um above", 0.2, {}},
        {"on the substrate", 0.0, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SolveResult r = Solve(Cpw(row.y0, row.y0 + 0.1) + "layer -20 0 11.45\n");
        std::vector<long> warned;
        for (const std::string& warning : r.warnings) {
            long element = -1;
            double distance = 0.0;
            if (std::sscanf(warning.c_str(),
                            "Warning: boundary element  %ld  (conductor  %*d): a dielectric "
                            "interface passes %lf um",
                            &element, &distance) == 2) {
                warned.push_back(element);
                EXPECT_NEAR(distance, row.y0, 1e-9);
            }
        }
        EXPECT_EQ(warned, row.warned);
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), kMeetingWarning),
                  row.meets ? 1 : 0);
    }
}

// An infinitely wide layer is a slab truncated far away: a wider truncation moves C by
// less than 1e-5 of itself. (The slab's interfaces are halved from their ends into
// pieces, so that a power of two keeps the pieces near the conductors where they are and
// only the truncation changes.) A slab keeps both its faces however much longer than
// thick they are: over 10^6 times for the thin film at 8x and the substrate at 64x.
TEST(Dielectric, LayerTruncationIsBeyondTheField) {
    struct Row {
        std::string text;
        double scale;
    };
    const Row rows[] = {
        {Cpw(0.0, 0.1) + "layer -20 0 11.45\n", 8.0},
        {kMicrostrip + "layer 0 0.2 4\n", 8.0},
        {kMicrostrip + "layer 0 0.2 4\n", 64.0},
        {kMicrostrip + "layer 0 0.02 4\n", 8.0},
    };
    for (const Row& row : rows) {
        SolverOptions wide;
        wide.layerTruncationScale = row.scale;
        const SolveResult r = Solve(row.text), wider = Solve(row.text, wide);
        EXPECT_NEAR(wider.capacitance[1][1] / r.capacitance[1][1] - 1.0, 0.0, 1e-5)
            << row.scale << "x: " << row.text;
    }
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
