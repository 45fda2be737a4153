#pragma once

#include <string>

#include "core/Format.h"

// The range of the wanted relative accuracy, wherever one is given: the file's `tol`,
// the command line's --tol, the Python module's tol=.

namespace quorl {

/// The loosest tolerance accepted.
inline constexpr double kMaxTolerance = 0.1;

/// The smallest relative error the refinement's estimate can resolve: the kernels'
/// polynomial Bessel approximations hold the values to about 1e-8 whatever the mesh, so
/// a tighter tolerance could never be reached.
inline constexpr double kMinTolerance = 1e-8;

/// True for a tolerance from kMinTolerance to kMaxTolerance (false for NaN).
inline bool IsValidTolerance(double tolerance) {
    return tolerance >= kMinTolerance && tolerance <= kMaxTolerance;
}

/// Why a tolerance is refused, as one line ("tol 1e-20 is below 1e-08, ..."); empty for
/// a valid one.
inline std::string ToleranceProblem(double tolerance) {
    if (IsValidTolerance(tolerance)) return {};
    if (tolerance > 0.0 && tolerance < kMinTolerance) {
        return Format(
            "tol %g is below %g, the smallest relative error the estimate can "
            "resolve (the kernels hold the values to about %g)",
            tolerance, kMinTolerance, kMinTolerance);
    }
    return Format("tol must be from %g to %g, not %g", kMinTolerance, kMaxTolerance, tolerance);
}

}  // namespace quorl
