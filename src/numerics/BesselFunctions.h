#pragma once

#include <cmath>

#include "numerics/VectorMath.h"

// Polynomial approximations of the modified Bessel functions (Abramowitz and Stegun,
// formulas 9.8.1 to 9.8.8, coefficients as printed there). Absolute error of the
// polynomial parts below about 2e-7; relative to e^x/sqrt(x) or e^-x/sqrt(x) on the
// large-argument branches.

namespace quorl {

/// I0(x); even in x. |x| < 3.75: 9.8.1; otherwise 9.8.2.
double BesselI0(double x);
/// I1(x); odd in x. |x| < 3.75: 9.8.3; otherwise 9.8.4.
double BesselI1(double x);
/// K0(x) for x > 0. x <= 2: 9.8.5; otherwise 9.8.6.
double BesselK0(double x);
/// K1(x) for x > 0. x <= 2: 9.8.7; otherwise 9.8.8.
double BesselK1(double x);

// The polynomials of the formulas, by Horner's rule; y is the formula's variable.
namespace bessel {

/// 9.8.1, y = (x / 3.75)^2.
inline double I0Small(double y) {
    return 1.0 + y * (3.5156229 +
                      y * (3.0899424 +
                           y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
}
/// 9.8.3 without its factor |x|, y = (x / 3.75)^2.
inline double I1Small(double y) {
    return 0.5 +
           y * (0.87890594 +
                y * (0.51498869 +
                     y * (0.15084934 + y * (0.02658733 + y * (0.00301532 + y * 0.00032411)))));
}
/// 9.8.5 without its logarithmic term, y = x^2 / 4.
inline double K0Small(double y) {
    return -0.57721566 +
           y * (0.42278420 +
                y * (0.23069756 +
                     y * (0.03488590 + y * (0.00262698 + y * (0.00010750 + y * 0.00000740)))));
}
/// 9.8.7 without its logarithmic term and its factor 1/x, y = x^2 / 4.
inline double K1Small(double y) {
    return 1.0 +
           y * (0.15443144 +
                y * (-0.67278579 +
                     y * (-0.18156897 + y * (-0.01919402 + y * (-0.00110404 + y * -0.00004686)))));
}
/// 9.8.6 without its factor e^-x / sqrt(x), y = 2 / x.
inline double K0Large(double y) {
    return 1.25331414 +
           y * (-0.07832358 +
                y * (0.02189568 +
                     y * (-0.01062446 + y * (0.00587872 + y * (-0.00251540 + y * 0.00053208)))));
}
/// 9.8.8 without its factor e^-x / sqrt(x), y = 2 / x.
inline double K1Large(double y) {
    return 1.25331414 +
           y * (0.23498619 +
                y * (-0.03655620 +
                     y * (0.01504268 + y * (-0.00780353 + y * (0.00325614 + y * -0.00068245)))));
}

}  // namespace bessel

/// K0(x) and K1(x) together for x > 0, by the formulas of BesselK0 and BesselK1, with
/// 1 / x and ln(x / 2) supplied by the caller (the logarithm is used for x <= 2, where
/// I0 and I1 stay on their polynomial branches); one exponential and one square root
/// serve both functions for x > 2. Both branches are computed and one is selected, and no
/// division is made, so loops over it vectorize well. Equal to BesselK0 and BesselK1 up
/// to rounding; 0 where e^-x < 3.3e-308.
inline void BesselK0K1(double x, double inverseX, double logHalfX, double& k0, double& k1) {
    const double s = x * x * (1.0 / (3.75 * 3.75));
    const double y = x * x * 0.25;
    const double k0Small = -logHalfX * bessel::I0Small(s) + bessel::K0Small(y);
    const double k1Small = logHalfX * (x * bessel::I1Small(s)) + inverseX * bessel::K1Small(y);
    const double scale = VectorExp(-x) * std::sqrt(inverseX);
    const double w = 2.0 * inverseX;
    const double k0Large = scale * bessel::K0Large(w);
    const double k1Large = scale * bessel::K1Large(w);
    const bool small = x <= 2.0;
    k0 = small ? k0Small : k0Large;
    k1 = small ? k1Small : k1Large;
}

}  // namespace quorl
