#include "bem/ElectrostaticIntegrals.h"

#include <cmath>

#include "numerics/GaussRule.h"

namespace quorl {

namespace {

/// A piece is integrated by the Gauss rule once the observation point is this many piece
/// lengths from its middle.
constexpr double kFarRatio = 1.5;
/// Halvings at most: the piece left around an observation point on the element is then
/// 2^-48 of its interval.
constexpr int kMaxDepth = 48;

/// Adds the integrals over [p, q] of kernel(P(t)) times the two pieces' weights.
template <typename Kernel>
void Integrate(const BoundaryElement& element, const BasisInterval& interval, double p, double q,
               double ox, double oy, const Kernel& kernel, double& a, double& b, int depth,
               bool refine) {
    double px, py, qx, qy, mx, my;
    element.PointAt(p, px, py);
    element.PointAt(q, qx, qy);
    element.PointAt(0.5 * (p + q), mx, my);
    const double length = std::hypot(mx - px, my - py) + std::hypot(qx - mx, qy - my);
    const double distance = std::hypot(mx - ox, my - oy);
    if (refine && distance < kFarRatio * length && depth < kMaxDepth) {
        const double middle = 0.5 * (p + q);
        Integrate(element, interval, p, middle, ox, oy, kernel, a, b, depth + 1, refine);
        Integrate(element, interval, middle, q, ox, oy, kernel, a, b, depth + 1, refine);
        return;
    }
    const double h = 0.5 * (q - p);
    const double middle = 0.5 * (p + q);
    for (int i = 0; i < kGaussPoints; ++i) {
        const double t = middle + h * kGaussAbscissae[i];
        double x, y;
        element.PointAt(t, x, y);
        const double value = kernel(x, y);
        const double hw = h * kGaussWeights[i];
        a += value * interval.a.Weight(t, hw);
        b += value * interval.b.Weight(t, hw);
    }
}

template <typename Kernel>
void AddIntegrals(const BoundaryElement& element, const std::vector<BasisInterval>& intervals,
                  double ox, double oy, const Kernel& kernel, double* out, bool refine = true) {
    for (const BasisInterval& interval : intervals) {
        double a = 0.0, b = 0.0;
        Integrate(element, interval, interval.p, interval.q, ox, oy, kernel, a, b, 0, refine);
        if (interval.a.node != 0) out[interval.a.node - 1] += a;
        if (interval.b.node != 0) out[interval.b.node - 1] += b;
    }
}

}  // namespace

void AddLogIntegrals(const BoundaryElement& element, const std::vector<BasisInterval>& intervals,
                     double ox, double oy, int symm, double* out) {
    AddIntegrals(
        element, intervals, ox, oy,
        [ox, oy, symm](double x, double y) {
            const double r2 = (x - ox) * (x - ox) + (y - oy) * (y - oy);
            double value = r2 > 0.0 ? -0.5 * std::log(r2) : 0.0;
            if (symm != 0) {
                const double i2 = (x - ox) * (x - ox) + (y + oy) * (y + oy);
                if (i2 > 0.0) value += 0.5 * std::log(i2);
            }
            return value;
        },
        out);
}

void AddNormalFieldIntegrals(const BoundaryElement& element,
                             const std::vector<BasisInterval>& intervals, double ox, double oy,
                             double nx, double ny, int symm, bool ownElement, double* out) {
    // On the observation point's own straight element the direct term vanishes; on its
    // own circle it is the constant 1/(2R), inward normal, or -1/(2R): both smooth, and
    // evaluated so, as (P - o).n loses all its digits to rounding near o.
    double own = 0.0;
    if (ownElement && element.kind == Circle) {
        const double inward = nx * (element.x1 - ox) + ny * (element.y1 - oy);
        own = (inward > 0.0 ? 0.5 : -0.5) / element.radius;
    }
    AddIntegrals(
        element, intervals, ox, oy,
        [ox, oy, nx, ny, symm, ownElement, own](double x, double y) {
            const double dx = x - ox, dy = y - oy;
            const double r2 = dx * dx + dy * dy;
            double value = own;
            if (!ownElement && r2 > 0.0) value = (dx * nx + dy * ny) / r2;
            if (symm != 0) {
                // ln|o' - P| with o' = (ox, -oy): its derivative along n at o.
                const double iy = y + oy;
                const double i2 = dx * dx + iy * iy;
                if (i2 > 0.0) value += (-dx * nx + iy * ny) / i2;
            }
            return value;
        },
        out, !ownElement);
}

}  // namespace quorl
