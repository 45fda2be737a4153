#pragma once

// Exact solutions of the London equations for round conductors, in pH/um, for the
// tests and the benchmarks.

#include <cmath>
#include <utility>
#include <vector>

namespace quorl::exact {

/// pH/um per unit of ln: mu0 / (2 pi).
inline constexpr double kMu0Over2Pi = 0.2;

/// Loop inductance of a coax: round wire of radius a inside a shell of inner radius b
/// and outer radius c, all with penetration depth l.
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

/// Inductance of a round wire of radius a, penetration depth l, centre at height h over
/// an ideal ground plane (the mirror), by a multipole series.
///
/// With polar coordinates (r, t) about the centre, t from the upward vertical, and the
/// wire's current scaled so that the field outside is -ln r near it: outside,
/// A = -ln r + sum_m X_m (a/r)^m cos mt plus the images of these sources in the plane,
/// which near the wire are ln(2h) + sum_m Y_m (r/a)^m cos mt; inside,
/// A = psi - sum_m D_m I_m(r/l) cos mt. Continuity of A and dA/dr at r = a gives
/// X_m = rho_m Y_m with rho_m = -x g_m / (2m + x g_m), x = a/l, g_m = I_{m+1}(x)/I_m(x),
/// and Y_m = (-1)^(m+1) s^m / m - sum_n (-1)^(n+m) C(n+m-1, m) s^(n+m) X_n, s = a/(2h);
/// the mean value then gives psi = ln(2h/a) - sum_n (-1)^n s^n X_n + I_0(x)/(x I_1(x)).
/// The series converge like s^m; `modes` of them are solved for.
inline double WireOverMirror(double a, double h, double l, int modes = 40) {
    const double x = a / l, s = a / (2.0 * h);
    const int m = modes;
    // binomial[i][j] = C(i, j), i up to 2m.
    std::vector<std::vector<double>> binomial(2 * m + 1, std::vector<double>(2 * m + 1, 0.0));
    for (int i = 0; i <= 2 * m; ++i) {
        binomial[i][0] = 1.0;
        for (int j = 1; j <= i; ++j)
            binomial[i][j] = binomial[i - 1][j - 1] + (j < i ? binomial[i - 1][j] : 0.0);
    }
    // The system for X_1..X_m, row k for mode k + 1: X + rho (T X) = rho b.
    std::vector<std::vector<double>> system(m, std::vector<double>(m + 1, 0.0));
    for (int i = 1; i <= m; ++i) {
        const double g =
            std::cyl_bessel_i(i + 1.0, x) / std::cyl_bessel_i(static_cast<double>(i), x);
        const double rho = -x * g / (2.0 * i + x * g);
        std::vector<double>& row = system[static_cast<std::size_t>(i - 1)];
        for (int n = 1; n <= m; ++n) {
            const double sign = (n + i) % 2 == 0 ? 1.0 : -1.0;
            row[static_cast<std::size_t>(n - 1)] =
                rho * sign * binomial[n + i - 1][i] * std::pow(s, n + i);
        }
        row[static_cast<std::size_t>(i - 1)] += 1.0;
        row[static_cast<std::size_t>(m)] = rho * (i % 2 == 1 ? 1.0 : -1.0) * std::pow(s, i) / i;
    }
    // Gaussian elimination with partial pivoting.
    for (int k = 0; k < m; ++k) {
        int pivot = k;
        for (int r = k + 1; r < m; ++r) {
            if (std::fabs(system[r][k]) > std::fabs(system[pivot][k])) pivot = r;
        }
        std::swap(system[k], system[pivot]);
        for (int r = k + 1; r < m; ++r) {
            const double f = system[r][k] / system[k][k];
            for (int c = k; c <= m; ++c) system[r][c] -= f * system[k][c];
        }
    }
    std::vector<double> xs(m, 0.0);
    for (int k = m - 1; k >= 0; --k) {
        double sum = system[k][m];
        for (int c = k + 1; c < m; ++c) sum -= system[k][c] * xs[c];
        xs[k] = sum / system[k][k];
    }
    double psi =
        std::log(2.0 * h / a) + std::cyl_bessel_i(0.0, x) / (x * std::cyl_bessel_i(1.0, x));
    for (int n = 1; n <= m; ++n) psi -= (n % 2 == 0 ? 1.0 : -1.0) * std::pow(s, n) * xs[n - 1];
    return kMu0Over2Pi * psi;
}

}  // namespace quorl::exact
