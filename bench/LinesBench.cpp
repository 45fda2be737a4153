// What the capacitance and the line parameters add to a run: the benchmark
// cross-sections computed with and without "eps", the runs alternating in one process,
// medians of the whole Run and of its lines phase (the single-layer block taken from the
// filled system, the electrostatic solve, the line parameters and their report). A run
// with eps does the same work as one without, plus its lines phase, so the addition is
// the lines phase over the run without eps. On a machine shared with other work the
// medians move with its load (the difference of the two runs' medians most); the minima,
// the least disturbed runs, give the target's figure.
//
//   quorl_lines_bench            N about 1000, 2000 and 4000, 3 repetitions
//   quorl_lines_bench --short    N about 500 and 1000, 1 repetition
//   option: --repeat R

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchGeometry.h"
#include "core/MessageChannel.h"
#include "solver/InductanceSolver.h"

namespace quorl::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

/// One whole run; its seconds and the seconds of its lines phase.
bool TimedRun(const Problem& problem, double& seconds, double& lines) {
    InductanceSolver solver(problem);
    const auto start = Clock::now();
    const bool ok = solver.Run().ok();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lines = solver.phaseTimes().lines;
    return ok;
}

int Main(bool quick, int repeat) {
    InstallWindowSink([](const std::string&) {});
    const std::vector<int> targets =
        quick ? std::vector<int>{500, 1000} : std::vector<int>{1000, 2000, 4000};
    std::printf(
        "Capacitance and line parameters (eps 3.9) against the same run without eps;\n"
        "%d OpenMP threads, medians of %d alternating repetition(s), seconds\n\n",
        omp_get_max_threads(), repeat);
    std::printf("%-18s %6s | %8s %8s %8s %8s %10s | %8s %8s %8s\n", "", "", "medians", "", "", "",
                "", "minima", "", "");
    std::printf("%-18s %6s | %8s %8s %8s %8s %10s | %8s %8s %8s\n", "cross-section", "N", "run",
                "run+eps", "lines", "added", "difference", "run", "lines", "added");
    {
        // The first run of a process starts its threads and touches its code.
        double s = 0, l = 0;
        Problem warmUp = MakeBenchProblem(BenchGeometry::kMicrostrip, 500);
        warmUp.eps = 1.0;
        if (!TimedRun(warmUp, s, l)) return 1;
    }
    double worst = 0.0;
    for (const BenchGeometry geometry :
         {BenchGeometry::kMicrostrip, BenchGeometry::kCoupledStripline, BenchGeometry::kCoax}) {
        int lastN = 0;
        for (const int target : targets) {
            Problem plain = MakeBenchProblem(geometry, target);
            const int n = SystemSizeOf(plain);
            if (n == lastN) continue;  // the coax stops growing at 500 intervals a circle
            lastN = n;
            Problem withEps = plain;
            withEps.eps = 3.9;
            std::vector<double> without, with, lines;
            for (int r = 0; r < repeat; ++r) {
                double s = 0, l = 0;
                if (!TimedRun(plain, s, l)) return 1;
                without.push_back(s);
                if (!TimedRun(withEps, s, l)) return 1;
                with.push_back(s);
                lines.push_back(l);
            }
            const double added = Median(lines) / Median(without);
            const double difference = (Median(with) - Median(without)) / Median(without);
            const double addedAtBest = Minimum(lines) / Minimum(without);
            worst = std::max(worst, addedAtBest);
            std::printf("%-18s %6d | %8.3f %8.3f %8.3f %7.1f%% %9.1f%% | %8.3f %8.3f %7.1f%%\n",
                        Name(geometry).c_str(), n, Median(without), Median(with), Median(lines),
                        100.0 * added, 100.0 * difference, Minimum(without), Minimum(lines),
                        100.0 * addedAtBest);
            std::fflush(stdout);
        }
    }
    std::printf(
        "\nTarget: eps adds at most 30 %% to a run (lines phase over the run without "
        "eps, minima): largest addition %.1f %%: %s\n",
        100.0 * worst, worst <= 0.3 ? "met" : "NOT met");
    return 0;
}

}  // namespace
}  // namespace quorl::bench

int main(int argc, char** argv) {
    bool quick = false;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--short") {
            quick = true;
            repeat = 1;
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: quorl_lines_bench [--short] [--repeat R]\n");
            return 2;
        }
    }
    return quorl::bench::Main(quick, repeat);
}
