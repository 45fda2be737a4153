// quorl_dielectric_bench: what dielectric regions cost and how accurate their capacitance
// is. Cost: a CPW on a substrate and a microstrip on a layer, each run with its regions
// and with a homogeneous `eps` instead (the same conductors and mesh), alternating in one
// process; the median of the pairs' ratios of the two run times, and the ratio of the
// two runs' least times (the runs least disturbed by other work: the target's figure).
// Accuracy (--accuracy): C, C0 and C/C0 on meshes refined 1, 2, 4, 8 times, the
// Richardson extrapolation of the last three, and the error of the default mesh against
// it and against the reference values of a finer study.
//
//   quorl_dielectric_bench               N about 1000 and 2000, 5 repetitions
//   quorl_dielectric_bench --short       N about 1000, 2 repetitions
//   quorl_dielectric_bench --accuracy    the refinement sequences
//   option: --repeat R

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MessageChannel.h"
#include "solver/InductanceSolver.h"

namespace quorl::bench {
namespace {

using Clock = std::chrono::steady_clock;

/// A cross-section with its interval counts scaled by s: the dielectric lines and the
/// homogeneous `eps` line that replaces them.
struct Case {
    const char* name;
    std::string (*conductors)(double s);
    const char* regions;
    const char* homogeneous;
    /// C and C0 of the default mesh's cross-section (fF/um) from a separate study: the
    /// electrostatic system on a conductor mesh of its own, conductors and interfaces
    /// graded u^5 toward every corner, every interval split in 4 to 32, extrapolated
    /// from the last three at their observed order (1.75); within 2e-6 fF/um.
    double referenceC, referenceC0;
};

/// Interval count n scaled by s, as text.
std::string Count(int n, double s) { return std::to_string(static_cast<int>(std::lround(n * s))); }

/// CPW: a 10 um strip, 6 um slots, 40 um grounds, 0.1 um thick, on 20 um of eps 11.45.
std::string Cpw(double s) {
    return "box -51 -11 0 0.1 0 " + Count(100, s) + " 3\nbox 11 51 0 0.1 0 " + Count(100, s) +
           " 3\nbox -5 5 0 0.1 1 " + Count(50, s) + " 3\nlambda 0.09 0.09\n";
}

/// Microstrip: a 4 um strip, 0.2 um thick, on 0.2 um of eps 4 over a 40 um ground.
std::string Microstrip(double s) {
    return "box -20 20 -0.3 0 0 " + Count(200, s) + " 6\nbox -2 2 0.2 0.4 1 " + Count(60, s) +
           " 8\nlambda 0.09 0.09\n";
}

const Case kCases[] = {
    {"CPW on a substrate", Cpw, "layer -20 0 11.45\n", "eps 11.45\n", 0.157609, 0.0264880},
    {"microstrip on a layer", Microstrip, "layer 0 0.2 4\n", "eps 4\n", 0.772075, 0.212882},
};

Problem Read(const std::string& text) {
    Problem problem;
    const ReadResult read = problem.readText(text, "<bench>", [](const std::string&) {});
    if (read.status != ReadStatus::Ok) {
        std::fprintf(stderr, "bench input refused: %s\n", read.message.c_str());
        std::exit(1);
    }
    return problem;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

/// One run: its seconds (0 when it failed) and result.
double TimedRun(const Problem& problem, SolveResult& result, int& size, int refinement = 1) {
    SolverOptions options;
    options.discretisation.refinement = refinement;
    InductanceSolver solver(problem, options);
    const auto start = Clock::now();
    result = solver.Run();
    size = static_cast<int>(solver.systemSize());
    return result.ok() ? std::chrono::duration<double>(Clock::now() - start).count() : 0.0;
}

int Cost(bool quick, int repeat) {
    std::printf(
        "A run with dielectric regions over the same run with a homogeneous eps;\n"
        "%d OpenMP threads, %d alternating pair(s) per row, seconds\n\n",
        omp_get_max_threads(), repeat);
    std::printf("%-22s %6s | %8s %8s %8s | %8s %8s\n", "cross-section", "N", "eps", "regions",
                "lines", "ratio", "minima");
    const std::vector<double> scales = quick ? std::vector<double>{2} : std::vector<double>{2, 4};
    double worst = 0.0;
    for (const Case& c : kCases) {
        for (const double s : scales) {
            const Problem plain = Read(c.conductors(s) + c.homogeneous);
            const Problem regions = Read(c.conductors(s) + c.regions);
            std::vector<double> plainTimes, regionTimes, lines, ratios;
            int n = 0;
            for (int r = 0; r < repeat; ++r) {
                SolveResult result;
                const double a = TimedRun(plain, result, n);
                const double b = TimedRun(regions, result, n);
                if (!(a > 0.0 && b > 0.0)) return 1;
                plainTimes.push_back(a);
                regionTimes.push_back(b);
                lines.push_back(result.timings.lines);
                ratios.push_back(b / a);
            }
            const double least = *std::min_element(regionTimes.begin(), regionTimes.end()) /
                                 *std::min_element(plainTimes.begin(), plainTimes.end());
            worst = std::max(worst, least);
            std::printf("%-22s %6d | %8.3f %8.3f %8.3f | %8.3f %8.3f\n", c.name, n,
                        Median(plainTimes), Median(regionTimes), Median(lines), Median(ratios),
                        least);
            std::fflush(stdout);
        }
    }
    std::printf("\nTarget: regions cost at most 1.5 times the homogeneous run: largest %.3f: %s\n",
                worst, worst <= 1.5 ? "met" : "NOT met");
    return 0;
}

int Accuracy() {
    for (const Case& c : kCases) {
        std::printf("%s\n%6s %8s %16s %16s %16s\n", c.name, "refine", "N", "C", "C0", "C/C0");
        std::vector<double> cs, c0s, ratios;
        for (int level = 0; level < 4; ++level) {
            const Problem problem = Read(c.conductors(1) + c.regions);
            SolveResult result;
            int n = 0;
            if (!(TimedRun(problem, result, n, 1 << level) > 0.0)) return 1;
            cs.push_back(result.capacitance[1][1]);
            c0s.push_back(result.capacitanceVacuum[1][1]);
            ratios.push_back(cs.back() / c0s.back());
            std::printf("%6d %8d %16.10g %16.10g %16.10g\n", 1 << level, n, cs.back(), c0s.back(),
                        ratios.back());
            std::fflush(stdout);
        }
        // Richardson of the last three: the observed order and the limit.
        auto limit = [](const std::vector<double>& v, double& order) {
            const double a = v[1], b = v[2], d = v[3];
            const double ratio = (a - b) / (b - d);
            order = std::log2(std::fabs(ratio));
            return d - (b - d) / (ratio - 1.0);
        };
        double pc = 0, p0 = 0, pr = 0;
        const double lc = limit(cs, pc), l0 = limit(c0s, p0), lr = limit(ratios, pr);
        std::printf("%6s %8s %16.10g %16.10g %16.10g\n", "limit", "", lc, l0, lr);
        std::printf("%6s %8s %16.3f %16.3f %16.3f\n", "order", "", pc, p0, pr);
        std::printf("%6s %8s %16.2e %16.2e %16.2e\n", "error", "", cs[0] / lc - 1.0,
                    c0s[0] / l0 - 1.0, ratios[0] / lr - 1.0);
        // The uniform sequence converges too slowly for its limit to be a reference.
        const double referenceRatio = c.referenceC / c.referenceC0;
        std::printf("%6s %8s %16.10g %16.10g %16.10g\n", "ref.", "", c.referenceC, c.referenceC0,
                    referenceRatio);
        std::printf("%6s %8s %16.2e %16.2e %16.2e\n\n", "error", "", cs[0] / c.referenceC - 1.0,
                    c0s[0] / c.referenceC0 - 1.0, ratios[0] / referenceRatio - 1.0);
    }
    return 0;
}

}  // namespace
}  // namespace quorl::bench

int main(int argc, char** argv) {
    bool quick = false, accuracy = false;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--short") {
            quick = true;
            repeat = 2;
        } else if (a == "--accuracy") {
            accuracy = true;
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: quorl_dielectric_bench [--short] [--accuracy] [--repeat R]\n");
            return 2;
        }
    }
    quorl::InstallWindowSink([](const std::string&) {});
    return accuracy ? quorl::bench::Accuracy() : quorl::bench::Cost(quick, repeat);
}
