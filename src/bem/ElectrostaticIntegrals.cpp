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

/// AddIntegrals of a prepared source: a far interval from its points, a near one halved.
template <typename Kernel>
void AddSourceIntegrals(const ElectrostaticSource& source, double ox, double oy,
                        const Kernel& kernel, double* out, bool refine = true) {
    const std::vector<BasisInterval>& intervals = source.intervals();
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const BasisInterval& interval = intervals[i];
        const ElectrostaticSource::Interval& points = source.points()[i];
        double a = 0.0, b = 0.0;
        const double distance = std::hypot(points.middleX - ox, points.middleY - oy);
        if (refine && distance < kFarRatio * points.length) {
            Integrate(source.element(), interval, interval.p, interval.q, ox, oy, kernel, a, b, 0,
                      refine);
        } else {
            for (int k = 0; k < kGaussPoints; ++k) {
                const double value = kernel(points.x[k], points.y[k]);
                a += value * points.weightA[k];
                b += value * points.weightB[k];
            }
        }
        if (interval.a.node != 0) out[interval.a.node - 1] += a;
        if (interval.b.node != 0) out[interval.b.node - 1] += b;
    }
}

/// 2 pi times the Green's function (and its image's, mirrored) at P seen from o.
auto LogKernel(double ox, double oy, int symm) {
    return [ox, oy, symm](double x, double y) {
        const double r2 = (x - ox) * (x - ox) + (y - oy) * (y - oy);
        double value = r2 > 0.0 ? -0.5 * std::log(r2) : 0.0;
        if (symm != 0) {
            const double i2 = (x - ox) * (x - ox) + (y + oy) * (y + oy);
            if (i2 > 0.0) value += 0.5 * std::log(i2);
        }
        return value;
    };
}

/// Its derivative along n at o; `own`: the closed-form direct term on o's own element.
auto NormalFieldKernel(double ox, double oy, double nx, double ny, int symm, bool ownElement,
                       double own) {
    return [ox, oy, nx, ny, symm, ownElement, own](double x, double y) {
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
    };
}

/// On the observation point's own straight element the direct term vanishes; on its own
/// circle it is the constant 1/(2R), inward normal, or -1/(2R): both smooth, and
/// evaluated so, as (P - o).n loses all its digits to rounding near o.
double OwnTerm(const BoundaryElement& element, double ox, double oy, double nx, double ny,
               bool ownElement) {
    if (!ownElement || element.kind != Circle) return 0.0;
    const double inward = nx * (element.x1 - ox) + ny * (element.y1 - oy);
    return (inward > 0.0 ? 0.5 : -0.5) / element.radius;
}

}  // namespace

ElectrostaticSource::ElectrostaticSource(const BoundaryElement& element)
    : element_(&element), intervals_(BasisIntervals(element)) {
    points_.resize(intervals_.size());
    for (std::size_t i = 0; i < intervals_.size(); ++i) {
        const BasisInterval& interval = intervals_[i];
        Interval& points = points_[i];
        // As Integrate measures a piece: its middle and the polyline through it.
        double px, py, qx, qy;
        element.PointAt(interval.p, px, py);
        element.PointAt(interval.q, qx, qy);
        element.PointAt(0.5 * (interval.p + interval.q), points.middleX, points.middleY);
        points.length = std::hypot(points.middleX - px, points.middleY - py) +
                        std::hypot(qx - points.middleX, qy - points.middleY);
        const double h = 0.5 * (interval.q - interval.p);
        const double middle = 0.5 * (interval.p + interval.q);
        for (int k = 0; k < kGaussPoints; ++k) {
            const double t = middle + h * kGaussAbscissae[k];
            element.PointAt(t, points.x[k], points.y[k]);
            const double hw = h * kGaussWeights[k];
            points.weightA[k] = interval.a.Weight(t, hw);
            points.weightB[k] = interval.b.Weight(t, hw);
        }
    }
}

void AddLogIntegrals(const ElectrostaticSource& source, double ox, double oy, int symm,
                     double* out) {
    AddSourceIntegrals(source, ox, oy, LogKernel(ox, oy, symm), out);
}

void AddNormalFieldIntegrals(const ElectrostaticSource& source, double ox, double oy, double nx,
                             double ny, int symm, bool ownElement, double* out) {
    const double own = OwnTerm(source.element(), ox, oy, nx, ny, ownElement);
    AddSourceIntegrals(source, ox, oy, NormalFieldKernel(ox, oy, nx, ny, symm, ownElement, own),
                       out, !ownElement);
}

void AddLogIntegrals(const BoundaryElement& element, const std::vector<BasisInterval>& intervals,
                     double ox, double oy, int symm, double* out) {
    AddIntegrals(element, intervals, ox, oy, LogKernel(ox, oy, symm), out);
}

void AddNormalFieldIntegrals(const BoundaryElement& element,
                             const std::vector<BasisInterval>& intervals, double ox, double oy,
                             double nx, double ny, int symm, bool ownElement, double* out) {
    const double own = OwnTerm(element, ox, oy, nx, ny, ownElement);
    AddIntegrals(element, intervals, ox, oy,
                 NormalFieldKernel(ox, oy, nx, ny, symm, ownElement, own), out, !ownElement);
}

}  // namespace quorl
