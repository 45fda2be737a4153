#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "run/ExitStatus.h"
#include "solver/CapacitanceSolver.h"
#include "solver/LineParameters.h"
#include "solver/RefinedSolve.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

// The refinement loop: the extrapolation of one value, the closed-form cases solved to a
// tolerance (true error within the estimate), the loop stopped by its cap, and the report.

namespace quorl {
namespace {

TEST(RefinedSolveTest, ExtrapolationUsesTheObservedOrderOrFallsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
        double expectedOrder;
        double value, error, order;                   // order NaN: not clear
        std::vector<int> refinements = {1, 2, 4, 8};  // the first values.size() of them
    };
    // Values 1 + c h^p with h halving (unless the case gives its refinements): the
    // extrapolation is exact and the estimate is the finest mesh's error.
    const Case cases[] = {
        // h = 1, 1/2, 1/3: 1 + h^2 gives order 2 from the steps of 2 and 1.5.
        {"refinements 1, 2, 3: the finest mesh's error",
         {2.0, 1.25, 1.0 + 1.0 / 9.0},
         2.0,
         1.0,
         1.0 / 9.0,
         2.0,
         {1, 2, 3}},
        {"refinements 2, 3, 4: order 1",
         {1.5, 1.0 + 1.0 / 3.0, 1.25},
         1.0,
         1.0,
         0.25,
         1.0,
         {2, 3, 4}},
        {"first order", {1.4, 1.2, 1.1}, 1.0, 1.0, 0.1, 1.0},
        {"decreasing values", {0.2, 0.6, 0.8}, 1.0, 1.0, 0.2, 1.0},
        {"third order, four meshes: the last three count",
         {9.0, 1.8, 1.1, 1.0125},
         3.0,
         1.0,
         0.0125,
         3.0},
        // 1 + h^2 + 0.1 h^3 from h = 1: both triples give an order near 2; the two
        // extrapolations 1.00244 and 1.00033 agree far better than the correction 0.0155
        // says, and three times their difference covers the true error 0.00033.
        {"two extrapolations: three times their difference",
         {2.1, 1.2625, 1.0640625, 1.0158203125},
         2.0,
         1.000325097529259,
         3.0 * (1.002444987775061 - 1.000325097529259),
         2.0403174551874925},
        // One triple: the correction, but at least half the last difference.
        {"order 2.8 where 2 is expected: clear (corner terms fall faster)",
         {2.0, 1.0 + std::pow(2.0, -2.8), 1.0 + std::pow(2.0, -5.6)},
         2.0,
         1.0,
         0.5 * (std::pow(2.0, -2.8) - std::pow(2.0, -5.6)),
         2.8},
        {"order 2 from three meshes: the correction is a third of the last difference",
         {2.0, 1.25, 1.0625},
         2.0,
         1.0,
         0.5 * 0.1875,
         2.0},
        // Falling by up to 1.5 orders faster than the band allows, without turning: the
        // finest value, with the difference before over factor^(1 + 1) as its error.
        {"order 3 where 1 is expected: the finest value",
         {9.0, 1.8, 1.1, 1.0125},
         1.0,
         1.0125,
         0.7 / 4.0,
         nan},
        // Order 1.1 then order 2 (a coarse mesh that had not yet resolved the currents):
        // the last triple counts as one triple, its error at least half the last change.
        {"slower than the band, then clear: one triple",
         {1.1775, 1.0675, 1.0175, 1.005},
         2.0,
         1.005 - 0.0125 / 3.0,
         0.5 * 0.0125,
         2.0},
        // Order 2.6 on refinements 3, 4, 5, then 4.3 on 4, 5, 6 (the shape of a coplanar
        // waveguide's sequence that stayed 2.5 times its last difference above its limit):
        // a fast triple after a clear one is noise; without a clear order the larger of
        // the last two differences, times 1 / (step - 1).
        {"a fast last triple after a clear one: the larger of the last two differences",
         {10.0, 8.0, 7.21, 6.9372},
         2.0,
         6.9372,
         4.0 * 0.79,
         nan,
         {3, 4, 5, 6}},
        {"a clear last triple after an unclear one: the larger of the last two differences",
         {1.5, 1.2, 1.4, 1.45},
         2.0,
         1.45,
         0.2,
         nan},
        {"oscillating: the larger difference", {1.0, 1.2, 1.1}, 1.0, 1.1, 0.2, nan},
        {"turning: the difference before the small last one",
         {1.0, 1.3, 1.31},
         1.0,
         1.31,
         0.3,
         nan},
        {"too slow (order 0.15): the larger difference", {1.0, 1.1, 1.19}, 1.0, 1.19, 0.1, nan},
        {"two meshes: their difference", {1.2, 1.1}, 1.0, 1.1, 0.1, nan},
        {"one mesh: no estimate", {1.1}, 1.0, 1.1, inf, nan},
        {"converged exactly", {0.5, 0.5, 0.5}, 1.0, 0.5, 0.0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefinementPlan plan;
        plan.expectedOrder = c.expectedOrder;
        const std::vector<int> refinements(
            c.refinements.begin(),
            c.refinements.begin() + static_cast<std::ptrdiff_t>(c.values.size()));
        const Extrapolation e = Extrapolate(c.values, refinements, plan);
        EXPECT_NEAR(e.value, c.value, 1e-12);
        if (std::isinf(c.error)) {
            EXPECT_TRUE(std::isinf(e.error));
        } else {
            EXPECT_NEAR(e.error, c.error, 1e-12);
        }
        if (std::isnan(c.order)) {
            EXPECT_TRUE(std::isnan(e.order)) << e.order;
        } else {
            EXPECT_NEAR(e.order, c.order, 1e-9);
        }
    }
}

// Without a clear order the estimate is the larger of the last two differences, each
// grown by what a first-order tail after it adds up to where its step is below 2: it
// covers a sequence of order 1.2 (below the band) on steps of 1.5 and 4/3.
TEST(RefinedSolveTest, UnclearOrderOnShortStepsStillCoversTheError) {
    for (const std::vector<int>& refinements :
         {std::vector<int>{2, 3, 4}, std::vector<int>{4, 5, 6}, std::vector<int>{5, 6, 8}}) {
        std::vector<double> values;
        for (const int r : refinements) values.push_back(1.0 + std::pow(1.0 / r, 1.2));
        const Extrapolation e = Extrapolate(values, refinements, RefinementPlan{});
        EXPECT_TRUE(std::isnan(e.order)) << refinements[0];
        EXPECT_EQ(e.value, values.back()) << refinements[0];
        EXPECT_GE(e.error, values.back() - 1.0) << refinements[0];
    }
}

// The capacitance of a coplanar waveguide on silicon (10 um strip, 6 um slots, 0.1 um
// films on 20 um of eps 11.45) on adapted meshes graded u^1.5, refined 1 to 16 times:
// orders 1.5 and 1.4 from the last two triples, whose extrapolations agree within 3e-6,
// while the sequence is not yet asymptotic (its order still rises toward 1.8). Its limit,
// 0.1576094 within 2e-6, comes from another sequence (conductors and interfaces graded u^5
// toward the corners, every interval split in 8, 16 and 32, extrapolated); the estimate
// must cover the distance to it.
TEST(RefinedSolveTest, AnOrderBelowTheExpectedOneStillCoversTheError) {
    const std::vector<double> values{0.158617870326, 0.158307846708, 0.158042494168,
                                     0.157902375629, 0.157821146917, 0.157769948609,
                                     0.15771143035,  0.157661803429, 0.157640881548};
    const Extrapolation e = Extrapolate(values, RefinementPlan{});
    ASSERT_FALSE(std::isnan(e.order));
    EXPECT_LT(e.order, RefinementPlan{}.expectedOrder);
    EXPECT_GE(e.error, std::fabs(e.value - 0.1576094) + 2e-6);
}

TEST(RefinedSolveTest, TheFinalSequenceStepsByOneUpToSixThenByOneAndAHalfAndFourThirds) {
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32};
    EXPECT_EQ(SequenceRefinements(expected.size()), expected);
    for (std::size_t m = 0; m + 1 < expected.size(); ++m) {
        EXPECT_EQ(NextRefinement(expected[m]), expected[m + 1]);
    }
}

TEST(RefinedSolveTest, ClosedFormCasesAreWithinTheirEstimate) {
    // mu0 as the solver's non-dimensional table uses it: pi (ten decimals) times 0.4.
    const double mu0 = 3.1415926536 * 0.4;
    struct Case {
        const char* name;
        Problem problem;
        double exact;
        double tolerance;
    };
    Problem aggressor = test::CoaxProblem(0.09, 16);
    aggressor.aggressorMode = true;
    aggressor.aggressor = 1;
    const Case cases[] = {
        {"coax, lambda 0.09", test::CoaxProblem(0.09, 16), exact::Coax(1, 3, 4, 0.09), 1e-5},
        {"coax, lambda 1", test::CoaxProblem(1.0, 16), exact::Coax(1, 3, 4, 1.0), 1e-5},
        {"coax in aggressor mode", aggressor, exact::Coax(1, 3, 4, 0.09) / mu0, 1e-5},
        {"wire over the mirror, lambda 0.2", test::MirrorWireProblem(0.2, 16),
         exact::MirrorWire(1, 2, 0.2), 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.problem.elements.empty()) << "not assembled";
        RunObserver silent;
        const SolveResult r = SolveToTolerance(c.problem, {}, c.tolerance, silent);
        ASSERT_TRUE(r.ok()) << r.message;
        ASSERT_TRUE(r.refinement);
        const RefinementSummary& s = *r.refinement;
        EXPECT_TRUE(s.toleranceReached());
        EXPECT_GE(s.meshes, 3);
        const double value = r.aggressorMode ? r.aggressorInductance[0] : r.L(1, 1);
        const double error = r.aggressorMode ? s.aggressorInductanceError[0] : s.Error(1, 1);
        EXPECT_LE(std::fabs(value - c.exact), error) << "value " << value << " exact " << c.exact;
        EXPECT_LE(error, c.tolerance * std::fabs(value));
        if (r.aggressorMode) {
            EXPECT_EQ(r.aggressorFlux[0], 0.0);
            EXPECT_EQ(s.tableError, error);
        }
    }
}

TEST(RefinedSolveTest, AdaptedMeshesWithCornersAreWithinTheirEstimate) {
    // The microstrip's reference comes from another mesh family (uniform refinements of
    // a more strongly graded mesh), so the adapted meshes cannot share its error.
    // A looser tolerance stops on a smaller mesh: the adapting ends once its meshes
    // agree within the tolerance, not only once their changes fall as they should.
    const Problem microstrip = test::MicrostripProblem();
    std::int64_t looserSize = 0;
    for (const double tolerance : {1e-3, 1e-4, 1e-5}) {
        SCOPED_TRACE(tolerance);
        RunObserver silent;
        const SolveResult r = SolveToTolerance(microstrip, {}, tolerance, silent);
        ASSERT_TRUE(r.ok()) << r.message;
        const RefinementSummary& s = *r.refinement;
        EXPECT_TRUE(s.toleranceReached());
        EXPECT_LE(std::fabs(r.L(1, 1) - test::kMicrostripReference), s.Error(1, 1));
        EXPECT_LE(s.Error(1, 1), tolerance * r.L(1, 1));
        EXPECT_LT(looserSize, r.systemSize);
        looserSize = r.systemSize;
    }
}

TEST(RefinedSolveTest, EveryEntryOfTheBusIsWithinItsEstimate) {
    // On this start mesh the far couplings' sequences settle while the ground plane's
    // return current still moves them all alike (by 2.5 times the estimate of their own
    // sequences at 1e-3). The reference: `--tol 1e-6` from start meshes of 0.2, 0.3 and
    // 0.45 times the distance, which agree within 6e-9.
    const double self[] = {0.2749545484, 0.2747326672, 0.2747326672, 0.2749545484};
    const double coupling[] = {0.0, 0.0155756034, 0.0038191049, 0.0016931758};
    auto reference = [&](int i, int j) {
        if (i == j) return self[i - 1];
        // The bus is symmetric: the coupling of strips 2 and 3 is its own.
        if ((i == 2 && j == 3) || (i == 3 && j == 2)) return 0.0155395274;
        return coupling[std::abs(i - j)];
    };
    RefinementPlan plan;
    plan.start.spacingOverDistance = 0.38;
    RunObserver silent;
    const SolveResult r =
        SolveToTolerance(test::ReadExample("bus.quorlin"), {}, 1e-3, silent, plan);
    ASSERT_TRUE(r.ok()) << r.message;
    const RefinementSummary& s = *r.refinement;
    EXPECT_TRUE(s.toleranceReached());
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            EXPECT_LE(std::fabs(r.L(i, j) - reference(i, j)), s.Error(i, j)) << i << ", " << j;
        }
    }
}

TEST(RefinedSolveTest, ShippedMicrostripAtALooseToleranceEndsOnItsThirdMesh) {
    // The third mesh of this run gives the strip a block of London rows whose factors,
    // pivoted by columns, grow by twenty orders of magnitude (pivoted by rows they stay
    // small); the wrong values then drove the loop to the cap. Its reference is the
    // guide's (two mesh families at 1e-5 and uniform refinements extrapolated).
    constexpr double kReference = 0.09647472;
    RefinementPlan plan;
    plan.maxUnknowns = 6000;
    RunObserver silent;
    const SolveResult r =
        SolveToTolerance(test::ReadExample("microstrip.quorlin"), {}, 1e-3, silent, plan);
    ASSERT_TRUE(r.ok()) << r.message;
    const RefinementSummary& s = *r.refinement;
    EXPECT_TRUE(s.toleranceReached());
    EXPECT_EQ(s.meshes, 3);
    EXPECT_LE(std::fabs(r.L(1, 1) - kReference), s.Error(1, 1));
}

TEST(RefinedSolveTest, CapacitanceIsExtrapolatedAndHeldToTheTolerance) {
    // The coax filled with eps 2: C = 2 pi eps0 eps / ln(b / a) between the wire and the
    // shell's inner surface.
    Problem coax = test::CoaxProblem(0.09, 16);
    coax.eps = 2.0;
    const double exact = 2.0 * std::numbers::pi * kVacuumPermittivity * 2.0 / std::log(3.0);
    const double tolerance = 1e-5;
    RunObserver silent;
    const SolveResult r = SolveToTolerance(coax, {}, tolerance, silent);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(r.lineOutcome, LineOutcome::Computed);
    const RefinementSummary& s = *r.refinement;
    EXPECT_TRUE(s.toleranceReached());
    ASSERT_EQ(s.capacitanceError.rows(), 1);
    const double error = s.capacitanceError[1][1];
    EXPECT_LE(std::fabs(r.capacitance[1][1] - exact), error) << r.capacitance[1][1];
    EXPECT_LE(error, tolerance * r.capacitance[1][1]);
    // The line parameters are those of the extrapolated matrices.
    ASSERT_TRUE(r.lineParameters);
    const std::optional<LineParameters> line = ComputeLineParameters(r.inductance, r.capacitance);
    ASSERT_TRUE(line);
    EXPECT_EQ(r.lineParameters->impedance[1][1], line->impedance[1][1]);

    std::string report;
    ReportResult(r, [&report](const std::string& text) { report += text; });
    EXPECT_NE(report.find("\nEstimated error of the capacitance [femtofarads/micrometer]:\n\n"),
              std::string::npos)
        << report;
}

// A strip on a dielectric layer (its corners on the interface): the adapted mesh follows
// the inductances and the capacitance converges on a mesh of its own, refined with the
// final sequence. The reference, 0.772075 within 2e-6, is from that mesh refined 8, 16
// and 32 times and extrapolated; the inductance system's mesh, whose u^1.5 grading mixes
// an order below 1 into the capacitance, gives 0.772012 +- 6.5e-5 at the same tolerance.
TEST(RefinedSolveTest, CapacitanceOfALineOnALayerIsWithinItsEstimate) {
    Problem problem;
    ASSERT_EQ(problem
                  .readText("box -20 20 -0.3 0 0 200 6\nbox -2 2 0.2 0.4 1 60 8\n"
                            "lambda 0.09 0.09\nlayer 0 0.2 4\n",
                            "<test>", [](const std::string&) {})
                  .status,
              ReadStatus::Ok);
    class Sizes : public RunObserver {
    public:
        void Refined(const RefinementStatus& status) override {
            sizes.push_back(status.systemSize);
        }
        std::vector<std::int64_t> sizes;
    } observer;
    const double tolerance = 1e-4;
    const SolveResult r = SolveToTolerance(problem, {}, tolerance, observer);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(r.lineOutcome, LineOutcome::Computed);
    const RefinementSummary& s = *r.refinement;
    EXPECT_TRUE(s.toleranceReached());
    ASSERT_EQ(s.capacitanceError.rows(), 1);
    EXPECT_LE(std::fabs(r.capacitance[1][1] - 0.772075) + 2e-6, s.capacitanceError[1][1]);
    EXPECT_LE(s.capacitanceError[1][1], tolerance * r.capacitance[1][1]);
    // The adapting follows the inductances alone: it stops where they settle.
    EXPECT_LT(r.systemSize, 6000);
    // Once the inductances were within the tolerance the electrostatic system went on
    // alone: the last meshes solved it (larger than the inductance system here), and the
    // inductance (the shipped microstrip's conductors, whose reference the guide gives)
    // kept its own meshes' estimate.
    ASSERT_FALSE(observer.sizes.empty());
    EXPECT_GT(observer.sizes.back(), r.systemSize);
    EXPECT_LE(std::fabs(r.L(1, 1) - 0.09647472), s.Error(1, 1));
    EXPECT_LE(s.Error(1, 1), tolerance * r.L(1, 1));
}

TEST(RefinedSolveTest, CapStopsTheLoopWithTheBestResult) {
    // Two conductors: the strips of a pair over a ground, to check every entry is estimated.
    Problem problem;
    problem.elements = {test::CircleOnAxis(1, 2, 1, true, 12),
                        test::CircleOnAxis(2, 2, 1, true, 12)};
    problem.elements[1].x1 = 3.0;
    problem.lambdas = {0.2, 0.2, 0.2};
    problem.symm = 1;
    ASSERT_TRUE(problem.assemble());
    RefinementPlan plan;
    // Uniform refinements of the file's coarsened mesh: circles of 8, 16, 24, 32, 40, 48
    // intervals, 34, 66, 98, 130, 162, 194 unknowns, then 258.
    plan.adaptive = false;
    plan.maxUnknowns = 200;
    std::string report;
    const TextSink sink = [&report](const std::string& text) { report += text; };
    ReportWriter writer(sink);
    const SolveResult r = SolveToTolerance(problem, {}, 1e-9, writer, plan);
    ReportResult(r, sink);
    ASSERT_TRUE(r.ok()) << r.message;
    const RefinementSummary& s = *r.refinement;
    EXPECT_FALSE(s.toleranceReached());
    EXPECT_EQ(s.stop, RefinementSummary::Stop::UnknownCap);
    EXPECT_EQ(s.meshes, 6);
    EXPECT_EQ(r.systemSize, 194);
    ASSERT_EQ(s.estimatedError.rows(), 2);
    ASSERT_EQ(s.estimatedError.columns(), 2);
    for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 2; ++j) EXPECT_GT(s.Error(i, j), 0.0);
    }
    EXPECT_NEAR(r.L(1, 2), r.L(2, 1), s.Error(1, 2) + s.Error(2, 1));

    // The listings once, the progress of every mesh, then the extrapolated matrix and
    // the estimate.
    auto count = [&report](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = report.find(text); at != std::string::npos;
             at = report.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Cond[1]:"), 1u);
    EXPECT_EQ(count("LU decomposition .....Done;\n"), 6u);
    EXPECT_NE(report.find("Linear system size is  34\n"), std::string::npos);
    EXPECT_NE(report.find("Linear system size is  194\nMemory allocation"), std::string::npos);
    const std::string matrix = "\n\nInductance matrix [picohenries/micrometer]:\n\n";
    const std::size_t at = report.find(matrix);
    ASSERT_NE(at, std::string::npos);
    std::string expected = matrix;
    char line[128];
    for (int i = 1; i <= 2; ++i) {
        std::snprintf(line, sizeof line, "%.9g  %.9g  \n", r.L(i, 1), r.L(i, 2));
        expected += line;
    }
    expected += "\nEstimated error [picohenries/micrometer]:\n\n";
    for (int i = 1; i <= 2; ++i) {
        std::snprintf(line, sizeof line, "%.2g  %.2g  \n", s.Error(i, 1), s.Error(i, 2));
        expected += line;
    }
    expected += "\nMesh refinement: 6 meshes, the finest with linear system size  194\n";
    expected += "Tolerance  1e-09  not reached: the next mesh would exceed 200 unknowns;\n";
    EXPECT_EQ(report.substr(at), expected);

    // The JSON carries the estimate; not reached, exit status 3.
    RunRecord record;
    record.solve = r;
    record.exitStatus = ExitStatusOf(r);
    const std::string json = ResultJson(record);
    EXPECT_NE(json.find("\"estimated_error_pH_per_um\": [\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"tolerance_reached\": false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit_status\": 3"), std::string::npos) << json;
}

}  // namespace
}  // namespace quorl
