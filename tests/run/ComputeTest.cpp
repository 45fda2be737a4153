#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/Tolerance.h"
#include "run/Compute.h"
#include "run/ExitStatus.h"
#include "solver/LineParameters.h"
#include "solver/RefinedSolve.h"

namespace quorl {
namespace {

using test::ReadExample;

/// A strip over its ground, read from text.
Problem Strip(const std::string& extraLines = "") {
    Problem problem;
    const TextSink quiet = [](const std::string&) {};
    problem.readText("box -10 10 -0.3 0 0 60 4\nbox -1 1 0.2 0.4 1 20 4\n" + extraLines,
                     "strip.quorlin", quiet);
    EXPECT_TRUE(problem.dataReady);
    return problem;
}

/// The events a computation sends, with the time each fill phase lasted.
class EventLog : public RunObserver {
public:
    void PhaseStarted(RunPhase phase, const SolveResult&) override {
        events.push_back("start");
        if (phase == RunPhase::Fill) fillStart_ = Clock::now();
    }
    void PhaseDone(RunPhase phase, const SolveResult&) override {
        events.push_back("done");
        if (phase == RunPhase::Fill) {
            longestFill = std::max(
                longestFill, std::chrono::duration<double>(Clock::now() - fillStart_).count());
        }
    }
    void Progress(RunPhase phase, double) override {
        if (phase == RunPhase::Fill) ++fillProgress;
    }
    void Refined(const RefinementStatus& status) override { refined.push_back(status); }
    void Finished(const SolveResult& result) override {
        events.push_back("finished");
        finishedSize = result.systemSize;
    }

    std::vector<std::string> events;
    std::vector<RefinementStatus> refined;
    int fillProgress = 0;
    double longestFill = 0.0;
    std::int64_t finishedSize = -1;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point fillStart_;
};

TEST(RunSettingsTest, ChecksAndTheToleranceThatCounts) {
    struct Case {
        const char* name;
        RunSettings settings;
        bool valid;
    };
    RunSettings tooLoose, negative, tooManyThreads, noPicture, ok;
    tooLoose.tolerance = 0.2;
    negative.tolerance = -1e-3;
    tooManyThreads.threads = kMaxThreads + 1;
    noPicture.pictureConductor = 0;
    ok.tolerance = 0.1;
    ok.threads = kMaxThreads;
    for (const Case& c : {Case{"defaults", RunSettings{}, true}, Case{"loose", tooLoose, false},
                          Case{"negative", negative, false}, Case{"threads", tooManyThreads, false},
                          Case{"picture", noPicture, false}, Case{"bounds", ok, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.Check().empty(), c.valid) << c.settings.Check();
    }
    // Given explicitly, 0 is no tolerance and no thread count; below the estimate's floor a
    // tolerance could never be reached, and says so.
    EXPECT_NE(CheckTolerance(0.0), "");
    EXPECT_NE(CheckTolerance(kMinTolerance / 10).find("below"), std::string::npos);
    EXPECT_EQ(CheckTolerance(kMinTolerance), "");
    EXPECT_NE(CheckThreads(0), "");
    EXPECT_EQ(CheckTolerance(1e-4), "");

    // The settings' tolerance wins over the file's; the file's counts without one.
    const Problem withTol = Strip("tol 0.01\n");
    RunSettings given;
    given.tolerance = 1e-3;
    EXPECT_EQ(EffectiveTolerance(withTol, given), 1e-3);
    EXPECT_EQ(EffectiveTolerance(withTol, RunSettings{}), 0.01);
    EXPECT_EQ(EffectiveTolerance(Strip(), RunSettings{}), 0.0);
}

TEST(ComputeTest, TheRecordCarriesTheExitStatusOfItsResult) {
    // Results, a refused input, and a tolerance the loop cannot reach under its cap.
    RunObserver silent;
    const RunRecord plain = Compute(Strip(), RunSettings{}, silent);
    ASSERT_TRUE(plain.solve && plain.solve->ok());
    EXPECT_EQ(plain.exitStatus, kExitOk);
    EXPECT_EQ(plain.input, "strip.quorlin");
    EXPECT_FALSE(plain.solve->refinement);

    const RunRecord refused = Compute(Strip("box 2 3 0.2 1 3\n"), RunSettings{}, silent);
    EXPECT_EQ(refused.exitStatus, kExitComputeFailed);

    RunSettings capped;
    capped.tolerance = 1e-9;
    capped.refinement.maxUnknowns = 300;
    const RunRecord short_ = Compute(Strip(), capped, silent);
    ASSERT_TRUE(short_.solve->refinement);
    EXPECT_FALSE(short_.solve->refinement->toleranceReached());
    EXPECT_EQ(short_.exitStatus, kExitToleranceNotReached);

    // A mesh that would end past the time limit is not started.
    RunSettings hurried;
    hurried.tolerance = 1e-6;
    hurried.refinement.maxSeconds = 1e-9;
    const RunRecord late = Compute(Strip(), hurried, silent);
    ASSERT_TRUE(late.solve->refinement);
    const RefinementSummary& summary = *late.solve->refinement;
    EXPECT_EQ(summary.stop, RefinementSummary::Stop::TimeLimit);
    EXPECT_EQ(summary.meshes, 1);
    EXPECT_GT(summary.predictedSeconds, hurried.refinement.maxSeconds);
    EXPECT_EQ(late.exitStatus, kExitToleranceNotReached);
}

// A run of several files ends with the worst of their statuses: no results (2) before a
// file that could not be computed (1) before a tolerance not reached (3) before 0, in
// either order.
TEST(ComputeTest, TheWorseOfTwoExitStatuses) {
    const int worstFirst[] = {kExitComputeFailed, kExitCannotStart, kExitToleranceNotReached,
                              kExitOk};
    for (std::size_t i = 0; i < std::size(worstFirst); ++i) {
        for (std::size_t j = i; j < std::size(worstFirst); ++j) {
            EXPECT_EQ(WorseExitStatus(worstFirst[i], worstFirst[j]), worstFirst[i]) << i << j;
            EXPECT_EQ(WorseExitStatus(worstFirst[j], worstFirst[i]), worstFirst[i]) << i << j;
        }
    }
}

// Shapes of one conductor merged from boxes are the outline the user would draw point by
// point: converged runs agree, although the drawn outline starts from other elements.
TEST(ComputeTest, MergedBoxesAgreeWithTheOutlineDrawnAsOneContour) {
    const TextSink quiet = [](const std::string&) {};
    Problem merged, drawn;
    merged.readText(
        "box -10 0 -0.3 0 0 30 3\nbox 0 10 -0.3 0 0 30 3\n"
        "box -1 0.5 0.2 0.4 1 6 3\nbox -0.5 1 0.3 0.5 1 6 3\n",
        "merged.quorlin", quiet);
    drawn.readText(
        "el s 0 0 -10 -0.3 10 -0.3\nel s 0 0 10 -0.3 10 0\nel s 0 0 10 0 -10 0\n"
        "el s 0 0 -10 0 -10 -0.3\n"
        "pt a -1 0.2\npt b 0.5 0.2\npt c 0.5 0.3\npt d 1 0.3\npt e 1 0.5\npt f -0.5 0.5\n"
        "pt g -0.5 0.4\npt h -1 0.4\n"
        "elp s 1 a b\nelp s 1 b c\nelp s 1 c d\nelp s 1 d e\nelp s 1 e f\nelp s 1 f g\n"
        "elp s 1 g h\nelp s 1 h a\n",
        "drawn.quorlin", quiet);
    ASSERT_TRUE(merged.dataReady && drawn.dataReady);
    ASSERT_EQ(merged.merges.size(), 2u);
    RunSettings settings;
    settings.tolerance = 1e-5;
    RunObserver silent;
    const RunRecord a = Compute(merged, settings, silent);
    const RunRecord b = Compute(drawn, settings, silent);
    ASSERT_TRUE(a.solve && a.solve->ok() && b.solve && b.solve->ok());
    const double la = a.solve->inductance[1][1], lb = b.solve->inductance[1][1];
    EXPECT_NEAR(la, lb, 3e-5 * lb);
}

TEST(ComputeTest, LineParametersUnderToleranceFollowThePublishedInductance) {
    RunSettings settings;
    settings.tolerance = 1e-3;
    RunObserver silent;
    const RunRecord record = Compute(Strip("eps 3.9\n"), settings, silent);
    ASSERT_TRUE(record.solve && record.solve->ok()) << record.solve->message;
    const SolveResult& r = *record.solve;
    ASSERT_TRUE(r.refinement && r.lineParameters);
    const std::optional<LineParameters> expected =
        ComputeLineParameters(r.inductance, r.capacitance);
    ASSERT_TRUE(expected);
    EXPECT_EQ(r.lineParameters->impedance[1][1], expected->impedance[1][1]);
    EXPECT_EQ(r.lineParameters->modes[0].velocity, expected->modes[0].velocity);
}

TEST(ComputeTest, TheObserverHearsEveryMeshAndTheEndOnce) {
    RunSettings settings;
    settings.tolerance = 1e-3;
    EventLog log;
    const RunRecord record = Compute(Strip(), settings, log);
    ASSERT_TRUE(record.solve->ok());
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), "finished");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "finished"), 1);
    EXPECT_EQ(log.finishedSize, record.solve->systemSize);
    // Where the refinement stands after every mesh solved (the adapting steps' meshes
    // and the final sequence's): its number, a bound on how many may come, and an
    // estimate. Five phases per mesh, each started and done.
    const auto solved = static_cast<long>(log.refined.size());
    EXPECT_GE(solved, static_cast<long>(record.solve->refinement->meshes));
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "start"), 5 * solved);
    for (std::size_t k = 0; k < log.refined.size(); ++k) {
        const RefinementStatus& s = log.refined[k];
        EXPECT_EQ(s.mesh, static_cast<int>(k) + 1);
        EXPECT_GE(s.maxMeshes, s.mesh);
        // A mesh that refines the one before has an estimate; an adapting step's first
        // mesh (coarser than the step before's last) starts a new pair without one.
        if (k > 0 && s.systemSize > log.refined[k - 1].systemSize) {
            EXPECT_TRUE(std::isfinite(s.estimate)) << k;
        } else {
            EXPECT_FALSE(std::isfinite(s.estimate)) << k;
        }
    }
    EXPECT_LE(log.refined.back().estimate, settings.tolerance);
}

TEST(ComputeTest, TheRefinementLoopPassesOnTheFillsProgress) {
    // The plain fill on one thread lasts long enough on the loop's last meshes to report
    // its progress (at most every 0.1 s); the loop must pass it on.
    const Problem problem = ReadExample("microstrip.quorlin");
    SolverOptions options;
    options.fill = SolverOptions::FillMethod::Plain;
    options.threads = 1;
    EventLog log;
    const SolveResult result = SolveToTolerance(problem, options, 1e-3, log);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_GT(log.longestFill, 0.25) << "the fill is too fast to report progress";
    EXPECT_GT(log.fillProgress, 0);
}

}  // namespace
}  // namespace quorl
