// quorl_accuracy: how the error of the computed inductance falls with the mesh, for the
// specified method and for the higher-order integration and the graded meshes
// (DiscretisationOptions). Prints, per case, N, the value, its error and the observed
// order between successive meshes (each refining every element by the same factor).
//   quorl_accuracy            all cases
//   quorl_accuracy --short    the coax and the mirror wire only
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageChannel.h"
#include "solver/InductanceSolver.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

namespace quorl {
namespace {

// One solve's outcome as a table row needs it: the self inductance of conductor 1, the system
// size, and the time of the solver's run.
struct Run {
    double value;
    long n;
    double seconds;
};

Run Solve(const Problem& problem, const DiscretisationOptions& options) {
    // The solver is built before the clock starts, so the seconds cover Run() alone and leave out
    // the constructor.
    InductanceSolver solver(problem,
                            test::OptionsWith(InductanceSolver::FillMethod::Shared, options));
    const auto start = std::chrono::steady_clock::now();
    solver.Run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {solver.inductance()[1][1], static_cast<long>(solver.systemSize()), seconds};
}

/// The options with every element's interval count multiplied by 2^level.
DiscretisationOptions Refined(DiscretisationOptions options, int level) {
    // The level is an exponent: 0 keeps the given mesh and 3 multiplies each interval count by 8.
    // It replaces a refinement already set in the options, which are a copy, so the caller's stay
    // as they were.
    options.refinement = 1 << level;
    return options;
}

// The combined case has to be tested first, or a graded high-order run would be labelled just
// "graded".
const char* ModeName(const DiscretisationOptions& o) {
    if (o.graded && o.highOrder) return "graded+high order";
    if (o.graded) return "graded";
    if (o.highOrder) return "high order";
    return "default";
}

/// Prints a sequence of runs against `exact` (or, when exact is NaN, against the
/// Richardson extrapolation of the last three) with the observed orders; returns the
/// runs.
std::vector<Run> Sequence(const char* title, const std::function<Run(int)>& run, int levels,
                          double exact) {
    std::vector<Run> runs;
    for (int level = 0; level < levels; ++level) runs.push_back(run(level));
    double reference = exact;
    // With a NaN reference and fewer than three runs nothing can be extrapolated: the reference
    // stays NaN, and so do the printed errors and orders.
    if (std::isnan(exact) && runs.size() >= 3) {
        const Run& a = runs[runs.size() - 3];
        const Run& b = runs[runs.size() - 2];
        const Run& c = runs.back();
        // Assumes an error that shrinks by one constant factor per mesh. Values 1.16, 1.04 and
        // 1.01 give a ratio of 0.12 / 0.03 = 4 and a reference of 1.01 - 0.03 / 3 = 1.00.
        const double ratio = (a.value - b.value) / (b.value - c.value);
        reference = c.value + (c.value - b.value) / (ratio - 1.0);
        std::printf(
            "%s: reference by extrapolation of the last three, observed ratio %.3g: %.10g\n", title,
            ratio, reference);
    } else {
        std::printf("%s: against %.10g\n", title, exact);
    }
    std::printf("  %7s  %16s  %10s  %6s  %8s\n", "N", "value", "rel.error", "order", "seconds");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double error = std::fabs(runs[i].value - reference) / std::fabs(reference);
        std::string order = "";
        // The first run has no coarser mesh to compare with, so its order column stays blank.
        if (i > 0) {
            const double previous = std::fabs(runs[i - 1].value - reference) / std::fabs(reference);
            char text[32];
            // The slope of log error against log N between neighbouring runs: an error falling
            // from 4e-3 to 1e-3 while N goes from 1000 to 2000 gives log 4 / log 2 = 2.00. The
            // true sizes are used instead of a fixed factor of 2, because N does not exactly
            // double: the microstrip goes from 1938 to 15490 over a refinement of 8.
            std::snprintf(text, sizeof text, "%.2f",
                          std::log(previous / error) /
                              std::log(static_cast<double>(runs[i].n) / runs[i - 1].n));
            order = text;
        }
        std::printf("  %7ld  %16.10g  %10.3g  %6s  %8.2f\n", runs[i].n, runs[i].value, error,
                    order.c_str(), runs[i].seconds);
    }
    std::printf("\n");
    // Flushed per table, so that finished sequences show up in a pipe or file while the longer
    // ones still run.
    std::fflush(stdout);
    return runs;
}

}  // namespace
}  // namespace quorl

int main(int argc, char** argv) {
    using namespace quorl;
    // The flag is recognised only as the first argument.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    // A sink that drops its text, which keeps messages sent to it out of the tables.
    InstallWindowSink([](const std::string&) {});

    // Seven counts the program name, the flag and its five values; with another number of
    // arguments the flag is ignored and the whole study runs.
    if (argc == 7 && std::strcmp(argv[1], "--microstrip") == 0) {
        // --microstrip q share cap highOrder levels: one graded microstrip sequence.
        DiscretisationOptions options;
        options.graded = true;
        options.gradingExponent = std::atof(argv[2]);
        options.gradedShare = std::atof(argv[3]);
        options.intervalCapOverLambda = std::atof(argv[4]);
        options.highOrder = std::atoi(argv[5]) != 0;
        const Problem microstrip = test::MicrostripProblem();
        // NAN asks Sequence to extrapolate its own reference, so `levels` must be at least 3 for
        // the errors to mean anything.
        Sequence(
            "Microstrip, graded as given",
            [&](int k) { return Solve(microstrip, Refined(options, k)); }, std::atoi(argv[6]), NAN);
        return 0;
    }
    std::printf("Orders are d ln(error) / d ln(1/N): the error falls as N^-order.\n\n");
    DiscretisationOptions plain, high;
    high.highOrder = true;
    // The wire radius is 1, so these lambdas run from a thin current layer at the surface to one
    // as deep as the wire's radius.
    for (const double lambda : {0.01, 0.09, 1.0}) {
        const double truth = exact::Coax(1, 3, 4, lambda);
        for (const DiscretisationOptions& options : {plain, high}) {
            char title[128];
            std::snprintf(title, sizeof title, "Coax a=1 b=3 c=4 lambda %g, %s, wire 16*2^k",
                          lambda, ModeName(options));
            // Five levels take the wire from 16 to 256 intervals. The exact value belongs to the
            // geometry and lambda, so both modes are measured against the same number.
            Sequence(
                title,
                [&](int k) { return Solve(test::CoaxProblem(lambda, 16), Refined(options, k)); }, 5,
                truth);
        }
    }
    for (const DiscretisationOptions& options : {plain, high}) {
        char title[128];
        std::snprintf(title, sizeof title,
                      "Wire r=1 over the mirror, centre 2, lambda 0.2, %s, 16*2^k intervals",
                      ModeName(options));
        // Seven levels, up to 16 * 64 = 1024 intervals on the wire.
        Sequence(
            title,
            [&](int k) { return Solve(test::MirrorWireProblem(0.2, 16), Refined(options, k)); }, 7,
            exact::MirrorWire(1.0, 2.0, 0.2));
    }
    if (shortRun) return 0;

    DiscretisationOptions graded, gradedHigh, gradedHighNoCap;
    graded.graded = true;
    gradedHigh.graded = true;
    gradedHigh.highOrder = true;
    // Copied only after both flags are set, so this variant differs from gradedHigh in the cap
    // alone.
    gradedHighNoCap = gradedHigh;
    gradedHighNoCap.intervalCapOverLambda = 0.0;
    // Built once and captured by reference in the runs below; the levels differ only in the
    // options passed to Solve.
    const Problem microstrip = test::MicrostripProblem();
    // Only the reference is filled in from the constant. The sizes, ratios and tol values are
    // fixed text and must be edited by hand if the constant is ever recomputed.
    std::printf(
        "Microstrip errors against %.10g: graded+high order without the cap, q 3, share\n"
        "0.5, refinement 1..8 (N 1938..15490; second order, ratios 3.90, 4.07),\n"
        "Richardson with the last ratio; tol runs on the meshes graded with q 1.5 give\n"
        "0.2752587096 (N 8194) and 0.2752586852 (N 32770): within about 1e-7.\n\n",
        test::kMicrostripReference);
    for (const DiscretisationOptions& options :
         {plain, high, graded, gradedHigh, gradedHighNoCap}) {
        char title[200];
        // The cap belongs in the title because ModeName gives the last two variants the same name.
        // Ungraded modes print a cap of 0.
        std::snprintf(title, sizeof title,
                      "Microstrip (w 1, t 0.2, 0.2 above 20 x 0.3, lambda 0.09), %s, cap %g "
                      "lambda, refinement 1, 2, 4",
                      ModeName(options), options.graded ? options.intervalCapOverLambda : 0.0);
        Sequence(
            title, [&](int k) { return Solve(microstrip, Refined(options, k)); }, 3,
            test::kMicrostripReference);
    }
    return 0;
}
