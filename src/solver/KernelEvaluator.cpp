#include "solver/KernelEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/BesselFunctions.h"
#include "solver/GaussRule.h"
#include "solver/LogIntegrals.h"
#include "solver/VectorMath.h"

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
    return r == 0.0 ? 0.0 : BesselK0(r / obsLambda);
}

double KernelEvaluator::K0KernelNormalDerivative(double x, double y, double nx, double ny) const {
    const double dx = x - obsX, dy = y - obsY;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r == 0.0) return 0.0;
    return -BesselK1(r / obsLambda) * (dx * nx + dy * ny) / (r * obsLambda);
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

/// The integrands at the quadrature points, signs included, in four arrays of
/// source.points() values: logDerivative = LogKernelNormalDerivative, negativeLog =
/// -LogKernel, and with kInterior k0Derivative = -K0KernelNormalDerivative and k0 =
/// K0Kernel. False when a squared distance (or the mirror ratio) is not a normal finite
/// number, where these formulas do not hold; the values are then not valid.
template <bool kMirror, bool kInterior>
QUORL_ALWAYS_INLINE bool PointKernels(const SourceQuadrature& source, const Observation& o,
                                      double* values) {
    const int count = source.points();
    double* const logDerivative = values;
    double* const negativeLog = values + count;
    double* const k0Derivative = values + 2 * count;
    double* const k0 = values + 3 * count;
    const double* const px = source.x.data();
    const double* const py = source.y.data();
    const double* const pnx = source.nx.data();
    const double* const pny = source.ny.data();
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    // Two divisions and two square roots a point: 1 / r^2 here and the one in the
    // logarithm; r and sqrt(1 / x) for K0 and K1.
#pragma omp simd reduction(min : smallest) reduction(max : largest)
    for (int q = 0; q < count; ++q) {
        const double dx = px[q] - o.x, dy = py[q] - o.y;
        const double r2 = dx * dx + dy * dy;
        const double dn = dx * pnx[q] + dy * pny[q];
        const double inverseR2 = 1.0 / r2;
        smallest = std::min(smallest, r2);
        largest = std::max(largest, r2);
        double logR2 = 0.0;
        if constexpr (kInterior || !kMirror) logR2 = VectorLog(r2);
        if constexpr (kMirror) {
            const double ys = py[q] + o.y;
            const double m2 = dx * dx + ys * ys;
            const double ratio = r2 / m2;
            smallest = std::min(smallest, std::min(m2, ratio));
            largest = std::max(largest, std::max(m2, ratio));
            negativeLog[q] = 0.5 * VectorLog(ratio);
            logDerivative[q] = (dx * pnx[q] + ys * pny[q]) / m2 - dn * inverseR2;
        } else {
            negativeLog[q] = 0.5 * logR2;
            logDerivative[q] = -dn * inverseR2;
        }
        if constexpr (kInterior) {
            const double r = std::sqrt(r2);
            const double inverseR = r * inverseR2;
            // x = r / lambda; ln(x / 2) from the logarithm of the exterior kernel.
            double besselK0, besselK1;
            BesselK0K1(r * o.inverseLambda, o.lambda * inverseR, 0.5 * logR2 - o.logTwoLambda,
                       besselK0, besselK1);
            k0[q] = besselK0;
            k0Derivative[q] = besselK1 * dn * inverseR * o.inverseLambda;
        }
    }
    return smallest >= std::numeric_limits<double>::min() &&
           largest <= std::numeric_limits<double>::max();
}

QUORL_VECTOR_CLONES bool EvaluatePointKernels(const SourceQuadrature& source, const Observation& o,
                                              bool mirror, bool interior, double* values) {
    if (interior) {
        return mirror ? PointKernels<true, true>(source, o, values)
                      : PointKernels<false, true>(source, o, values);
    }
    return mirror ? PointKernels<true, false>(source, o, values)
                  : PointKernels<false, false>(source, o, values);
}

/// The weighted sums over every interval's eight points of the first kValues arrays of
/// `values` (as PointKernels lays them out), for both pieces: sums[v][m] for piece A and
/// sums[kValues + v][m] for piece B of interval m (intervals() entries a row). Every
/// interval sums its points in Gauss order.
template <int kValues>
QUORL_ALWAYS_INLINE void IntervalSums(const SourceQuadrature& source, const double* values,
                                      double* sums) {
    const int intervals = source.intervals();
    const int count = source.points();
    const double* const weightA = source.weightA.data();
    const double* const weightB = source.weightB.data();
#pragma omp simd
    for (int m = 0; m < intervals; ++m) {
        double a[kValues] = {}, b[kValues] = {};
        for (int i = 0; i < kGaussPoints; ++i) {
            const int point = i * intervals + m;
            for (int v = 0; v < kValues; ++v) {
                a[v] += values[v * count + point] * weightA[point];
                b[v] += values[v * count + point] * weightB[point];
            }
        }
        for (int v = 0; v < kValues; ++v) {
            sums[v * intervals + m] = a[v];
            sums[(kValues + v) * intervals + m] = b[v];
        }
    }
}

QUORL_VECTOR_CLONES void EvaluateIntervalSums(const SourceQuadrature& source, bool interior,
                                              const double* values, double* sums) {
    if (interior) {
        IntervalSums<4>(source, values, sums);
    } else {
        IntervalSums<2>(source, values, sums);
    }
}

}  // namespace

void KernelEvaluator::RowIntegrals(const SourceQuadrature& source, double* exterior,
                                   double* interior) {
    const int count = source.points();
    const int intervals = source.intervals();
    const bool inside = interior != nullptr;
    pointValues_.resize(6 * static_cast<std::size_t>(count));
    double* const values = pointValues_.data();  // 4 arrays of count values
    double* const sums = values + 4 * count;     // 8 arrays of intervals values
    const Observation o{obsX, obsY, obsLambda, 1.0 / obsLambda, std::log(2.0 * obsLambda)};
    if (!EvaluatePointKernels(source, o, symm != 0, inside, values)) {
        // A source point at (or extremely near) the observation point or its mirror
        // image: the point kernels, with their rules for a zero distance.
        for (int q = 0; q < count; ++q) {
            const auto p = static_cast<std::size_t>(q);
            const double x = source.x[p], y = source.y[p], nx = source.nx[p], ny = source.ny[p];
            values[q] = LogKernelNormalDerivative(x, y, nx, ny);
            values[count + q] = -LogKernel(x, y);
            if (!inside) continue;
            values[2 * count + q] = -K0KernelNormalDerivative(x, y, nx, ny);
            values[3 * count + q] = K0Kernel(x, y);
        }
    }
    EvaluateIntervalSums(source, inside, values, sums);

    // Each node collects the pieces of its basis function.
    const int nodes = source.nodes();
    const int kinds = inside ? 4 : 2;
    std::fill(exterior, exterior + 2 * nodes, 0.0);
    if (inside) std::fill(interior, interior + 2 * nodes, 0.0);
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
