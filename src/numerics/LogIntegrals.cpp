/*
 * Integrates ln|t - e|, plain or linearly weighted, by shifting the singular point to zero and
 * differencing an antiderivative at both ends.
 */
#include "numerics/LogIntegrals.h"

#include <cmath>

#include "model/BoundaryElement.h"

namespace quorl {

double LogAntiderivative(double x) {
    if (std::fabs(x) > kSmall) return x * (std::log(std::fabs(x)) - 1.0);
    return 0.0;
}

double LogLinearAntiderivative(double x, double s) {
    if (std::fabs(x) > kSmall) {
        const double lnx = std::log(std::fabs(x));
        return 0.5 * x * x * (lnx - 0.5) - s * x * (lnx - 1.0);
    }
    return 0.0;
}

double LogIntegral(double a, double b, double e) {
    return LogAntiderivative(a - e) - LogAntiderivative(b - e);
}

double LogLinearIntegral(double a, double b, double c, double d, double e) {
    // Shifting t by e moves the weight's zero to d - e; c must differ from d.
    return (LogLinearAntiderivative(a - e, d - e) - LogLinearAntiderivative(b - e, d - e)) /
           (c - d);
}

}  // namespace quorl
