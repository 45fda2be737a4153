#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestSupport.h"
#include "run/Compute.h"
#include "solver/FileMeshEstimate.h"
#include "solver/MeshWarnings.h"
#include "support/ExactLondonSolutions.h"

// The estimated error of a default run against true errors (closed forms and converged
// tolerance runs), its rules on made-up meshes, its stop, and the warning of a gap that
// the file's mesh does not resolve.

namespace quorl {
namespace {

using test::ReadExample;
using test::ReadInput;

SolveResult DefaultRun(const Problem& problem, RunSettings settings = {}) {
    RunObserver silent;
    return *Compute(problem, settings, silent).solve;
}

/// The estimate covers the true error and stays within 20 times it. An error below the
/// estimate's floor counts as the floor: no estimate can resolve it.
void ExpectCovers(double estimate, double value, double truth, const std::string& what) {
    const double error = std::max(std::fabs(value - truth), kFileMeshFloor * std::fabs(value));
    EXPECT_GE(estimate, std::fabs(value - truth)) << what;
    EXPECT_LE(estimate, 20.0 * error) << what;
}

TEST(FileMeshEstimateTest, CoversTheExactLondonSolutions) {
    // The coax's basis holds its solution exactly: its error is the kernels' floor, and
    // so is its estimate; the wire over the mirror plane converges as its meshes do.
    for (const int scale : {1, 2}) {
        for (const double lambda : {0.09, 0.5}) {
            const std::string l = std::to_string(lambda);
            const std::string text = "pt o 0 0\nelp c 1 o 1 anticlock " +
                                     std::to_string(30 * scale) + "\nelp c 0 o 3 clock " +
                                     std::to_string(60 * scale) + "\nelp c 0 o 4 anticlock " +
                                     std::to_string(80 * scale) + "\nlambda " + l + " " + l + "\n";
            const SolveResult r = DefaultRun(ReadInput(text).problem);
            ASSERT_TRUE(r.ok() && r.meshEstimate) << r.message;
            ExpectCovers(r.meshEstimate->inductanceError[1][1], r.L(1, 1),
                         exact::Coax(1, 3, 4, lambda), "coax " + text);
        }
    }
    for (const int intervals : {40, 160}) {
        for (const double h : {1.5, 0.6}) {
            const std::string text = "symm\nel c 1 " + std::to_string(intervals) + " 0 " +
                                     std::to_string(h) + " 0.5 0\nlambda 0.09 0.09\n";
            const SolveResult r = DefaultRun(ReadInput(text).problem);
            ASSERT_TRUE(r.ok() && r.meshEstimate) << r.message;
            ExpectCovers(r.meshEstimate->inductanceError[1][1], r.L(1, 1),
                         exact::MirrorWire(0.5, h, 0.09), "mirror wire " + text);
        }
    }
}

TEST(FileMeshEstimateTest, CoversShippedExamplesAgainstToleranceRuns) {
    // The microstrip's values fall monotonically with the mesh; the coplanar waveguide's
    // turn (its 100 um grounds at 5.5 lambdas an interval), where the error is twice the
    // larger difference. References at tol 1e-4, whose own estimate is counted.
    for (const char* name : {"microstrip.quorlin", "coplanar-waveguide.quorlin"}) {
        const Problem problem = ReadExample(name);
        const SolveResult r = DefaultRun(problem);
        RunSettings strict;
        strict.tolerance = 1e-4;
        const SolveResult reference = DefaultRun(problem, strict);
        ASSERT_TRUE(r.ok() && r.meshEstimate && reference.ok()) << name;
        const double estimate = r.meshEstimate->inductanceError[1][1];
        const double referenceError = reference.refinement->Error(1, 1);
        const double error = std::fabs(r.L(1, 1) - reference.L(1, 1));
        EXPECT_GE(estimate, error + referenceError) << name;
        EXPECT_LE(estimate, 20.0 * std::max(error - referenceError, 0.0)) << name;
        // Above a thousandth of the self inductance: the warning says so.
        ASSERT_EQ(r.meshEstimate->warnings.size(), 1u) << name;
        EXPECT_EQ(r.meshEstimate->warnings[0].rfind(
                      "Warning: the estimated error of the file's mesh is ", 0),
                  0u);
        EXPECT_NE(r.meshEstimate->warnings[0].find("in L[1][1], above 0.001: give the elements "
                                                   "more intervals (their interval counts or a "
                                                   "smaller ah) or use tol;"),
                  std::string::npos)
            << r.meshEstimate->warnings[0];
    }
}

/// A normal-mode result of two conductors with the matrix [[a, m], [m, b]].
SolveResult Matrix(double a, double m, double b) {
    SolveResult r;
    r.status = SolveResult::Status::Ok;
    r.conductorCount = 2;
    r.inductance = DenseMatrix(1, 2, 1, 2);
    r.inductance[1][1] = a;
    r.inductance[1][2] = r.inductance[2][1] = m;
    r.inductance[2][2] = b;
    return r;
}

TEST(FileMeshEstimateTest, RulesOfTheDifferences) {
    struct Case {
        const char* name;
        SolveResult fine, half, quarter;
        double l11, l12;  // the expected estimates
    };
    const Case cases[] = {
        {"monotone: 1.5 times the last difference; the coupling's own", Matrix(1.0, 0.1, 1.0),
         Matrix(0.99, 0.09, 0.99), Matrix(0.97, 0.07, 0.97), 0.015, 0.015},
        {"turning: 3 times the larger difference; the coupling at its value times the selfs' "
         "relative differences",
         Matrix(1.0, 0.1, 1.0), Matrix(0.999, 0.1, 0.999), Matrix(1.003, 0.1, 1.003), 0.012, 4e-4},
        {"a coupling whose own differences are small: its value times the selfs' relative "
         "differences",
         Matrix(2.0, 0.1, 1.0), Matrix(1.96, 0.1, 0.99), Matrix(1.9, 0.1, 0.98), 0.06,
         0.1 * std::sqrt(0.02 * 0.01)},
        {"no quarter mesh: as monotone", Matrix(1.0, 0.1, 1.0), Matrix(0.99, 0.1, 0.99),
         SolveResult(), 0.015, 0.001},
        {"equal meshes: the floor", Matrix(1.0, 0.1, 1.0), Matrix(1.0, 0.1, 1.0),
         Matrix(1.0, 0.1, 1.0), kFileMeshFloor, 0.1 * kFileMeshFloor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshEstimate e = CompareMeshes(c.fine, c.half, c.quarter);
        EXPECT_NEAR(e.inductanceError[1][1], c.l11, 1e-9 + 1e-9 * c.l11);
        EXPECT_NEAR(e.inductanceError[1][2], c.l12, 1e-12 + 1e-9 * c.l12);
        EXPECT_EQ(e.inductanceError[2][1], e.inductanceError[1][2]);
        EXPECT_EQ(e.warnings.empty(), e.relative <= kFileMeshWarningLevel);
    }
}

TEST(FileMeshEstimateTest, AggressorModeEstimatesTheTableInItsUnits) {
    SolveResult fine, half, quarter;
    for (SolveResult* r : {&fine, &half, &quarter}) {
        r->status = SolveResult::Status::Ok;
        r->aggressorMode = true;
        r->aggressor = 2;
        r->conductorCount = 2;
    }
    fine.aggressorInductance = {0.10, 1.0};
    fine.aggressorFlux = {0.9, 0.0};
    half.aggressorInductance = {0.10, 0.9998};
    half.aggressorFlux = {0.8998, 0.0};
    quarter.aggressorInductance = {0.10, 0.9990};
    quarter.aggressorFlux = {0.899, 0.0};
    const MeshEstimate e = CompareMeshes(fine, half, quarter);
    ASSERT_EQ(e.aggressorInductanceError.size(), 2u);
    EXPECT_NEAR(e.aggressorInductanceError[1], 3e-4, 1e-12);
    EXPECT_NEAR(e.aggressorFluxError[0], 3e-4, 1e-12);
    EXPECT_NEAR(e.aggressorInductanceError[0], 0.1 * kFileMeshFloor, 1e-15);  // the floor
    EXPECT_NEAR(e.relative, 3e-4, 1e-12);  // against the aggressor's self inductance
    EXPECT_TRUE(e.warnings.empty());
    EXPECT_EQ(e.inductanceError.rows(), 0);
}

TEST(FileMeshEstimateTest, AStopDuringTheCompanionStopsTheRun) {
    // The main solve's last phase ends before its companions start; a stop asked from then
    // on reaches them.
    class StopAfterSolve : public RunObserver {
    public:
        void PhaseDone(RunPhase phase, const SolveResult&) override {
            if (phase == RunPhase::Solve) solved = true;
        }
        bool solved = false;
    } observer;
    RunSettings settings;
    settings.stopRequested = [&observer] { return observer.solved; };
    const RunRecord record = Compute(ReadExample("microstrip.quorlin"), settings, observer);
    EXPECT_TRUE(observer.solved);
    EXPECT_FALSE(record.solve->ok());
    EXPECT_EQ(record.solve->message, kStoppedMessage);
}

TEST(FileMeshEstimateTest, ToleranceRunsHaveNoFileMeshEstimate) {
    RunSettings settings;
    settings.tolerance = 1e-3;
    const SolveResult r = DefaultRun(ReadExample("coax.quorlin"), settings);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.meshEstimate);
    EXPECT_TRUE(r.refinement);
}

/// The gap warnings of a file's text on its own mesh.
std::vector<std::string> Gaps(const std::string& text) {
    const SolveResult r = DefaultRun(ReadInput(text).problem);
    std::vector<std::string> gaps;
    for (const std::string& w : r.warnings) {
        if (w.find("closer than") != std::string::npos) gaps.push_back(w);
    }
    return gaps;
}

TEST(GapWarningsTest, AGapShorterThanTheIntervalsWarns) {
    struct Case {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    };
    const std::string ground = "box -10 10 -1 0 0 100 5\n";
    const Case cases[] = {
        {"a wire 1 nm above its ground", "el c 1 100 0 1.001 1 0\n" + ground + "lambda 0.09 0.09\n",
         "Warning: conductors  0  and  1  (boundary elements  3  and  0) come 0.001 um close, "
         "closer than their intervals there (0.2 um): the gap is not resolved and the results "
         "can be percents off; give the elements there intervals shorter than the gap (their "
         "interval counts or a smaller ah) or use tol;"},
        {"the same wire 1 nm above the mirror plane",
         "symm\nel c 1 100 0 1.001 1 0\nlambda 0.09 0.09\n",
         "Warning: conductor  1  (boundary element  0) comes 0.001 um close to the mirror plane "
         "(the ground), closer than its intervals there (0.0628215 um): the gap is not resolved "
         "and the results can be percents off; give the elements there intervals shorter than "
         "the gap (their interval counts or a smaller ah) or use tol;"},
        {"a wire 0.5 um above its ground, intervals 0.2 um",
         "el c 1 100 0 1.5 1 0\n" + ground + "lambda 0.09 0.09\n", ""},
        {"a gap as long as the ground's intervals (the shipped microstrip)",
         "box -20 20 -0.3 0 0 200 6\nbox -2 2 0.2 0.4 1 60 8\nlambda 0.09 0.09\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> gaps = Gaps(c.text);
        if (c.warning.empty()) {
            EXPECT_TRUE(gaps.empty()) << gaps.front();
        } else {
            ASSERT_EQ(gaps.size(), 1u);
            EXPECT_EQ(gaps[0], c.warning);
        }
    }
}

TEST(GapWarningsTest, NoShippedExampleHasAnUnresolvedGap) {
    for (const char* name : test::kShippedExamples) {
        const SolveResult r = DefaultRun(ReadExample(name));
        for (const std::string& w : r.warnings)
            EXPECT_EQ(w.find("closer than their intervals"), std::string::npos) << name << w;
    }
}

}  // namespace
}  // namespace quorl
