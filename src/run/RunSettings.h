#pragma once

#include <functional>
#include <string>

#include "model/Problem.h"
#include "solver/RefinedSolve.h"

namespace quorl {

/// The most threads a run may be given.
inline constexpr int kMaxThreads = 4096;

/// How one computation runs, whoever asks for it (the command line, the window, Python).
struct RunSettings {
    /// The wanted relative accuracy of the refinement loop; 0 leaves the file's `tol`
    /// (none when the file has none). A tolerance given here wins over the file's.
    double tolerance = 0.0;
    /// Threads of the fill and the factorisation; 0 for DefaultThreadCount.
    int threads = 0;
    /// Asked between the phases of the run, during the fill and during the factorisation,
    /// on the thread that called Compute: true ends the run without results. Empty: never.
    std::function<bool()> stopRequested;
    /// Normal mode: the driven conductor whose current density the result holds (1 when
    /// it is not a conductor of the problem).
    int pictureConductor = 1;
    /// How the refinement loop refines and when it gives up.
    RefinementPlan refinement;

    /// What is wrong with these settings, as one line ("tol must be above 0 and at most
    /// 0.1, not 2"); empty when they are valid.
    std::string Check() const;
};

/// What is wrong with a tolerance asked for explicitly (0 is none, so it is refused
/// here), or empty: "tol must be from 1e-08 to 0.1, not 2" (ToleranceProblem).
std::string CheckTolerance(double tolerance);
/// What is wrong with a thread count asked for explicitly (1..kMaxThreads), or empty.
std::string CheckThreads(int threads);

/// The tolerance a run of `problem` with `settings` refines to: the settings' when
/// given, else the file's; 0 for a single solve.
double EffectiveTolerance(const Problem& problem, const RunSettings& settings);

}  // namespace quorl
