#pragma once

// Exact London solutions of the closed-form cases, for the tests and the accuracy bench.

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorl::exact {

/// pH/um per unit of ln: mu0 / (2 pi).
inline constexpr double kMu0Over2Pi = 0.2;

/// Loop inductance of a coax, pH/um: round wire of radius a inside a shell of inner
/// radius b and outer radius c, all with penetration depth l.
inline double Coax(double a, double b, double c, double l) {
    using std::cyl_bessel_i, std::cyl_bessel_k;
    const double wire = (l / a) * cyl_bessel_i(0.0, a / l) / cyl_bessel_i(1.0, a / l);
    const double shell = (l / b) *
                         (cyl_bessel_i(0.0, b / l) * cyl_bessel_k(1.0, c / l) +
                          cyl_bessel_k(0.0, b / l) * cyl_bessel_i(1.0, c / l)) /
                         (cyl_bessel_i(1.0, c / l) * cyl_bessel_k(1.0, b / l) -
                          cyl_bessel_i(1.0, b / l) * cyl_bessel_k(1.0, c / l));
    return kMu0Over2Pi * (std::log(b / a) + wire + shell);
}

/// Loop inductance of a round wire of radius a, centre h above the mirror plane, lambda
/// l, pH/um: the London solution as a series of cylindrical harmonics about the wire's
/// centre. The exterior field is the line current, multipoles c_n r^-n cos(n theta)
/// (theta from the direction toward the plane) and their images, which about the wire's
/// centre are -sum_m binom(m+n-1, n) (2h)^-(m+n) c_m r^n cos(n theta); the interior is
/// C + d_0 I_0(r/l) + sum d_n I_n(r/l) cos(n theta). Matching value and radial derivative
/// at r = a gives C = ln(2h/a) + (l/a) I_0/I_1 - sum (2h)^-m c_m and, for n >= 1,
/// c_n = a^(2n) k_n (1 / (n (2h)^n) + sum_m binom(m+n-1, n) (2h)^-(m+n) c_m), k_n =
/// (x I_(n-1)/I_n - 2n) / (x I_(n-1)/I_n), x = a/l; L = mu0/(2 pi) C. Solved by fixed-point
/// iteration, 60 harmonics (the terms fall as (a/2h)^n).
inline double MirrorWire(double a, double h, double l) {
    constexpr int kHarmonics = 60;
    const double x = a / l;
    std::vector<double> kappa(kHarmonics + 1), c(kHarmonics + 1, 0.0);
    for (int n = 1; n <= kHarmonics; ++n) {
        // x I_n'(x) / I_n(x) = x I_(n-1)/I_n - n, from the ratio's continued fraction
        // (I_n itself overflows for large x): I_(n-1)/I_n = 2n/x + 1/(2(n+1)/x + ...).
        double ratio = 0.0;  // I_(n+k)/I_(n+k-1) built from the top
        for (int k = 400; k >= 1; --k) ratio = 1.0 / (2.0 * (n + k - 1) / x + ratio);
        const double rho = x / ratio - n;  // x I_n'/I_n, with ratio = I_n/I_(n-1)
        kappa[n] = (rho - n) / (rho + n);
    }
    auto binomial = [](int top, int k) {
        double b = 1.0;
        for (int i = 1; i <= k; ++i) b = b * (top - k + i) / i;
        return b;
    };
    const double d = 2.0 * h;
    for (int iteration = 0; iteration < 500; ++iteration) {
        std::vector<double> next(kHarmonics + 1, 0.0);
        double change = 0.0;
        for (int n = 1; n <= kHarmonics; ++n) {
            double e = 1.0 / (n * std::pow(d, n));
            for (int m = 1; m <= kHarmonics; ++m) {
                e += binomial(m + n - 1, n) * std::pow(d, -(m + n)) * c[m];
            }
            next[n] = std::pow(a, 2 * n) * kappa[n] * e;
            change = std::max(change, std::fabs(next[n] - c[n]));
        }
        c = next;
        if (change < 1e-17) break;
    }
    double ratio = 0.0;  // I_1(x)/I_0(x)
    for (int k = 400; k >= 1; --k) ratio = 1.0 / (2.0 * k / x + ratio);
    double constant = std::log(d / a) + (l / a) / ratio;
    for (int m = 1; m <= kHarmonics; ++m) constant -= std::pow(d, -m) * c[m];
    return kMu0Over2Pi * constant;
}

}  // namespace quorl::exact
