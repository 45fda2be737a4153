#include "solver/LineParameters.h"

#include <cmath>
#include <cstddef>

#include "numerics/LapackLu.h"

namespace quorl {

namespace {

/// pH/um * fF/um in s^2/m^2: 1e-6 H/m times 1e-9 F/m.
constexpr double kLcToSi = 1e-15;
/// pH/um over fF/um in ohm^2: 1e-6 H/m over 1e-9 F/m.
constexpr double kLOverCToSi = 1e3;
/// s/m in ps/mm.
constexpr double kSecondsPerMetreInPsPerMm = 1e9;

/// A small n x n matrix, row after row, from 0.
using Square = std::vector<double>;

/// The symmetric part of a matrix indexed from 1, or an empty result when not finite.
Square SymmetricPart(const DenseMatrix& m, int n) {
    Square s(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double value = 0.5 * (m[i + 1][j + 1] + m[j + 1][i + 1]);
            if (!std::isfinite(value)) return {};
            s[static_cast<std::size_t>(i) * n + j] = value;
        }
    }
    return s;
}

Square Multiply(const Square& a, const Square& b, int n) {
    Square c(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const double aik = a[static_cast<std::size_t>(i) * n + k];
            for (int j = 0; j < n; ++j) {
                c[static_cast<std::size_t>(i) * n + j] +=
                    aik * b[static_cast<std::size_t>(k) * n + j];
            }
        }
    }
    return c;
}

/// V diag(f(values)) V^T from the eigenvectors as rows of `vectors` (LapackSymmetricEigen).
template <typename F>
Square Spectral(const Square& vectors, const std::vector<double>& values, int n, F f) {
    Square m(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < n; ++k) {
        const double fk = f(values[static_cast<std::size_t>(k)]);
        const double* const v = vectors.data() + static_cast<std::size_t>(k) * n;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) m[static_cast<std::size_t>(i) * n + j] += fk * v[i] * v[j];
        }
    }
    return m;
}

/// Eigen decomposition of a symmetric positive definite matrix; false when it is not.
bool PositiveDefiniteEigen(Square a, int n, Square& vectors, std::vector<double>& values) {
    if (!LapackSymmetricEigen(a, n, values)) return false;
    for (const double v : values) {
        if (!(v > 0.0) || !std::isfinite(v)) return false;
    }
    vectors = std::move(a);
    return true;
}

}  // namespace

std::optional<LineParameters> ComputeLineParameters(const DenseMatrix& inductance,
                                                    const DenseMatrix& capacitance) {
    const int n = inductance.rows();
    if (n == 0 || inductance.columns() != n || capacitance.rows() != n ||
        capacitance.columns() != n) {
        return std::nullopt;
    }
    const Square l = SymmetricPart(inductance, n);
    const Square c = SymmetricPart(capacitance, n);
    if (l.empty() || c.empty()) return std::nullopt;

    // C = U diag(c) U^T; M = C^1/2 L C^1/2 is symmetric and similar to CL and LC.
    Square u;
    std::vector<double> cValues;
    if (!PositiveDefiniteEigen(c, n, u, cValues)) return std::nullopt;
    const Square cRoot = Spectral(u, cValues, n, [](double x) { return std::sqrt(x); });
    const Square cInverseRoot =
        Spectral(u, cValues, n, [](double x) { return 1.0 / std::sqrt(x); });
    Square m = Multiply(Multiply(cRoot, l, n), cRoot, n);
    for (int i = 0; i < n; ++i) {  // symmetric up to rounding; make it exactly so
        for (int j = 0; j < i; ++j) {
            const double mean = 0.5 * (m[static_cast<std::size_t>(i) * n + j] +
                                       m[static_cast<std::size_t>(j) * n + i]);
            m[static_cast<std::size_t>(i) * n + j] = m[static_cast<std::size_t>(j) * n + i] = mean;
        }
    }
    Square w;
    std::vector<double> mValues;  // ascending: the fastest mode first
    if (!PositiveDefiniteEigen(m, n, w, mValues)) return std::nullopt;

    LineParameters line;
    for (const double mu : mValues) {
        const double slowness = std::sqrt(mu * kLcToSi);  // s/m
        line.modes.push_back(
            {1.0 / (slowness * kSpeedOfLight), slowness * kSecondsPerMetreInPsPerMm});
    }
    const Square mRoot = Spectral(w, mValues, n, [](double x) { return std::sqrt(x); });
    const Square z = Multiply(Multiply(cInverseRoot, mRoot, n), cInverseRoot, n);
    line.impedance = AllocMatrix(1, n, 1, n);
    const double ohms = std::sqrt(kLOverCToSi);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            line.impedance[i + 1][j + 1] = ohms * z[static_cast<std::size_t>(i) * n + j];
        }
    }
    return line;
}

}  // namespace quorl
