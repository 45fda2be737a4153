// The estimated error of a default run (the file's own mesh) against its true error: for
// the closed-form cases (the coax and a round wire over the mirror plane at several
// meshes) against the exact London solution, for every shipped example against a `tol`
// run whose own estimate is far below the default run's error. Prints, entry by entry,
// the default run's value, its true error, its estimate and their ratio (the estimate
// covers the error where the ratio is at least 1; the target keeps it within 20).
//
//   quorl_mesh_estimate_bench            every case, references at tol 1e-6
//   quorl_mesh_estimate_bench --short    the closed-form cases only

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run/Compute.h"
#include "run/RunSettings.h"
#include "support/ExactLondonSolutions.h"

namespace quorl {
namespace {

// Reads the steady clock, so an adjustment of the system time during a long solve can't distort
// the result.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes the solve out of a local record by move, so record.solve must be set once Compute returns.
// The time, taken only when a pointer is passed, spans the whole Compute call, estimate included.
SolveResult Run(const Problem& problem, double tolerance, double* seconds = nullptr) {
    RunSettings settings;
    settings.tolerance = tolerance;
    RunObserver silent;
    const auto start = std::chrono::steady_clock::now();
    RunRecord record = Compute(problem, settings, silent);
    if (seconds) *seconds = Seconds(start);
    return std::move(*record.solve);
}

// Messages of the reader go to an empty sink, which keeps them out of the printed table.
Problem Read(const std::string& text) {
    Problem problem;
    problem.readText(text, "case.quorlin", [](const std::string&) {});
    return problem;
}

// Running extremes of estimate / true error over the rows of both case groups. The start values
// give way to the first ordinary ratio.
struct Tally {
    double lowest = INFINITY, highest = 0.0;
    int entries = 0, uncovered = 0;
    void Add(double ratio) {
        ++entries;
        lowest = std::min(lowest, ratio);
        highest = std::max(highest, ratio);
        // Written as a negation so that a NaN ratio (0/0) counts as uncovered; such a ratio leaves
        // lowest and highest as they were, since its comparisons are false.
        if (!(ratio >= 1.0)) ++uncovered;
    }
};

void Header() {
    std::printf("%-36s %5s %6s %12s %10s %10s %7s\n", "case", "entry", "N", "value", "true err",
                "estimate", "ratio");
}

/// One entry: errors relative to the reference.
void Entry(const char* name, const char* entry, std::int64_t n, double value, double reference,
           double estimate, Tally& tally) {
    // For value 1.02, reference 1.00 and estimate 0.05 the true error is 0.02 and the ratio 2.5.
    // An exact hit with a positive estimate gives an infinite ratio, which counts as covered.
    const double truth = std::fabs(value - reference);
    const double ratio = estimate / truth;
    tally.Add(ratio);
    // Both errors are divided by the same |reference| for printing, so the ratio of the two
    // columns is still the one tallied.
    std::printf("%-36s %5s %6lld %12.7g %10.2e %10.2e %7.2f%s\n", name, entry,
                static_cast<long long>(n), value, truth / std::fabs(reference),
                estimate / std::fabs(reference), ratio, ratio >= 1.0 ? "" : "  NOT covered");
}

// Tolerance 0 keeps each case on the mesh written in its text, so the interval counts set here are
// the ones tested.
void ClosedForms(Tally& tally) {
    for (const int scale : {1, 2, 4}) {
        // The counts keep the proportion 3:6:8 while the mesh is refined, from 30/60/80 up to
        // 120/240/320.
        const int wire = 30 * scale, inner = 60 * scale, outer = 80 * scale;
        for (const double lambda : {0.09, 0.5}) {
            // The radii 1, 3 and 4 must agree with the arguments of exact::Coax below, or the
            // error is measured against another geometry. std::to_string writes six decimals, so a
            // lambda needing more would differ between the input text and the exact solution.
            const std::string text =
                "pt o 0 0\nelp c 1 o 1 anticlock " + std::to_string(wire) + "\nelp c 0 o 3 clock " +
                std::to_string(inner) + "\nelp c 0 o 4 anticlock " + std::to_string(outer) +
                "\nlambda " + std::to_string(lambda) + " " + std::to_string(lambda) + "\n";
            const SolveResult r = Run(Read(text), 0.0);
            char name[64];
            std::snprintf(name, sizeof name, "coax %d/%d/%d lambda %g", wire, inner, outer, lambda);
            Entry(name, "1,1", r.systemSize, r.L(1, 1), exact::Coax(1, 3, 4, lambda),
                  r.meshEstimate->inductanceError[1][1], tally);
        }
    }
    for (const int intervals : {20, 40, 80, 160}) {
        // With radius 0.5 the gap between wire and mirror plane is 1.0 for the first height and
        // 0.1 for the second, the harder case of close surfaces.
        for (const double h : {1.5, 0.6}) {
            // The radius 0.5 and lambda 0.09 are repeated as literals in the exact::MirrorWire
            // call; change them together.
            const std::string text = "symm\nel c 1 " + std::to_string(intervals) + " 0 " +
                                     std::to_string(h) + " 0.5 0\nlambda 0.09 0.09\n";
            const SolveResult r = Run(Read(text), 0.0);
            char name[64];
            std::snprintf(name, sizeof name, "mirror wire r 0.5 h %g, %d", h, intervals);
            Entry(name, "1,1", r.systemSize, r.L(1, 1), exact::MirrorWire(0.5, h, 0.09),
                  r.meshEstimate->inductanceError[1][1], tally);
        }
    }
}

void Examples(double tolerance, Tally& tally) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUORL_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".quorlin") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the rows of two runs comparable.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
        Problem problem;
        if (problem.read(path.string(), [](const std::string&) {}).status != ReadStatus::Ok) {
            std::printf("%s: not read\n", path.filename().c_str());
            continue;
        }
        // Clears a tolerance read from the file, so that the two runs differ just in the one
        // handed to Run.
        problem.tolerance = 0.0;
        double seconds = 0.0, referenceSeconds = 0.0;
        const SolveResult r = Run(problem, 0.0, &seconds);
        const SolveResult reference = Run(problem, tolerance, &referenceSeconds);
        const std::string name = path.stem().string();
        // The estimate is required of the default run alone, because the reference supplies values
        // and no errors. A failed file adds nothing to the tally.
        if (!r.ok() || !reference.ok() || !r.meshEstimate) {
            std::printf("%-36s failed: %s %s\n", name.c_str(), r.message.c_str(),
                        reference.message.c_str());
            continue;
        }
        const int n = r.conductorCount;
        if (r.aggressorMode) {
            for (int j = 0; j < n; ++j) {
                // The aggressor arrays count from 0, while the printed labels and the L(i, j)
                // matrices count from 1.
                const auto k = static_cast<std::size_t>(j);
                char entry[32];
                std::snprintf(entry, sizeof entry, "L%d", j + 1);
                Entry(name.c_str(), entry, r.systemSize, r.aggressorInductance[k],
                      reference.aggressorInductance[k], r.meshEstimate->aggressorInductanceError[k],
                      tally);
                // A flux of exactly zero in the default run gets no row; with a zero reference
                // too, its relative errors would be 0/0.
                if (std::fabs(r.aggressorFlux[k]) > 0.0) {
                    std::snprintf(entry, sizeof entry, "F%d", j + 1);
                    Entry(name.c_str(), entry, r.systemSize, r.aggressorFlux[k],
                          reference.aggressorFlux[k], r.meshEstimate->aggressorFluxError[k], tally);
                }
            }
        } else {
            for (int i = 1; i <= n; ++i) {
                // Starts at the diagonal so that each mutual pair is tallied once: three
                // conductors give six rows, 1,1 to 3,3.
                for (int j = i; j <= n; ++j) {
                    char entry[32];
                    std::snprintf(entry, sizeof entry, "%d,%d", i, j);
                    Entry(name.c_str(), entry, r.systemSize, r.L(i, j), reference.L(i, j),
                          r.meshEstimate->inductanceError[i][j], tally);
                }
            }
        }
        std::printf(
            "%-36s default run with its estimate %.2f s (companion N = %lld), "
            "reference N = %lld\n",
            "", seconds, static_cast<long long>(r.meshEstimate->companionSize),
            static_cast<long long>(reference.systemSize));
    }
}

}  // namespace
}  // namespace quorl

int main(int argc, char** argv) {
    using namespace quorl;
    // Looks at the first argument only; with anything else there the examples run as well.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    Tally tally;
    Header();
    ClosedForms(tally);
    // The closed forms have already added 14 entries (3 x 2 coax, 4 x 2 mirror wire), which is the
    // whole tally of a short run.
    if (!quick) Examples(1e-6, tally);
    std::printf(
        "\n%d entries: estimate / true error from %.2f to %.2f; %d not covered "
        "(targets: at least 1, at most 20)\n",
        tally.entries, tally.lowest, tally.highest, tally.uncovered);
    // The exit code is 0 even with uncovered entries; the verdict is in the printed summary.
    return 0;
}
