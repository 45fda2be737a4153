// `tol` on the shipped examples: for each at tol 1e-3, 1e-4 and 1e-5, the finest system the
// refinement solves, its meshes, the whole run's wall time as a ratio to a bare
// factorisation of 4000 unknowns timed in the same process, the peak memory so far, and
// the values against the reference values (when the file name has one) with the
// estimate. Ratios in one process: the machine's speed and load cancel out.
//
//   quorl_adaptive_bench [EXAMPLE...]   default: every example in examples/

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LuFactorisation.h"
#include "run/Compute.h"
#include "run/RunSettings.h"

namespace quorl {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// The wall time of one LAPACK factorisation of a random n x n matrix (the best of three).
double FactorisationSeconds(int n) {
    double best = 1e300;
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int repeat = 0; repeat < 3; ++repeat) {
        DenseMatrix a(1, n, 1, n);
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n) * n; ++i)
            a.data()[i] = uniform(random);
        LuFactorisation lu;
        const auto start = std::chrono::steady_clock::now();
        lu.Factorise(a);
        best = std::min(best, Seconds(start));
    }
    return best;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Self inductances (pH/um; aggressor mode: the aggressor's over mu0). The microstrip's
/// by two routes: uniform refinements of the file's mesh extrapolated (tol 1e-5, 8 meshes,
/// up to 19970 unknowns) and the adapted meshes at tol 1e-5 extrapolated; they agree
/// within the uncertainty given. The others from `quorl --tol 1e-6`, the aggressor's from
/// `--tol 1e-7` (adapted meshes, 3 or 4 meshes up to 8626 to 34109 unknowns), the
/// uncertainty its estimate.
struct Reference {
    double value, uncertainty;
};
const std::map<std::string, Reference>& References() {
    static const std::map<std::string, Reference> references = {
        {"microstrip", {0.09647472, 2e-8}},
        {"stripline", {0.155702265, 1.4e-8}},
        {"parabolic-edges", {0.0951786314, 5.7e-8}},
        {"coupled-microstrips", {0.274957666, 5.9e-8}},
        {"coplanar-waveguide", {0.428674496, 3.3e-7}},
        {"bus", {0.274954561, 9e-9}},
        {"aggressor", {0.218630397, 5.5e-9}},
    };
    return references;
}

void Run(const std::filesystem::path& path, double unitSeconds) {
    Problem problem;
    if (problem.read(path.string(), [](const std::string&) {}).status != ReadStatus::Ok) {
        std::printf("%-22s not read\n", path.stem().c_str());
        return;
    }
    for (const double tolerance : {1e-3, 1e-4, 1e-5}) {
        RunSettings settings;
        settings.tolerance = tolerance;
        RunObserver silent;
        const auto start = std::chrono::steady_clock::now();
        const RunRecord record = Compute(problem, settings, silent);
        const double seconds = Seconds(start);
        if (!record.solve || !record.solve->ok() || !record.solve->refinement) {
            std::printf("%-22s %7.0e failed: %s\n", path.stem().c_str(), tolerance,
                        record.solve ? record.solve->message.c_str() : "not computed");
            continue;
        }
        const SolveResult& r = *record.solve;
        const double value = r.aggressorMode
                                 ? r.aggressorInductance[static_cast<std::size_t>(r.aggressor - 1)]
                                 : r.L(1, 1);
        const double estimate =
            r.aggressorMode ? r.refinement->tableError : r.refinement->Error(1, 1);
        char truth[48] = "-";
        const auto reference = References().find(path.stem().string());
        if (reference != References().end()) {
            std::snprintf(truth, sizeof truth, "%.1e",
                          std::fabs(value - reference->second.value) / std::fabs(value));
        }
        std::printf("%-22s %7.0e %6d %8lld %5.2f %8.0f %15.10f %9.1e %9s %s\n", path.stem().c_str(),
                    tolerance, r.refinement->meshes, static_cast<long long>(r.systemSize),
                    seconds / unitSeconds, PeakMegabytes(), value, estimate / std::fabs(value),
                    truth, r.refinement->toleranceReached() ? "reached" : "NOT reached");
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace quorl

int main(int argc, char** argv) {
    using namespace quorl;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    if (files.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(QUORL_EXAMPLES_DIR)) {
            if (entry.path().extension() == ".quorlin") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    }
    const double unit = FactorisationSeconds(4000);
    std::printf("a bare factorisation of 4000 unknowns: %.2f s (the time unit below)\n", unit);
    std::printf("%-22s %7s %6s %8s %5s %8s %15s %9s %9s\n", "example", "tol", "meshes", "finest N",
                "time", "peak MiB", "L11 (or table)", "estimate", "true err");
    for (const auto& file : files) Run(file, unit);
    return 0;
}
