#include "numerics/BesselFunctions.h"

#include <cmath>

namespace quorl {

double BesselI0(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) return bessel::I0Small((x / 3.75) * (x / 3.75));
    // Falls from 1 at |x| = 3.75 towards 0 as |x| grows, which bounds the polynomial's argument.
    const double y = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            y * (0.01328592 +
                 y * (0.00225319 +
                      y * (-0.00157565 +
                           y * (0.00916281 +
                                y * (-0.02057706 +
                                     y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

double BesselI1(double x) {
    const double ax = std::fabs(x);
    double result;
    if (ax < 3.75) {
        result = ax * bessel::I1Small((x / 3.75) * (x / 3.75));
    } else {
        const double y = 3.75 / ax;
        result =
            (std::exp(ax) / std::sqrt(ax)) *
            (0.39894228 +
             y * (-0.03988024 +
                  y * (-0.00362018 +
                       y * (0.00163801 +
                            y * (-0.01031555 +
                                 y * (0.02282967 +
                                      y * (-0.02895312 + y * (0.01787654 + y * -0.00420059))))))));
    }
    return x < 0.0 ? -result : result;
}

double BesselK0(double x) {
    if (x <= 2.0) return -std::log(x / 2.0) * BesselI0(x) + bessel::K0Small(x * x / 4.0);
    return (std::exp(-x) / std::sqrt(x)) * bessel::K0Large(2.0 / x);
}

double BesselK1(double x) {
    if (x <= 2.0) {
        // Needs x > 0: at 0 the first term would be minus infinity times 0, which is NaN.
        return std::log(x / 2.0) * BesselI1(x) + (1.0 / x) * bessel::K1Small(x * x / 4.0);
    }
    return (std::exp(-x) / std::sqrt(x)) * bessel::K1Large(2.0 / x);
}

}  // namespace quorl
