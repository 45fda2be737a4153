// The pieces of the pictures that need no display: the cells of the boundary and their
// colours, the choice of the driven conductor, progress events, the terminal progress
// line and the --svg option.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/TerminalProgress.h"
#include "report/CurrentPicture.h"
#include "report/ResultReport.h"
#include "solver/InductanceSolver.h"

namespace quorl {
namespace {

using test::ChannelCapture;

using test::ReadExample;

TEST(CurrentPictureTest, NodeCellsTileTheElementAroundTheSolversNodes) {
    // Open elements: each node the midpoint of its cell; circles: each node its cell's
    // right end. Either way the cells run from t = -1 to 1 without gap or overlap.
    struct Case {
        ElementKind kind;
        int ni;
    };
    for (const Case c : {Case{Segment, 3}, Case{Segment, 8}, Case{Parabola, 5}, Case{Circle, 3},
                         Case{Circle, 10}}) {
        SCOPED_TRACE(std::to_string(c.kind) + " ni " + std::to_string(c.ni));
        BoundaryElement element;
        element.kind = c.kind;
        element.ni = c.ni;
        element.x2 = 1.0;
        element.y3 = 1.0;
        element.radius = 1.0;
        element.anticlockwise = true;
        element.ComputeLength();
        PlaceNodes(element);
        const auto cells = NodeCells(element.IsOpen(), element.nodeT);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.ni));
        EXPECT_DOUBLE_EQ(cells.front().first, -1.0);
        EXPECT_DOUBLE_EQ(cells.back().second, 1.0);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const double t = element.nodeT[k + 1];
            if (k > 0) {
                EXPECT_DOUBLE_EQ(cells[k].first, cells[k - 1].second);
            }
            if (element.IsOpen()) {
                EXPECT_NEAR(0.5 * (cells[k].first + cells[k].second), t, 1e-12) << k;
            } else {
                EXPECT_DOUBLE_EQ(cells[k].second, t) << k;
            }
        }
    }
}

TEST(CurrentPictureTest, ScaleColoursAreNeitherGreyNorTheViewsOwnColours) {
    // Pictures and their tests tell the current's colours from the background, the grid,
    // the black contours and the mirror axis.
    const Colour background{255, 255, 196}, mirror{0, 0, 220};
    EXPECT_EQ(ScaleColour(0.0), ScaleStops().front());
    EXPECT_EQ(ScaleColour(1.0), ScaleStops().back());
    EXPECT_EQ(ScaleColour(-3.0), ScaleStops().front());
    EXPECT_EQ(ScaleColour(std::nan("")), ScaleStops().front());
    for (int i = 0; i <= 1000; ++i) {
        const Colour c = ScaleColour(i / 1000.0);
        const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
        EXPECT_GE(spread, 100) << i;
        EXPECT_FALSE(c == background || c == mirror) << i;
    }
}

/// The net current of each conductor from a result's current density: the density of
/// each cell times the cell's length.
std::vector<double> NetCurrents(const Problem& problem, const SolveResult& result) {
    const CurrentPicture picture = MakeCurrentPicture(problem.elements, result);
    std::vector<double> current(static_cast<std::size_t>(problem.lastConductor) + 1, 0.0);
    for (const BoundaryCell& cell : picture.cells) {
        double length = 0.0;
        for (std::size_t i = 1; i < cell.points.size(); ++i)
            length += std::hypot(cell.points[i].first - cell.points[i - 1].first,
                                 cell.points[i].second - cell.points[i - 1].second);
        const double density =
            result.currentDensity[cell.element][static_cast<std::size_t>(cell.node - 1)];
        current[static_cast<std::size_t>(problem.elements[cell.element].conductor)] +=
            density * length;
    }
    return current;
}

TEST(CurrentPictureTest, PictureConductorChoosesTheRecordedSolve) {
    // Two strips over a ground: the driven strip carries the unit current, the other none
    // in total, the ground the return. A number that is no conductor falls back to 1.
    const Problem problem = ReadExample("coupled-microstrips.quorlin");
    ASSERT_EQ(problem.lastConductor, 2);
    for (const auto& [asked, driven] : {std::pair{1, 1}, {2, 2}, {3, 1}}) {
        SCOPED_TRACE("pictureConductor " + std::to_string(asked));
        SolverOptions options;
        options.pictureConductor = asked;
        const SolveResult result = InductanceSolver(problem, options).Run();
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(result.drivenConductor, driven);
        const std::vector<double> current = NetCurrents(problem, result);
        EXPECT_NEAR(current[static_cast<std::size_t>(driven)], 1.0, 1e-6);
        EXPECT_NEAR(current[static_cast<std::size_t>(3 - driven)], 0.0, 1e-6);
        EXPECT_NEAR(current[0], -1.0, 1e-6);
    }
    // Aggressor mode records the aggressor's solve, whatever is asked.
    Problem aggressor = ReadExample("aggressor.quorlin");
    SolverOptions options;
    options.pictureConductor = 1;
    const SolveResult result = InductanceSolver(aggressor, options).Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.drivenConductor, aggressor.aggressor);
    EXPECT_NEAR(NetCurrents(aggressor, result)[static_cast<std::size_t>(aggressor.aggressor)], 1.0,
                1e-6);
}

/// Records the progress events of a run and the thread they came from.
class ProgressLog : public RunObserver {
public:
    void Progress(RunPhase phase, double fraction) override {
        events.push_back({phase, fraction, std::this_thread::get_id()});
    }
    struct Event {
        RunPhase phase;
        double fraction;
        std::thread::id thread;
    };
    std::vector<Event> events;
};

TEST(CurrentPictureTest, FillReportsItsProgressFromTheCallingThreadOnlyAndThrottled) {
    // The plain fill of some 2500 unknowns takes most of a second even on an idle machine:
    // a few reports, each at least 0.1 s after the previous one.
    const Problem problem = ReadExample("coupled-microstrips.quorlin");
    SolverOptions options;
    options.fill = SolverOptions::FillMethod::Plain;
    options.threads = 2;
    options.discretisation.refinement = 3;
    InductanceSolver solver(problem, options);
    ASSERT_TRUE(solver.CheckConductors());
    solver.Mesh();
    ASSERT_TRUE(solver.AllocateArrays());
    ProgressLog log;
    const auto start = std::chrono::steady_clock::now();
    solver.Fill(log);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GT(seconds, 0.2) << "the fill is too fast to report progress";
    ASSERT_FALSE(log.events.empty());
    EXPECT_LE(static_cast<double>(log.events.size()), seconds / 0.1 + 1);
    double previous = 0.0;
    for (const ProgressLog::Event& e : log.events) {
        EXPECT_EQ(e.phase, RunPhase::Fill);
        EXPECT_EQ(e.thread, std::this_thread::get_id());
        EXPECT_GT(e.fraction, previous);
        EXPECT_LE(e.fraction, 1.0);
        previous = e.fraction;
    }
}

TEST(TerminalProgressTest, QuietForASecondThenThrottledAndErasedAgain) {
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    const auto clock = [&now] { return now; };
    const SolveResult result;
    {
        // The report on another terminal or a file: an own line, rewritten and erased.
        std::string out;
        TerminalProgress progress([&out](const std::string& t) { out += t; },
                                  TerminalProgress::Mode::OwnLine, clock);
        progress.PhaseStarted(RunPhase::Mesh, result);
        progress.PhaseDone(RunPhase::Mesh, result);
        progress.PhaseStarted(RunPhase::Fill, result);
        now += 900ms;
        progress.Progress(RunPhase::Fill, 0.3);
        EXPECT_EQ(out, "") << "nothing in the first second";
        now += 200ms;
        progress.Progress(RunPhase::Fill, 0.42);
        EXPECT_EQ(out, "\rquorl: filling the matrix  42%\033[K");
        out.clear();
        now += 100ms;
        progress.Progress(RunPhase::Fill, 0.5);
        EXPECT_EQ(out, "") << "a quarter of a second between updates";
        progress.PhaseDone(RunPhase::Fill, result);
        progress.PhaseStarted(RunPhase::Factorise, result);
        EXPECT_EQ(out, "\rquorl: LU decomposition\033[K") << "a new phase at once, without percent";
        out.clear();
        progress.Finish();
        EXPECT_EQ(out, "\r\033[K");
        out.clear();
        progress.Finish();
        EXPECT_EQ(out, "") << "erased once";
    }
    {
        // The report on the same terminal: the percent after its phase line, the cursor
        // back, and erased before the report writes "Done;".
        std::string out;
        now = {};
        TerminalProgress progress([&out](const std::string& t) { out += t; },
                                  TerminalProgress::Mode::AfterReport, clock);
        now += 2s;
        progress.PhaseStarted(RunPhase::Fill, result);
        EXPECT_EQ(out, "") << "the report names the phase";
        progress.Progress(RunPhase::Fill, 1.0);
        EXPECT_EQ(out, " 100%\b\b\b\b\b");
        out.clear();
        progress.PhaseDone(RunPhase::Fill, result);
        EXPECT_EQ(out, "\033[K");
    }
}

TEST(SvgOptionTest, SvgImpliesBatchNeedsAFileAndAPathOfItsOwnAndNodesNeedIt) {
    auto parse = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "quorl");
        std::vector<const char*> argv;
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    const CommandLine ok = parse({"--svg", "p.svg", "a.quorlin"});
    ASSERT_FALSE(ok.exitNow) << ok.standardError;
    EXPECT_EQ(ok.options.svgPath, "p.svg");
    EXPECT_TRUE(ok.options.batch);
    EXPECT_FALSE(ok.options.svgNodes);
    EXPECT_TRUE(parse({"--svg-nodes", "--svg", "p.svg", "a.quorlin"}).options.svgNodes);
    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const Refused& r : std::vector<Refused>{
             {{"--svg", "p.svg"}, "quorl: --svg needs an input FILE\n"},
             {{"--svg-nodes", "a.quorlin"}, "quorl: --svg-nodes needs --svg PATH\n"},
             {{"--svg", "", "a.quorlin"}, "quorl: --svg: the PATH is empty\n"},
             {{"--json", "-", "--svg", "-", "a.quorlin"},
              "quorl: --json and --svg name the same PATH\n"},
             {{"--csv", "x", "--svg", "x", "a.quorlin"},
              "quorl: --csv and --svg name the same PATH\n"},
         }) {
        const CommandLine line = parse(r.arguments);
        EXPECT_TRUE(line.exitNow);
        EXPECT_EQ(line.exitStatus, 1);
        EXPECT_EQ(line.standardError.substr(0, r.message.size()), r.message);
    }
}

}  // namespace
}  // namespace quorl
