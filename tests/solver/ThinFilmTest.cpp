#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "solver/InductanceSolver.h"
#include "solver/RefinedSolve.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

// Kinetic-inductance films (nanometres thick, lambda far above the thickness) on the
// file's mesh: the film's two faces, a thickness apart, see each other through integrals
// whose intervals are tens to hundreds of times longer than that distance.

namespace quorl {
namespace {

constexpr double kMu0 = 2.0 * kPi * exact::kMu0Over2Pi;  // pH/um

/// A film of width w and thickness t whose bottom face is 0.2 um above a perfect plane
/// (the mirror) or above a niobium ground 0.2 um thick (lambda 0.09).
struct Film {
    double thickness, lambda, width;
    bool mirror;
};

constexpr double kGap = 0.2;

/// The film with nx intervals across its width and ny across its thickness.
Problem FilmProblem(const Film& film, int nx, int ny) {
    Problem problem;
    const double half = film.width / 2.0;
    if (film.mirror) {
        problem.symm = 1;
        test::AppendBox(problem.elements, -half, half, kGap, kGap + film.thickness, 1, nx, ny);
        problem.lambdas = {film.lambda, film.lambda};
    } else {
        const double ground = 2.5 * film.width + 2.0;
        test::AppendBox(problem.elements, -ground, ground, -0.2, 0.0, 0, 200, 6);
        test::AppendBox(problem.elements, -half, half, kGap, kGap + film.thickness, 1, nx, ny);
        problem.lambdas = {0.09, film.lambda};
    }
    problem.assemble();
    return problem;
}

/// The kinetic inductance of the film's current spread evenly over its cross-section:
/// no distribution of the same current has less (Cauchy-Schwarz).
double KineticLowerBound(const Film& film) {
    return kMu0 * film.lambda * film.lambda / (film.width * film.thickness);
}

double FileMeshInductance(const Film& film, int nx, int ny, bool highOrder = true) {
    SolverOptions options;
    options.discretisation.highOrder = highOrder;
    InductanceSolver solver(FilmProblem(film, nx, ny), options);
    const SolveResult result = solver.Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result.ok() ? result.L(1, 1) : NAN;
}

/// The converged value by another route: graded, adapted and extrapolated meshes (each
/// film's computed once for the tests that share it).
double ConvergedInductance(const Film& film) {
    static std::map<std::tuple<double, double, double, bool>, double> known;
    const auto key = std::make_tuple(film.thickness, film.lambda, film.width, film.mirror);
    if (const auto found = known.find(key); found != known.end()) return found->second;
    RunObserver silent;
    const SolveResult result = SolveToTolerance(FilmProblem(film, 10, 3), {}, 1e-4, silent);
    EXPECT_TRUE(result.ok()) << result.message;
    const double value = result.ok() ? result.L(1, 1) : NAN;
    known.emplace(key, value);
    return value;
}

TEST(ThinFilmTest, FileMeshesOfFilmsAreAsAccurateAsTheirIntervalsAcrossTheWidth) {
    // The error left is the discretisation's at the film's edges, first order in the
    // intervals across the width whatever the thickness and lambda (measured: 1.1 to 1.9 %
    // with 3 intervals, 0.46 to 0.95 % with 10, 0.24 to 0.55 % with 20, 0.04 to 0.22 % with
    // 50), and the same with 3 or 8 intervals across the thickness (the first film).
    const Film films[] = {
        {0.020, 0.4, 10.0, false},  // NbN over a niobium ground
        {0.005, 1.0, 1.0, false},   // a narrow granular-aluminium line, lambda 200 t
        {0.010, 2.0, 5.0, true},    // TiN over a perfect plane
        {0.050, 0.3, 40.0, true},   // a wide, thicker film: the geometric part dominates
    };
    struct Count {
        int across;
        double within;
    };
    const Count counts[] = {{3, 0.025}, {10, 0.01}, {50, 0.0025}};
    for (const Film& film : films) {
        const double converged = ConvergedInductance(film);
        EXPECT_GT(converged, KineticLowerBound(film));
        for (const Count& count : counts) {
            if (film.width / count.across > 10.0 * film.lambda) continue;
            for (const int ny : {3, 8}) {
                if (ny == 8 && &film != &films[0]) continue;
                SCOPED_TRACE(::testing::Message()
                             << "t " << film.thickness << " lambda " << film.lambda << " w "
                             << film.width << (film.mirror ? " over the mirror" : " over a ground")
                             << ", " << count.across << " x " << ny << " intervals");
                EXPECT_NEAR(FileMeshInductance(film, count.across, ny), converged,
                            count.within * converged);
            }
        }
    }
}

TEST(ThinFilmTest, TheConvergedFilmMeetsTheThinFilmLimit) {
    // lambda >= 10 t, so that the current is spread evenly over the thickness (the slab's
    // lambda coth(t / lambda) is lambda^2 / t within t^2 / (3 lambda^2)), and a gap small
    // against the width: the kinetic bound plus the geometric inductance of a strip of no
    // thickness over a plane (Hammerstad's fit to the conformal map, within 1 % for
    // w / h >= 1), at the film's middle. Measured: within 3e-5 and 2e-4.
    const Film films[] = {{0.010, 1.0, 5.0, true}, {0.020, 2.0, 10.0, true}};
    for (const Film& film : films) {
        SCOPED_TRACE(::testing::Message() << "t " << film.thickness << " w " << film.width);
        const double h = kGap + film.thickness / 2.0, ratio = film.width / h;
        const double geometric = kMu0 / (ratio + 1.393 + 0.667 * std::log(ratio + 1.444));
        const double limit = KineticLowerBound(film) + geometric;
        EXPECT_NEAR(ConvergedInductance(film), limit, 0.01 * limit);
    }
}

TEST(ThinFilmTest, ThePlainRuleLosesTheFilmThatTheNearIntegrationKeeps) {
    // The film of the table's first row on 25 by 3 intervals: intervals 20 times its
    // thickness. With every piece on eight points the faces' coupling is lost and L is
    // tens of percent off; the near integration brings it to the mesh's own level.
    const Film film{0.020, 0.4, 10.0, false};
    const double converged = ConvergedInductance(film);
    const double plain = FileMeshInductance(film, 25, 3, false);
    const double near = FileMeshInductance(film, 25, 3);
    EXPECT_GT(std::fabs(plain - converged), 0.1 * converged);
    EXPECT_NEAR(near, converged, 0.01 * converged);
}

TEST(ThinFilmTest, AFilmWithFewIntervalsAcrossItsWidthIsWarnedOf) {
    // The rule of the film's accuracy: below 10 intervals across, a percent or more.
    const Film film{0.020, 0.4, 10.0, false};
    auto filmWarnings = [&](int nx) {
        std::vector<std::string> found;
        InductanceSolver solver(FilmProblem(film, nx, 3));
        for (const std::string& warning : solver.Run().warnings) {
            if (warning.find("is a film") != std::string::npos) found.push_back(warning);
        }
        return found;
    };
    const std::vector<std::string> coarse = filmWarnings(5);
    ASSERT_EQ(coarse.size(), 1u);
    EXPECT_EQ(coarse[0],
              "Warning: conductor  1  is a film (lambda 0.4 above its thickness 0.02) with "
              "intervals up to 2 long across its width 10: its kinetic inductance may be a "
              "percent or more off; give it at least 10 intervals across or use tol;");
    EXPECT_TRUE(filmWarnings(10).empty());
    // The ground (lambda 0.09 below its thickness 0.2) is no film, however coarse.
    EXPECT_EQ(coarse[0].find("conductor  0"), std::string::npos);
}

}  // namespace
}  // namespace quorl
