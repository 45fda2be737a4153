#include "solver/BesselFunctions.h"

#include <cmath>

namespace quorl {

double BesselI0(double x) {
    const double ax = std::fabs(x);
    // Below 3.75 the variable y stays under 1; at x = 0 it is 0 and the result is exactly 1.
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        return 1.0 +
               y * (3.5156229 +
                    y * (3.0899424 +
                         y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    // The ratio is inverted so that y stays at most 1 here too: x = 7.5 gives 0.5. Past about 709
    // the exponential overflows to infinity.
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
        const double y = (x / 3.75) * (x / 3.75);
        result =
            ax *
            (0.5 +
             y * (0.87890594 +
                  y * (0.51498869 +
                       y * (0.15084934 + y * (0.02658733 + y * (0.00301532 + y * 0.00032411))))));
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
    // Both branches worked on |x|, so the sign that makes the function odd is put back here.
    return x < 0.0 ? -result : result;
}

double BesselK0(double x) {
    // The logarithm needs x above 0. With x at most 2, BesselI0 is on its small branch. At x = 2
    // the logarithm is 0 and y is 1, so the coefficients simply add up to about 0.113894.
    if (x <= 2.0) {
        const double y = x * x / 4.0;
        return -std::log(x / 2.0) * BesselI0(x) +
               (-0.57721566 +
                y * (0.42278420 +
                     y * (0.23069756 +
                          y * (0.03488590 +
                               y * (0.00262698 + y * (0.00010750 + y * 0.00000740))))));
    }
    const double y = 2.0 / x;
    // For very large x the exponential underflows and the result becomes 0.
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 +
            y * (-0.07832358 +
                 y * (0.02189568 +
                      y * (-0.01062446 + y * (0.00587872 + y * (-0.00251540 + y * 0.00053208))))));
}

double BesselK1(double x) {
    if (x <= 2.0) {
        const double y = x * x / 4.0;
        // The logarithmic term has the opposite sign to the one in BesselK0, and 1/x dominates
        // near 0. At x = 2 the logarithm vanishes and half of 0.279732 is left, about 0.139866.
        return std::log(x / 2.0) * BesselI1(x) +
               (1.0 / x) *
                   (1.0 + y * (0.15443144 + y * (-0.67278579 +
                                                 y * (-0.18156897 +
                                                      y * (-0.01919402 +
                                                           y * (-0.00110404 + y * -0.00004686))))));
    }
    const double y = 2.0 / x;
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 +
            y * (0.23498619 +
                 y * (-0.03655620 +
                      y * (0.01504268 + y * (-0.00780353 + y * (0.00325614 + y * -0.00068245))))));
}

}  // namespace quorl
