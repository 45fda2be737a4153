/*
 * Validates run settings field by field, returning the first complaint or an empty string, and
 * picks the tolerance a run uses.
 */
#include "run/RunSettings.h"

#include "core/Format.h"
#include "model/Tolerance.h"

namespace quorl {

std::string CheckTolerance(double tolerance) { return ToleranceProblem(tolerance); }

std::string CheckThreads(int threads) {
    if (threads >= 1 && threads <= kMaxThreads) return {};
    return Format("threads must be from 1 to %d, not %d", kMaxThreads, threads);
}

std::string RunSettings::Check() const {
    // Zero means not given here, though CheckTolerance refuses it; a negative or NaN value still
    // reaches that check.
    if (tolerance != 0.0) {
        std::string problem = CheckTolerance(tolerance);
        if (!problem.empty()) return problem;
    }
    if (threads != 0) {
        std::string problem = CheckThreads(threads);
        if (!problem.empty()) return problem;
    }
    if (pictureConductor < 1) {
        return Format("the picture's conductor must be 1 or more, not %d", pictureConductor);
    }
    return {};
}

double EffectiveTolerance(const Problem& problem, const RunSettings& settings) {
    // With 0.001 here and 0.01 in the file the run uses 0.001; with 0 here it uses 0.01.
    return settings.tolerance > 0.0 ? settings.tolerance : problem.tolerance;
}

}  // namespace quorl
