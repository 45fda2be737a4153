/*
 * Checks the inductance solver from meshing through factorisation to the printed report, on small
 * made-up problems and on the shipped examples. Inputs come either as text, which ReadProblem
 * passes through the real reader, or as elements put together in memory. RunSolver then performs
 * the whole run and keeps the solver, its result and the report text side by side, so that a test
 * can compare numbers and exact wording from the same run. Meshing and the stop request are
 * instead tested on a solver driven directly. The parameterised tests at the end solve each
 * shipped example by two routes and require the same inductances from both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/ResultReport.h"
#include "solver/InductanceSolver.h"
#include "support/TestProblems.h"

namespace quorl {
namespace {

using test::ChannelCapture;
using test::CircleElement;
using test::SegmentElement;
using test::TempDir;

using test::MakeProblem;

/// Reads a .quorlin text the way start-up does; the reader's report is dropped.
Problem ReadProblem(const std::string& content) {
    // One directory serves all calls in the process, and the counter gives each text its own file
    // name, so no case overwrites an earlier one.
    static TempDir dir;
    static int counter = 0;
    const std::string path = dir.Write("case" + std::to_string(counter++) + ".quorlin", content);
    ChannelCapture capture;
    Problem problem;
    problem.checkGeometry = false;  // the solver's own refusals, behind the reader's
    problem.read(path);
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function; a
    // problem that failed to read is therefore still handed to the caller.
    EXPECT_TRUE(problem.dataReady) << capture.text();
    return problem;
}

using test::ReadExample;

using Backend = LuFactorisation::Backend;

// RunSolver fills this with positional braces, so the order of the members matters: moving one
// means changing that line too.
struct RunResult {
    bool ok = false;
    std::string report;
    InductanceSolver solver;
    SolveResult result;
};

/// A run with its whole report, the solver kept for a look at its arrays.
RunResult RunSolver(const Problem& problem, Backend backend = Backend::Lapack) {
    SolverOptions options;
    options.factorisation = backend;
    RunResult run{false, "", InductanceSolver(problem, options), {}};
    std::string report;
    // The progress lines of the writer and the final text of ReportResult go into this one string,
    // in the order of the calls. The sink refers to the local string, so the text is copied into
    // the result only after both have written.
    const TextSink sink = [&report](const std::string& text) { report += text; };
    ReportWriter writer(sink);
    run.result = run.solver.Run(writer);
    ReportResult(run.result, sink);
    run.ok = run.result.ok();
    run.report = report;
    return run;
}

// The size 23 is 2 * (3 + 4 + 3) + 3, from the 10 intervals and the 3 conductors. The listed
// h_max/lmbd is the interval length over the lambda of the element's conductor: element 0 has
// length 3 in 3 intervals on conductor 1, so 1 / 0.2 = 5, and element 2 has (1 / 3) / 0.1 =
// 3.33333.
TEST(InductanceSolverTest, MeshingReportsSizeAndListings) {
    // Conductor 0 carries element 2 only; lambdas 0.1 (default), 0.2, 0.25.
    InductanceSolver solver(
        MakeProblem({SegmentElement(1, 3, 0, 0, 3, 0), SegmentElement(2, 4, 0, 1, 2, 1),
                     SegmentElement(0, 3, 0, 2, 1, 2)},
                    {0.1, 0.2, 0.25}));
    std::string text;
    ReportWriter writer([&text](const std::string& piece) { text += piece; });
    // Mesh is called directly here, so the test itself sends the phase events around it that make
    // up the "Meshing ...Done;" line.
    writer.PhaseStarted(RunPhase::Mesh, solver.result());
    solver.Mesh();
    writer.PhaseDone(RunPhase::Mesh, solver.result());
    writer.Meshed(solver.result());
    EXPECT_EQ(text,
              "Meshing ...Done;\n"
              "Linear system size is  23\n"
              "\nCond[0]:  lmbd=0.1   n_memb=2\nCond[0].memb[*]:  2\n"
              "\nCond[1]:  lmbd=0.2   n_memb=2\nCond[1].memb[*]:  0\n"
              "\nCond[2]:  lmbd=0.25   n_memb=2\nCond[2].memb[*]:  1\n"
              "\nE[0].ni=3     h_max/lmbd=5\n"
              "\nE[1].ni=4     h_max/lmbd=2\n"
              "\nE[2].ni=3     h_max/lmbd=3.33333\n"
              "\n");
    EXPECT_EQ(solver.systemSize(), 23);
    EXPECT_EQ(solver.elements()[1].ni, 4);
    ASSERT_TRUE(solver.AllocateArrays());
    EXPECT_EQ(solver.matrix().rows(), 23);
    // Conductors 1 and 2 only: conductor 0 is the ground and gets no row of its own.
    EXPECT_EQ(solver.inductance().rows(), 2);
}

// The report must equal the message exactly, which also proves that no "Meshing" line came before
// it. The fifth number of a box is its conductor: boxes on 1 and 3 leave 2 empty, and a lone box
// on 0 leaves no conductor that aggr could name.
TEST(InductanceSolverTest, InputsTheSystemCannotRepresentAreRefusedBeforeMeshing) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"symm\nel c 0 8 0 2 1 0\nel c 1 8 0 5 1 0\n",
         "\nError: symm needs conductor 0 without elements (the x axis is the ground);\n"},
        {"box 0 1 0 1 1\nbox 2 3 0 1 3\n", "\nError: conductor  2  has no boundary elements;\n"},
        {"box 0 1 0 1 1\nbox 2 3 0 1 2\naggr 0\n",
         "\nError: aggr  0  is not a conductor number from 1 to 2;\n"},
        {"box 0 1 0 1 1\nbox 2 3 0 1 2\naggr 3\n",
         "\nError: aggr  3  is not a conductor number from 1 to 2;\n"},
        {"box 0 1 0 1 0\naggr 1\n", "\nError: aggr  1  but no conductor besides 0 has elements;\n"},
    };
    for (const Case& k : cases) {
        const RunResult result = RunSolver(ReadProblem(k.input));
        EXPECT_FALSE(result.ok) << k.input;
        EXPECT_EQ(result.report, k.message) << k.input;
    }
}

TEST(InductanceSolverTest, SystemTooLargeIsTheAllocationError) {
    // 1000 elements of 500 intervals: N = 10^6 + 1, a matrix of 8 TB.
    std::vector<BoundaryElement> elements;
    // The segments lie end to end on the x axis, 500,000 intervals in all; twice that plus one for
    // the single conductor with elements gives 1000001.
    for (int i = 0; i < 1000; ++i) elements.push_back(SegmentElement(1, 500, i, 0, i + 1, 0));
    const RunResult result = RunSolver(MakeProblem(std::move(elements)));
    EXPECT_FALSE(result.ok);
    const std::string tail = "\nMemory allocation ....\nError memory allocation for main arrays;\n";
    // Guards the subtraction below: on a report shorter than the tail the unsigned difference
    // would wrap round and substr would throw instead of failing the test cleanly.
    ASSERT_GE(result.report.size(), tail.size());
    EXPECT_EQ(result.report.substr(result.report.size() - tail.size()), tail);
    EXPECT_NE(result.report.find("Linear system size is  1000001\n"), std::string::npos);
    EXPECT_TRUE(result.solver.matrix().empty());
    EXPECT_EQ(result.result.systemSize, 1000001);
    EXPECT_EQ(result.result.message, "Error memory allocation for main arrays;");
}

TEST(InductanceSolverTest, StopIsHonouredInsideTheFactorisation) {
    // A microstrip of about 2600 unknowns: its factorisation runs in more than one panel.
    std::vector<BoundaryElement> elements;
    test::AppendBox(elements, -20, 20, -0.3, 0, 0, 1000, 6);
    test::AppendBox(elements, -2, 2, 0.2, 0.4, 1, 280, 8);
    // Asks to stop once the factorisation has begun, and notes whether it ended.
    struct Observer : RunObserver {
        // Both flags stay set once raised, so events of other phases cannot clear them.
        bool factorising = false, factorised = false;
        void PhaseStarted(RunPhase phase, const SolveResult&) override {
            factorising = factorising || phase == RunPhase::Factorise;
        }
        void PhaseDone(RunPhase phase, const SolveResult&) override {
            factorised = factorised || phase == RunPhase::Factorise;
        }
    } observer;
    SolverOptions options;
    options.threads = 2;
    // The request turns true only when the factorisation starts, so meshing and filling run to
    // their end and the stop has to be noticed inside the factorisation.
    options.stopRequested = [&observer] { return observer.factorising; };
    InductanceSolver solver(MakeProblem(std::move(elements), {0.09, 0.09}), options);
    const SolveResult result = solver.Run(observer);
    const int n = static_cast<int>(result.systemSize);
    // A panel as wide as the system would leave no later panel at which to stop, and the checks
    // below would no longer test what they are meant to.
    ASSERT_LT(FactorisePanelWidth(n), n);
    EXPECT_TRUE(observer.factorising);
    // A stopped phase gets its start event but no done event.
    EXPECT_FALSE(observer.factorised);
    EXPECT_EQ(result.message, kStoppedMessage);
    EXPECT_TRUE(solver.matrix().empty());
}

TEST(InductanceSolverTest, NonFiniteInductancesAreReportedAsASingularSystem) {
    // A lambda that no input can give (the reader accepts finite positive values only):
    // infinite, it makes K0(r / lambda) infinite and the solution not finite.
    Problem problem = MakeProblem({CircleElement(1, 12, 0, 1.5, 0.5, true)}, {}, 1);
    // Set after the problem is built, past the reader's check. For any finite r, r / lambda is
    // then 0, where K0 diverges.
    problem.conductors[1].lambda = std::numeric_limits<double>::infinity();
    const RunResult result = RunSolver(problem);
    EXPECT_FALSE(result.ok);
    const std::string tail = "\nError: singular linear system, the results are not valid;\n";
    ASSERT_GE(result.report.size(), tail.size());
    EXPECT_EQ(result.report.substr(result.report.size() - tail.size()), tail);
    EXPECT_EQ(result.report.find("Inductance matrix"), std::string::npos);
}

// A ground without other conductors is a valid run, not an error: the phases complete and the
// matrix heading is followed by no rows.
TEST(InductanceSolverTest, GroundOnlyGivesAnEmptyMatrix) {
    const RunResult result = RunSolver(ReadProblem("box 0 4 0 1 0 8 4\n"));
    EXPECT_TRUE(result.ok);
    const std::string tail =
        "LU decomposition .....Done;\n"
        "Solving for inductances ....Done;\n"
        "\n\nInductance matrix [picohenries/micrometer]:\n\n\n";
    ASSERT_GE(result.report.size(), tail.size());
    EXPECT_EQ(result.report.substr(result.report.size() - tail.size()), tail);
}

TEST(InductanceSolverTest, AggressorModeSolvesOnlyTheAggressorColumn) {
    const char* strips =
        "box -10 10 -0.3 0 0 60 4\n"
        "box -2.5 -1.5 0.2 0.4 1 10 4\nbox -0.5 0.5 0.2 0.4 2 10 4\nbox 1.5 2.5 0.2 0.4 3 10 4\n"
        "lambda 0.09 0.09 0.09 0.09\n";
    const RunResult normal = RunSolver(ReadProblem(strips));
    const RunResult aggressor = RunSolver(ReadProblem(std::string(strips) + "aggr 2\n"));
    ASSERT_TRUE(normal.ok);
    ASSERT_TRUE(aggressor.ok);
    // Aggressor mode leaves its inductances non-dimensional, while the normal mode gives pH/um;
    // mu0 = 0.4 pi, about 1.2566 pH/um, converts the one to the other.
    const double mu0 = 3.1415926536 * 0.4;  // pH/um
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(aggressor.solver.inductance()[j][2] * mu0, normal.solver.inductance()[j][2],
                    1e-12);
        // Exactly zero, not merely small: the columns of the other conductors are not solved in
        // this mode.
        EXPECT_EQ(aggressor.solver.inductance()[j][1], 0.0);
        EXPECT_EQ(aggressor.solver.inductance()[j][3], 0.0);
    }
    EXPECT_NE(
        aggressor.report.find("Solving for agressor  2 non-dimensional inductances .... Done;\n"
                              "\n\nNon-dimensional self/mutual inductances and fluxes for "
                              "agressor 2:\n\n  1  "),
        std::string::npos);
}

TEST(InductanceSolverTest, InductanceMatrixIsSymmetricWithSmallerMutuals) {
    const RunResult result = RunSolver(ReadExample("coupled-microstrips.quorlin"));
    ASSERT_TRUE(result.ok);
    const DenseMatrix& l = result.solver.inductance();
    // The two mutuals come from different columns of the solution. Reciprocity makes them equal in
    // the exact solution, but a finite mesh meets it only approximately, hence the looser
    // tolerance than for the mirrored strips below.
    EXPECT_NEAR(l[1][2], l[2][1], 1e-3 * l[1][2]);
    EXPECT_NEAR(l[1][1], l[2][2], 1e-6 * l[1][1]);  // the strips are mirror images
    EXPECT_GT(l[1][2], 0.0);
    EXPECT_LT(l[1][2], l[1][1]);
}

TEST(InductanceSolverTest, CurrentDensityOnTheCoaxIsUniformAndCarriesTheCurrent) {
    // Wire of radius 1 in a shell of radii 3 and 4: the unit current spreads evenly over
    // the wire's surface, the shell's inner surface carries it back, its outer one nothing.
    const RunResult run = RunSolver(ReadExample("coax.quorlin"));
    ASSERT_TRUE(run.ok) << run.report;
    const SolveResult& r = run.result;
    EXPECT_EQ(r.drivenConductor, 1);
    ASSERT_EQ(r.currentDensity.size(), 3u);
    const double radius[] = {1.0, 3.0, 4.0};
    const double expected[] = {1.0, -1.0, 0.0};  // the current each circle carries
    for (std::size_t e = 0; e < 3; ++e) {
        const std::vector<double>& density = r.currentDensity[e];
        // The density has one value for each interval, the nodes bound the intervals, so there is
        // one node more.
        ASSERT_EQ(density.size() + 1, r.nodeT[e].size());
        const double circumference = 2.0 * 3.1415926536 * radius[e];
        double current = 0.0;
        for (const double j : density) {
            EXPECT_NEAR(j, density.front(), 1e-6 / circumference) << "uniform on circle " << e;
            // Sums density times interval length, taking the intervals of a circle as equal. On
            // the wire a density of 1 / (2 pi), about 0.159, adds up to 1; on the shell's inner
            // circle -1 / (6 pi), about -0.053, adds up to -1.
            current += j * circumference / static_cast<double>(density.size());
        }
        EXPECT_NEAR(current, expected[e], 1e-5) << "circle " << e;
    }
}

// The parameter is the file name of a shipped example.
class ExampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleTest, LapackAndOwnEliminationGiveTheSameInductances) {
    const Problem problem = ReadExample(GetParam());
    const RunResult lapack = RunSolver(problem, Backend::Lapack);
    const RunResult own = RunSolver(problem, Backend::Elimination);
    ASSERT_TRUE(lapack.ok) << lapack.report;
    ASSERT_TRUE(own.ok) << own.report;
    const int nc = lapack.solver.problem().lastConductor;
    // Without a conductor besides the ground the loops below would compare nothing and the test
    // would pass emptily.
    ASSERT_GE(nc, 1);
    for (int j = 1; j <= nc; ++j) {
        for (int i = 1; i <= nc; ++i) {
            const double a = lapack.solver.inductance()[j][i], b = own.solver.inductance()[j][i];
            // The bound is relative to the entry, so small mutuals are held to the same ten digits
            // as the self inductances.
            EXPECT_LE(std::fabs(a - b), 1e-10 * std::fabs(a)) << "entry " << j << ", " << i;
        }
    }
}

// Fill and factorisation both differ between the two runs, so a failure here while the backend
// comparison above passes points to the shared fill.
TEST_P(ExampleTest, FastPathGivesTheStraightforwardInductances) {
    const Problem problem = ReadExample(GetParam());
    // The shared fill and LAPACK against the plain fill and own elimination.
    const RunResult fast = RunSolver(problem);
    ChannelCapture capture;
    SolverOptions options;
    options.factorisation = Backend::Elimination;
    options.fill = InductanceSolver::FillMethod::Plain;
    InductanceSolver straightforward(problem, options);
    ASSERT_TRUE(straightforward.Run().ok());
    ASSERT_TRUE(fast.ok) << fast.report;
    const int nc = fast.solver.problem().lastConductor;
    for (int j = 1; j <= nc; ++j) {
        for (int i = 1; i <= nc; ++i) {
            const double a = fast.solver.inductance()[j][i];
            const double b = straightforward.inductance()[j][i];
            EXPECT_LE(std::fabs(a - b), 1e-10 * std::fabs(b)) << "entry " << j << ", " << i;
        }
    }
}

// Each name in the list runs both tests above, so an example added there is covered without a
// change here.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, ::testing::ValuesIn(test::kShippedExamples),
                         test::ExampleTestName);

}  // namespace
}  // namespace quorl
