#pragma once

// Closed forms of integrals of ln|t - e| over parameter intervals, used to integrate
// the logarithmic singularity of the self terms exactly. Arguments closer to the
// singular point than 1e-10 take the limit 0 of x ln|x| and x^2 ln|x|.

namespace quorl {

/// x (ln|x| - 1) if |x| > 1e-10, else 0: an antiderivative of ln|x|.
double LogAntiderivative(double x);
/// x^2/2 (ln|x| - 1/2) - s x (ln|x| - 1) if |x| > 1e-10, else 0: an antiderivative of
/// (x - s) ln|x|.
double LogLinearAntiderivative(double x, double s);
/// The integral of ln|t - e| from b to a.
double LogIntegral(double a, double b, double e);
/// The integral of (t - d)/(c - d) ln|t - e| from b to a.
double LogLinearIntegral(double a, double b, double c, double d, double e);

}  // namespace quorl
