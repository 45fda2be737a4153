// The refinement loop of `tol` against its targets: for the closed-form cases (the coax
// at three penetration depths, a wire over the mirror plane) the meshes it solves, the
// finest system size, the true error against the exact London solution, the estimate
// and the wall time; for the microstrip with corners, the same beside the wall time of
// the file's default run.
//
//   quorl_tolerance_bench           all cases (the microstrip at tol 1e-4 and 1e-5, its
//                                   meshes capped at 16000 unknowns)
//   quorl_tolerance_bench --short   the closed-form cases only
//   quorl_tolerance_bench --full    the microstrip at 3e-6 as well, with the loop's own
//                                   cap of 40000

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/MessageChannel.h"
#include "solver/InductanceSolver.h"
#include "solver/RefinedSolve.h"
#include "support/ExactLondonSolutions.h"
#include "support/TestProblems.h"

namespace quorl {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Outcome {
    SolveResult result;
    double seconds = 0.0;
};

Outcome Tolerance(const Problem& problem, double tolerance, const RefinementPlan& plan = {}) {
    RunObserver silent;
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome{SolveToTolerance(problem, {}, tolerance, silent, plan), 0.0};
    outcome.seconds = Seconds(start);
    return outcome;
}

void Header() {
    std::printf("%-34s %7s %6s %8s %14s %10s %10s %8s %8s\n", "case", "tol", "meshes", "finest N",
                "value", "true err", "estimate", "reached", "time s");
}

/// One row; errors relative to the value, the true error "-" without an exact value.
void Row(const char* name, double tolerance, const Outcome& o, double exact) {
    const SolveResult& r = o.result;
    if (!r.ok()) {
        std::printf("%-34s failed: %s\n", name, r.message.c_str());
        return;
    }
    const double value = r.L(1, 1);
    const double estimate = r.refinement->Error(1, 1) / std::fabs(value);
    char truth[32] = "-";
    if (!std::isnan(exact))
        std::snprintf(truth, sizeof truth, "%.2e", std::fabs(value - exact) / exact);
    std::printf("%-34s %7.0e %6d %8ld %14.10g %10s %10.2e %8s %8.2f\n", name, tolerance,
                r.refinement->meshes, static_cast<long>(r.systemSize), value, truth, estimate,
                r.refinement->toleranceReached() ? "yes" : "no", o.seconds);
}

}  // namespace
}  // namespace quorl

int main(int argc, char** argv) {
    using namespace quorl;
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const bool fullRun = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    InstallWindowSink([](const std::string&) {});

    std::printf("Errors are relative to the value; the estimate is the loop's own.\n\n");
    Header();
    for (const double lambda : {0.01, 0.09, 1.0}) {
        char name[64];
        std::snprintf(name, sizeof name, "coax, lambda %g", lambda);
        Row(name, 1e-6, Tolerance(test::CoaxProblem(lambda, 8), 1e-6),
            exact::Coax(1, 3, 4, lambda));
    }
    Row("wire over mirror, lambda 0.2", 1e-6, Tolerance(test::MirrorWireProblem(0.2, 16), 1e-6),
        exact::MirrorWire(1, 2, 0.2));
    if (shortRun) return 0;

    const Problem microstrip = test::MicrostripProblem();
    const auto start = std::chrono::steady_clock::now();
    const SolveResult plain = InductanceSolver(microstrip).Run();
    const double plainSeconds = Seconds(start);
    RefinementPlan plan;
    if (!fullRun) plan.maxUnknowns = 16000;
    Row("microstrip", 1e-4, Tolerance(microstrip, 1e-4, plan), test::kMicrostripReference);
    const Outcome refined = Tolerance(microstrip, 1e-5, plan);
    Row("microstrip", 1e-5, refined, test::kMicrostripReference);
    if (fullRun) {
        Row("microstrip", 3e-6, Tolerance(microstrip, 3e-6, plan), test::kMicrostripReference);
    }
    std::printf(
        "\nMicrostrip default run: N = %ld, value %.10g, %.2f s; the tol 1e-5 run takes %.1f "
        "times as long (cap %ld unknowns); true errors against %.10g\n",
        static_cast<long>(plain.systemSize), plain.L(1, 1), plainSeconds,
        refined.seconds / plainSeconds, static_cast<long>(plan.maxUnknowns),
        test::kMicrostripReference);
    if (refined.result.ok()) {
        std::printf("Microstrip: the default run is %.2e below the tol run's extrapolated value\n",
                    (refined.result.L(1, 1) - plain.L(1, 1)) / refined.result.L(1, 1));
    }
    return 0;
}
