#pragma once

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

}  // namespace quorl
