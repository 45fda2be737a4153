#pragma once

#include "solver/SolveResult.h"

namespace quorl {

/// Exit statuses of the program; the Python module's results carry the same.
enum ExitStatus : int {
    kExitOk = 0,           ///< results computed, or the window closed normally
    kExitCannotStart = 1,  ///< usage error, input error in batch, log, result file or window failed
    kExitComputeFailed = 2,        ///< the computation reported an error instead of results
    kExitToleranceNotReached = 3,  ///< results computed, but not to the asked tolerance
};

/// The exit status of a computation's result: kExitComputeFailed without results,
/// kExitToleranceNotReached when the refinement loop stopped short of its tolerance,
/// otherwise kExitOk.
inline ExitStatus ExitStatusOf(const SolveResult& result) {
    if (!result.ok()) return kExitComputeFailed;
    if (result.refinement && !result.refinement->toleranceReached())
        return kExitToleranceNotReached;
    return kExitOk;
}

/// The worse of two exit statuses, the status of a run of several files: a computation
/// that gave no results (2), then a file that could not be computed (1), then a tolerance
/// not reached (3), then 0 (the order in which one run's causes already win).
inline int WorseExitStatus(int a, int b) {
    auto rank = [](int status) {
        switch (status) {
            case kExitOk:
                return 0;
            case kExitToleranceNotReached:
                return 1;
            case kExitCannotStart:
                return 2;
            default:
                return 3;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

}  // namespace quorl
