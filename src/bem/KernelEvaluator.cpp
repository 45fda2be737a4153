#include "bem/KernelEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/BesselFunctions.h"
#include "numerics/GaussRule.h"
#include "numerics/LogIntegrals.h"
#include "numerics/VectorMath.h"

namespace quorl {

namespace {

/// One piece of a nodal basis function over [p, q]: a ramp with weight 1 at o and 0 at
/// z, or the constant weight 1.
struct BasisPiece {
    double p = 0.0, q = 0.0;
    bool ramp = true;
    double z = 0.0, o = 0.0;
};

struct NodeBasis {
    BasisPiece pieces[2];
    /// What the caller's singular parameter t0 is shifted by (-2 for the last node of a
    /// circle, whose pieces lie left of t = -1).
    double shift = 0.0;
};

BasisPiece Ramp(double p, double q, double o, double z) { return BasisPiece{p, q, true, z, o}; }
BasisPiece Constant(double p, double q) { return BasisPiece{p, q, false, 0.0, 0.0}; }

/// The two pieces of node k's basis function on a meshed element (3 <= ni, 1 <= k <= ni).
NodeBasis BasisOf(const BoundaryElement& element, int k) {
    const int n = element.ni;
    const std::vector<double>& t = element.nodeT;
    NodeBasis basis;
    if (k == 1) {
        basis.pieces[0] = Ramp(t[1], t[2], t[1], t[2]);
        basis.pieces[1] = element.IsOpen() ? Constant(-1.0, t[1]) : Ramp(-1.0, t[1], t[1], -1.0);
    } else if (k == n) {
        if (element.IsOpen()) {
            basis.pieces[0] = Ramp(t[n - 1], t[n], t[n], t[n - 1]);
            basis.pieces[1] = Constant(t[n], 1.0);
        } else {
            basis.pieces[0] = Ramp(-1.0, t[1], -1.0, t[1]);
            basis.pieces[1] = Ramp(t[n - 1] - 2.0, -1.0, -1.0, t[n - 1] - 2.0);
            basis.shift = -2.0;
        }
    } else {
        basis.pieces[0] = Ramp(t[k - 1], t[k], t[k], t[k - 1]);
        basis.pieces[1] = Ramp(t[k], t[k + 1], t[k], t[k + 1]);
    }
    return basis;
}

}  // namespace

double KernelEvaluator::LogKernel(double x, double y) const {
    const double dx = x - obsX, dy = y - obsY;
    const double r2 = dx * dx + dy * dy;
    if (symm == 0) return r2 == 0.0 ? 0.0 : -0.5 * std::log(r2);
    const double ys = y + obsY;
    const double m2 = dx * dx + ys * ys;
    if (r2 != 0.0 && m2 != 0.0) return -0.5 * std::log(r2 / m2);
    // A distance of 0 drops its term.
    if (r2 != 0.0) return -0.5 * std::log(r2);
    if (m2 != 0.0) return 0.5 * std::log(m2);
    return 0.0;
}

double KernelEvaluator::LogKernelNormalDerivative(double x, double y, double nx, double ny) const {
    const double dx = x - obsX, dy = y - obsY;
    const double r2 = dx * dx + dy * dy;
    const double direct = r2 == 0.0 ? 0.0 : (dx * nx + dy * ny) / r2;
    if (symm == 0) return -direct;
    const double ys = y + obsY;
    const double m2 = dx * dx + ys * ys;
    const double image = m2 == 0.0 ? 0.0 : (dx * nx + ys * ny) / m2;
    return image - direct;
}

double KernelEvaluator::K0Kernel(double x, double y) const {
    const double dx = x - obsX, dy = y - obsY;
    const double r = std::sqrt(dx * dx + dy * dy);
    return r == 0.0 ? 0.0 : BesselK0(r / sourceLambda);
}

double KernelEvaluator::K0KernelNormalDerivative(double x, double y, double nx, double ny) const {
    const double dx = x - obsX, dy = y - obsY;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r == 0.0) return 0.0;
    return -BesselK1(r / sourceLambda) * (dx * nx + dy * ny) / (r * sourceLambda);
}

double KernelEvaluator::Integrand(const BoundaryElement& element, double t, KernelKind kind,
                                  double t0) const {
    double x, y, nx, ny;
    switch (kind) {
        case KernelKind::LogDesingularized:
            element.PointAt(t, x, y);
            return LogKernel(x, y) + std::log(std::fabs(t - t0));
        case KernelKind::Log:
            element.PointAt(t, x, y);
            return LogKernel(x, y);
        case KernelKind::LogNormalDerivative:
            element.PointAt(t, x, y);
            element.NormalAt(t, nx, ny);
            return LogKernelNormalDerivative(x, y, nx, ny);
        case KernelKind::Unit:
            return 1.0;
        case KernelKind::K0Desingularized:
            element.PointAt(t, x, y);
            return K0Kernel(x, y) + std::log(std::fabs(t - t0));
        case KernelKind::K0:
            element.PointAt(t, x, y);
            return K0Kernel(x, y);
        case KernelKind::K0NormalDerivative:
            element.PointAt(t, x, y);
            element.NormalAt(t, nx, ny);
            return K0KernelNormalDerivative(x, y, nx, ny);
    }
    return 0.0;
}

double KernelEvaluator::IntegrateLinear(const BoundaryElement& element, double p, double q,
                                        double z, double o, KernelKind kind, double t0) const {
    const double h = (q - p) / 2.0, m = (p + q) / 2.0;
    double sum = 0.0;
    for (int i = 0; i < kGaussPoints; ++i) {
        const double t = m + h * kGaussAbscissae[i];
        sum += (t - z) * Integrand(element, t, kind, t0) * h * kGaussWeights[i];
    }
    return sum / (o - z);
}

double KernelEvaluator::IntegrateConstant(const BoundaryElement& element, double p, double q,
                                          KernelKind kind, double t0) const {
    const double h = (q - p) / 2.0, m = (p + q) / 2.0;
    double sum = 0.0;
    for (int i = 0; i < kGaussPoints; ++i) {
        const double t = m + h * kGaussAbscissae[i];
        sum += Integrand(element, t, kind, t0) * h * kGaussWeights[i];
    }
    return sum;
}

double KernelEvaluator::NodeIntegral(const BoundaryElement& element, int k, KernelKind kind,
                                     double t0) const {
    const NodeBasis basis = BasisOf(element, k);
    const double e = t0 + basis.shift;
    double sum = 0.0;
    for (const BasisPiece& piece : basis.pieces) {
        sum += piece.ramp ? IntegrateLinear(element, piece.p, piece.q, piece.z, piece.o, kind, e)
                          : IntegrateConstant(element, piece.p, piece.q, kind, e);
    }
    return sum;
}

double NodeLogCorrection(const BoundaryElement& element, int k, double t0) {
    const NodeBasis basis = BasisOf(element, k);
    const double e = t0 + basis.shift;
    double sum = 0.0;
    for (const BasisPiece& piece : basis.pieces) {
        sum += piece.ramp ? LogLinearIntegral(piece.p, piece.q, piece.o, piece.z, e)
                          : LogIntegral(piece.p, piece.q, e);
    }
    return sum;
}

namespace {

// The kernel loops are compiled for several vector widths (AVX-512, AVX2, the baseline)
// and the widest the processor has is taken at load time. Each lane performs the same
// operations in the same order (no contraction into fused multiply-adds), so every
// width gives the same results. QUORL_BASELINE_ONLY builds the baseline alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QUORL_BASELINE_ONLY)
#define QUORL_VECTOR_CLONES \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#define QUORL_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define QUORL_VECTOR_CLONES
#define QUORL_ALWAYS_INLINE inline
#endif

/// The observation side of a pass over a source element's quadrature points.
struct Observation {
    double x, y;
    double lambda;         // of the source element's conductor
    double inverseLambda;  // 1 / lambda
    double logTwoLambda;   // ln(2 lambda)
};

/// The integrands at one quadrature point (x, y) with normal (nx, ny), signs included:
/// v0 = LogKernelNormalDerivative, v1 = -LogKernel, and with kInterior v2 =
/// -K0KernelNormalDerivative and v3 = K0Kernel. Two divisions and two square roots:
/// 1 / r^2 and the one in the logarithm; r and sqrt(1 / x) for K0 and K1. smallest and
/// largest take in the squared distances (and the mirror ratio), for which the formulas
/// hold only when they are normal finite numbers.
template <bool kMirror, bool kInterior>
QUORL_ALWAYS_INLINE void PointValues(double x, double y, double nx, double ny, const Observation& o,
                                     double& v0, double& v1, double& v2, double& v3,
                                     double& smallest, double& largest) {
    const double dx = x - o.x, dy = y - o.y;
    const double r2 = dx * dx + dy * dy;
    const double dn = dx * nx + dy * ny;
    const double inverseR2 = 1.0 / r2;
    smallest = std::min(smallest, r2);
    largest = std::max(largest, r2);
    double logR2 = 0.0;
    if constexpr (kInterior || !kMirror) logR2 = VectorLog(r2);
    if constexpr (kMirror) {
        const double ys = y + o.y;
        const double m2 = dx * dx + ys * ys;
        const double ratio = r2 / m2;
        smallest = std::min(smallest, std::min(m2, ratio));
        largest = std::max(largest, std::max(m2, ratio));
        v0 = (dx * nx + ys * ny) / m2 - dn * inverseR2;
        v1 = 0.5 * VectorLog(ratio);
    } else {
        v0 = -dn * inverseR2;
        v1 = 0.5 * logR2;
    }
    if constexpr (kInterior) {
        const double r = std::sqrt(r2);
        const double inverseR = r * inverseR2;
        // x = r / lambda; ln(x / 2) from the logarithm of the exterior kernel.
        double besselK0, besselK1;
        BesselK0K1(r * o.inverseLambda, o.lambda * inverseR, 0.5 * logR2 - o.logTwoLambda, besselK0,
                   besselK1);
        v2 = besselK1 * dn * inverseR * o.inverseLambda;
        v3 = besselK0;
    }
}

/// For every interval m of the source, the integrals of the kernels against the two
/// pieces on it: sums[k][m] for piece A and sums[kValues + k][m] for piece B, kValues = 2
/// (exterior kernels) or 4 (with the interior ones), in PointValues order; intervals()
/// entries a row. Each interval sums its eight points in Gauss order; the loop runs over
/// the intervals, several at once. False when PointValues' formulas do not hold at some
/// point; the sums are then not valid.
template <bool kMirror, bool kInterior>
QUORL_ALWAYS_INLINE bool KernelSums(const SourceQuadrature& source, const Observation& o,
                                    double* sums) {
    constexpr int kValues = kInterior ? 4 : 2;
    const int intervals = source.intervals();
    const double* const px = source.x.data();
    const double* const py = source.y.data();
    const double* const pnx = source.nx.data();
    const double* const pny = source.ny.data();
    const double* const weightA = source.weightA.data();
    const double* const weightB = source.weightB.data();
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    // Named scalars, not arrays, keep the accumulators in vector registers.
#pragma omp simd reduction(min : smallest) reduction(max : largest)
    for (int m = 0; m < intervals; ++m) {
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
        // Unrolled, so that the loop over the intervals is the one that vectorizes.
#pragma GCC unroll 8
        for (int i = 0; i < kGaussPoints; ++i) {
            const int q = i * intervals + m;
            double v0, v1, v2 = 0.0, v3 = 0.0;
            PointValues<kMirror, kInterior>(px[q], py[q], pnx[q], pny[q], o, v0, v1, v2, v3,
                                            smallest, largest);
            a0 += v0 * weightA[q];
            a1 += v1 * weightA[q];
            b0 += v0 * weightB[q];
            b1 += v1 * weightB[q];
            if constexpr (kInterior) {
                a2 += v2 * weightA[q];
                a3 += v3 * weightA[q];
                b2 += v2 * weightB[q];
                b3 += v3 * weightB[q];
            }
        }
        sums[m] = a0;
        sums[intervals + m] = a1;
        if constexpr (kInterior) {
            sums[2 * intervals + m] = a2;
            sums[3 * intervals + m] = a3;
        }
        sums[kValues * intervals + m] = b0;
        sums[(kValues + 1) * intervals + m] = b1;
        if constexpr (kInterior) {
            sums[(kValues + 2) * intervals + m] = b2;
            sums[(kValues + 3) * intervals + m] = b3;
        }
    }
    return smallest >= std::numeric_limits<double>::min() &&
           largest <= std::numeric_limits<double>::max();
}

QUORL_VECTOR_CLONES bool EvaluateKernelSums(const SourceQuadrature& source, const Observation& o,
                                            bool mirror, bool interior, double* sums) {
    if (interior) {
        return mirror ? KernelSums<true, true>(source, o, sums)
                      : KernelSums<false, true>(source, o, sums);
    }
    return mirror ? KernelSums<true, false>(source, o, sums)
                  : KernelSums<false, false>(source, o, sums);
}

/// The sums of KernelSums from values given point by point: values[k * points() + q] is
/// the k-th value at point q.
void IntervalSums(const SourceQuadrature& source, int kValues, const double* values, double* sums) {
    const int intervals = source.intervals();
    const int count = source.points();
    for (int m = 0; m < intervals; ++m) {
        for (int k = 0; k < kValues; ++k) {
            double a = 0.0, b = 0.0;
            for (int i = 0; i < kGaussPoints; ++i) {
                const int q = i * intervals + m;
                a += values[k * count + q] * source.weightA[static_cast<std::size_t>(q)];
                b += values[k * count + q] * source.weightB[static_cast<std::size_t>(q)];
            }
            sums[k * intervals + m] = a;
            sums[(kValues + k) * intervals + m] = b;
        }
    }
}

}  // namespace

void KernelEvaluator::RowIntegrals(const SourceQuadrature& source, double* exterior,
                                   double* interior) {
    const int intervals = source.intervals();
    const bool inside = interior != nullptr;
    const int kinds = inside ? 4 : 2;
    sums_.resize(2 * static_cast<std::size_t>(kinds) * static_cast<std::size_t>(intervals));
    double* const sums = sums_.data();
    const Observation o{obsX, obsY, sourceLambda, 1.0 / sourceLambda, std::log(2.0 * sourceLambda)};
    if (!EvaluateKernelSums(source, o, symm != 0, inside, sums)) {
        // A source point at (or extremely near) the observation point or its mirror
        // image: the point kernels, with their rules for a zero distance.
        const int count = source.points();
        pointValues_.resize(static_cast<std::size_t>(kinds) * static_cast<std::size_t>(count));
        double* const values = pointValues_.data();
        for (int q = 0; q < count; ++q) {
            const auto p = static_cast<std::size_t>(q);
            const double x = source.x[p], y = source.y[p], nx = source.nx[p], ny = source.ny[p];
            values[q] = LogKernelNormalDerivative(x, y, nx, ny);
            values[count + q] = -LogKernel(x, y);
            if (!inside) continue;
            values[2 * count + q] = -K0KernelNormalDerivative(x, y, nx, ny);
            values[3 * count + q] = K0Kernel(x, y);
        }
        IntervalSums(source, kinds, values, sums);
    }

    // Each node collects the pieces of its basis function.
    const int nodes = source.nodes();
    std::fill(exterior, exterior + 2 * std::ptrdiff_t{nodes}, 0.0);
    if (inside) std::fill(interior, interior + 2 * std::ptrdiff_t{nodes}, 0.0);
    for (int m = 0; m < intervals; ++m) {
        const int a = source.nodeA[static_cast<std::size_t>(m)];
        const int b = source.nodeB[static_cast<std::size_t>(m)];
        for (int v = 0; v < kinds; ++v) {
            double* const row = v < 2 ? exterior : interior;
            const int unknown = v % 2;  // 0: the node's first unknown, 1: its second
            row[2 * a - 2 + unknown] += sums[v * intervals + m];
            if (b != 0) row[2 * b - 2 + unknown] += sums[(kinds + v) * intervals + m];
        }
    }
}

}  // namespace quorl
