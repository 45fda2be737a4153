/*
 * Computes the geometry of one boundary element, a segment, a parabola through three points or a
 * full circle, over a parameter t from -1 to 1. PointAt, JacobianAt and NormalAt give the
 * position, the length per unit of t and the unit normal at the same t, so together they serve an
 * integral along the element. For a segment the last two and ArcLength read the stored length, so
 * ComputeLength must run first and again after its end points change.
 */
#include "model/BoundaryElement.h"

#include <algorithm>
#include <cmath>

namespace quorl {

// Gives 0 instead of minus infinity near zero, so that in ArcLength a zero factor times this
// logarithm stays 0 and does not become NaN.
double SafeLog(double x) { return std::fabs(x) >= kSmall ? std::log(std::fabs(x)) : 0.0; }

namespace {

// Parabola derivative components dP/dt at t.
inline double ParabolaDx(const BoundaryElement& e, double t) {
    return (t - 0.5) * e.x1 - 2.0 * t * e.x2 + (t + 0.5) * e.x3;
}
inline double ParabolaDy(const BoundaryElement& e, double t) {
    return (t - 0.5) * e.y1 - 2.0 * t * e.y2 + (t + 0.5) * e.y3;
}

}  // namespace

void BoundaryElement::PointAt(double t, double& x, double& y) const {
    switch (kind) {
        case Segment:
            x = x1 + (x2 - x1) * (t + 1.0) * 0.5;
            y = y1 + (y2 - y1) * (t + 1.0) * 0.5;
            return;
        case Parabola:
            // The three weights make the curve pass through point 1 at t = -1, point 2 at t = 0
            // and point 3 at t = 1.
            x = 0.5 * t * ((t - 1.0) * x1 + (t + 1.0) * x3) + (1.0 - t * t) * x2;
            y = 0.5 * t * ((t - 1.0) * y1 + (t + 1.0) * y3) + (1.0 - t * t) * y2;
            return;
        default: {
            // For a circle (x1, y1) is the centre. Both directions start and end at the leftmost
            // point, since t = -1 and t = 1 give angles of plus or minus pi.
            const double theta = anticlockwise ? kPi * t : -kPi * t;
            x = x1 + radius * std::cos(theta);
            y = y1 + radius * std::sin(theta);
            return;
        }
    }
}

double BoundaryElement::JacobianAt(double t) const {
    switch (kind) {
        case Segment:
            return 0.5 * length;
        case Parabola: {
            const double dx = ParabolaDx(*this, t), dy = ParabolaDy(*this, t);
            return std::sqrt(dx * dx + dy * dy);
        }
        default:
            // The circumference 2 pi r is spread evenly over a t range of length 2.
            return kPi * radius;
    }
}

// The normal points to the left of the direction of growing t, for each kind. A segment from (0,0)
// to (2,0) has the normal (0,1); an anticlockwise circle's points to its centre and a clockwise
// one's away from it. Segments and parabolas divide by the length or speed, which must not be
// zero.
void BoundaryElement::NormalAt(double t, double& nx, double& ny) const {
    switch (kind) {
        case Segment:
            nx = -(y2 - y1) / length;
            ny = (x2 - x1) / length;
            return;
        case Parabola: {
            const double dx = ParabolaDx(*this, t);
            const double dy = ParabolaDy(*this, t);
            const double d = std::sqrt(dx * dx + dy * dy);
            nx = -dy / d;
            ny = dx / d;
            return;
        }
        default:
            if (anticlockwise) {
                nx = -std::cos(kPi * t);
                ny = -std::sin(kPi * t);
            } else {
                const double theta = -kPi * t;
                nx = std::cos(theta);
                ny = std::sin(theta);
            }
            return;
    }
}

void BoundaryElement::ComputeLength() {
    switch (kind) {
        case Segment:
            length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
            return;
        case Parabola:
            // No circular dependence: for a parabola ArcLength works from the three points and
            // does not read length.
            length = ArcLength(1.0);
            return;
        default:
            length = 2.0 * kPi * radius;
            return;
    }
}

// The length from t = -1 up to s, so s = -1 gives 0 and s = 1 the whole element.
double BoundaryElement::ArcLength(double s) const {
    switch (kind) {
        case Segment:
            return (s + 1.0) * length * 0.5;
        case Circle:
            return (s + 1.0) * radius * kPi;
        default:
            break;
    }
    // dP/dt = a t + b with a = P1 - 2 P2 + P3 and b = (P3 - P1) / 2.
    const double ax = x1 - 2.0 * x2 + x3, ay = y1 - 2.0 * y2 + y3;
    const double bx = 0.5 * (x3 - x1), by = 0.5 * (y3 - y1);
    // The squared speed is A t^2 + 2 D t + Q, and its root is integrated in closed form. The cases
    // below are split because the general formula divides by A and the next one by D.
    const double A = ax * ax + ay * ay;
    const double D = ax * bx + ay * by;
    const double Q = bx * bx + by * by;
    if (std::fabs(A) > kSmall) {
        const double sqrtA = std::sqrt(A);
        const double A32 = A * sqrtA;
        // Antiderivative of sqrt(A t^2 + 2 D t + Q) without its constant ln(sqrt(A)).
        auto F = [&](double at_plus_d, double r) {
            return 0.5 * (at_plus_d * r / A +
                          (A * Q - D * D) * SafeLog(2.0 * (at_plus_d / sqrtA + r)) / A32);
        };
        const double rs = std::sqrt(A * s * s + 2.0 * D * s + Q);
        const double r0 = std::sqrt(A - 2.0 * D + Q);
        return F(A * s + D, rs) - F(D - A, r0);
    }
    // With A negligible the squared speed is linear in t, which integrates to a power of 3/2.
    if (std::fabs(D) > kSmall) {
        return (std::pow(2.0 * D * s + Q, 1.5) - std::pow(Q - 2.0 * D, 1.5)) / (3.0 * D);
    }
    // The speed is constant here. Points (0,0), (1,0), (2,0) give a = 0, b = (1,0) and Q = 1, so s
    // = 1 yields 2.
    return std::sqrt(Q) * (s + 1.0);
}

// Goes by the kind alone: a parabola whose end points coincide still counts as open.
bool BoundaryElement::IsOpen() const { return kind != Circle; }

void BoundaryElement::BoundingBox(double& xmin, double& xmax, double& ymin, double& ymax) const {
    switch (kind) {
        case Segment:
            xmin = std::min(x1, x2);
            xmax = std::max(x1, x2);
            ymin = std::min(y1, y2);
            ymax = std::max(y1, y2);
            return;
        case Parabola:
            xmin = std::min({x1, x2, x3});
            xmax = std::max({x1, x2, x3});
            ymin = std::min({y1, y2, y3});
            ymax = std::max({y1, y2, y3});
            return;
        default:
            xmin = x1 - radius;
            xmax = x1 + radius;
            ymin = y1 - radius;
            ymax = y1 + radius;
            return;
    }
}

bool BoundaryElement::IsDegenerate() const {
    switch (kind) {
        case Segment:
            // Written as a negated comparison so that NaN counts as degenerate too.
            return !(length > 0.0) || !std::isfinite(length);
        case Circle:
            return !(radius > 0.0) || !std::isfinite(radius);
        default: {
            // The smallest speed |a t + b| over [-1, 1], against the element's own scale.
            const double ax = x1 - 2.0 * x2 + x3, ay = y1 - 2.0 * y2 + y3;
            const double bx = 0.5 * (x3 - x1), by = 0.5 * (y3 - y1);
            const double A = ax * ax + ay * ay;
            double t = 0.0;
            // The speed is least where a t + b is perpendicular to a, clamped to the element's
            // range. With x values 0, 0.5, 2 and equal y, a = 1 and b = 1, so t = -1 and the speed
            // there is 0: degenerate, although the three points differ.
            if (A > 0.0) t = std::clamp(-(ax * bx + ay * by) / A, -1.0, 1.0);
            const double minSpeed = std::hypot(ax * t + bx, ay * t + by);
            const double scale = std::hypot(ax, ay) + std::hypot(bx, by);
            // The limit is relative to scale, so the element's size or unit does not change the
            // verdict.
            return !std::isfinite(scale) || !(minSpeed > 1e-12 * scale) || !(scale > 0.0);
        }
    }
}

}  // namespace quorl
