#pragma once

// The range of the wanted relative accuracy, wherever one is given: the file's `tol`,
// the command line's --tol, the Python module's tol=.

namespace quorl {

/// The loosest tolerance accepted.
inline constexpr double kMaxTolerance = 0.1;

/// The accepted range as messages name it.
inline constexpr const char* kToleranceRangeText = "above 0 and at most 0.1";

/// True for a tolerance above 0 and at most kMaxTolerance (false for NaN).
inline bool IsValidTolerance(double tolerance) {
    return tolerance > 0.0 && tolerance <= kMaxTolerance;
}

}  // namespace quorl
