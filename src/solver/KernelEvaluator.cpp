#include "solver/KernelEvaluator.h"

#include <cmath>

#include "solver/BesselFunctions.h"
#include "solver/LogIntegrals.h"

namespace quorl {

namespace {

/// The 8-point Gauss-Legendre rule on [-1, 1], abscissae in ascending order.
constexpr int kGaussPoints = 8;
constexpr double kGaussAbscissae[kGaussPoints] = {
    -0.960289856497536, -0.796666477413627, -0.525532409916329, -0.183434642495650,
    0.183434642495650,  0.525532409916329,  0.796666477413627,  0.960289856497536};
constexpr double kGaussWeights[kGaussPoints] = {
    0.101228536290376, 0.222381034453374, 0.313706645877887, 0.362683783378362,
    0.362683783378362, 0.313706645877887, 0.222381034453374, 0.101228536290376};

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

}  // namespace quorl
