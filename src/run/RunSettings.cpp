#include "run/RunSettings.h"

#include "core/Format.h"
#include "model/Tolerance.h"

namespace quorl {

std::string RunSettings::Check() const {
    if (tolerance != 0.0 && !IsValidTolerance(tolerance)) {
        return Format("tol must be %s, not %g", kToleranceRangeText, tolerance);
    }
    if (threads < 0 || threads > kMaxThreads) {
        return Format("threads must be from 1 to %d, not %d", kMaxThreads, threads);
    }
    if (pictureConductor < 1) {
        return Format("the picture's conductor must be 1 or more, not %d", pictureConductor);
    }
    return {};
}

double EffectiveTolerance(const Problem& problem, const RunSettings& settings) {
    return settings.tolerance > 0.0 ? settings.tolerance : problem.tolerance;
}

}  // namespace quorl
