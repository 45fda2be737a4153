/*
 * Chooses where the nodes of each boundary element go, packing them toward ends where the solution
 * is taken as singular. GradeMesh drives it: FindElementEnds classifies the ends from the
 * geometry, then each element gets its breakpoints either from its own knots or from an interval
 * count held near a multiple of lambda. Both routes pass evenly spaced values through GradingMap,
 * and PlaceNodesAt turns the resulting breakpoints into nodes. The element's ni must be set before
 * PlaceNodesAt runs, since it reads the count from there.
 */
#include "bem/MeshGrading.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bem/Meshing.h"

namespace quorl {

namespace {

/// The point of an element's end (start: t = -1).
void EndPoint(const BoundaryElement& element, bool start, double& x, double& y) {
    element.PointAt(start ? -1.0 : 1.0, x, y);
}

/// The one-sided map of [0, 1] graded toward 0: c u^q on [0, a], then linear with the
/// same slope, G(1) = 1.
double OneSided(double u, double q, double a) {
    // This slope makes G(1) = 1 and lets the power part meet the line with equal value and
    // derivative at a. With q = 3 and a = 0.5 it is 1.5, so G(0.5) = 0.25 and G(0.25) = 0.25 *
    // 0.125 = 0.03125.
    const double slope = 1.0 / (1.0 - a + a / q);
    if (u >= a) return slope * a / q + slope * (u - a);
    return slope * a / q * std::pow(u / a, q);
}

/// The ends s_k = -1 + 2 map(k / n), k = 0..n, of n intervals of [-1, 1]; map takes [0, 1]
/// onto itself, and the two ends are exact.
template <typename Map>
std::vector<double> Breakpoints(int n, const Map& map) {
    std::vector<double> s(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k)
        s[static_cast<std::size_t>(k)] = -1.0 + 2.0 * map(static_cast<double>(k) / n);
    s.front() = -1.0;
    s.back() = 1.0;
    return s;
}

}  // namespace

// Compares every end of an open element with the ends of the other open elements on the same
// conductor; the first match in element order wins. Closed elements keep default entries, which is
// why callers test IsOpen before using the singular flags.
std::vector<ElementEnds> FindElementEnds(const std::vector<BoundaryElement>& elements,
                                         double angleDegrees) {
    std::vector<ElementEnds> ends(elements.size());
    const double cosine = std::cos(angleDegrees * kPi / 180.0);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        if (!element.IsOpen()) continue;
        for (const bool start : {true, false}) {
            ElementEnd& end = start ? ends[e].start : ends[e].end;
            double x, y;
            EndPoint(element, start, x, y);
            for (std::size_t o = 0; o < elements.size() && end.joined < 0; ++o) {
                const BoundaryElement& other = elements[o];
                if (o == e || !other.IsOpen() || other.conductor != element.conductor) continue;
                // Relative to the shorter element, so the match does not depend on the scale of
                // the geometry: lengths 10 and 2 give 2e-9.
                const double tolerance = 1e-9 * std::min(element.length, other.length);
                for (const bool otherStart : {true, false}) {
                    double ox, oy;
                    EndPoint(other, otherStart, ox, oy);
                    if (std::hypot(ox - x, oy - y) > tolerance) continue;
                    end.joined = static_cast<int>(o);
                    end.joinedAtStart = otherStart;
                    double nx, ny, onx, ony;
                    element.NormalAt(start ? -1.0 : 1.0, nx, ny);
                    other.NormalAt(otherStart ? -1.0 : 1.0, onx, ony);
                    // Head to tail or head to head: the normals agree up to their sign.
                    end.singular = std::fabs(nx * onx + ny * ony) < cosine;
                    break;
                }
            }
            // An end that touches only another conductor or a closed element also lands here,
            // because the search skips both.
            if (end.joined < 0) end.singular = true;  // a free end
        }
    }
    return ends;
}

// With both ends singular, each half is a scaled OneSided and the second mirrors the first, so
// they meet at 0.5 with equal slopes. For q = 3 and a = 0.5, u = 0.125 gives 0.5 * 0.03125 =
// 0.015625 and u = 0.875 gives 0.984375.
double GradingMap(double u, bool singularStart, bool singularEnd,
                  const DiscretisationOptions& options) {
    const double q = options.gradingExponent;
    const double a = options.gradedShare;
    if (singularStart && singularEnd) {
        return u <= 0.5 ? 0.5 * OneSided(2.0 * u, q, a) : 1.0 - 0.5 * OneSided(2.0 - 2.0 * u, q, a);
    }
    if (singularStart) return OneSided(u, q, a);
    if (singularEnd) return 1.0 - OneSided(1.0 - u, q, a);
    return u;
}

std::vector<double> GradedBreakpoints(int n, bool singularStart, bool singularEnd,
                                      const DiscretisationOptions& options) {
    return Breakpoints(
        n, [&](double u) { return GradingMap(u, singularStart, singularEnd, options); });
}

// Needs at least two strictly increasing knots running from 0 to 1: the count is divided by, two
// zero secants in a row would give 0/0, and evaluation returns exactly 0 and 1 at the ends.
// Secants of 1 and 3 give an inner slope of 1.5.
KnotMap::KnotMap(std::vector<double> knots) : knots_(std::move(knots)) {
    const std::size_t m = knots_.size() - 1;
    const double h = 1.0 / static_cast<double>(m);
    std::vector<double> secant(m);
    for (std::size_t j = 0; j < m; ++j) secant[j] = (knots_[j + 1] - knots_[j]) / h;
    slopes_.assign(m + 1, 0.0);
    slopes_[0] = secant[0];
    slopes_[m] = secant[m - 1];
    for (std::size_t j = 1; j < m; ++j) {
        // The harmonic mean of the neighbouring secants (Fritsch-Carlson with equal
        // spacing): monotone, and exact on evenly spaced knots.
        slopes_[j] = 2.0 * secant[j - 1] * secant[j] / (secant[j - 1] + secant[j]);
    }
}

double KnotMap::operator()(double u) const {
    const int m = intervals();
    if (u <= 0.0) return 0.0;
    if (u >= 1.0) return 1.0;
    const double position = u * m;
    // The clamp covers a u just below 1 whose product with m rounds up to m, which would index
    // past the last interval.
    const int j = std::min(m - 1, static_cast<int>(position));
    const double x = position - j;
    const double h = 1.0 / m;
    const auto i = static_cast<std::size_t>(j);
    const double x2 = x * x, x3 = x2 * x;
    // Cubic Hermite form in the local x; h converts the slopes from per u to per x. Knots 0, 0.2,
    // 1 have slopes 0.4, 0.64, 1.6, so u = 0.25 gives 0.025 + 0.1 - 0.04 = 0.085.
    return (2 * x3 - 3 * x2 + 1) * knots_[i] + (x3 - 2 * x2 + x) * h * slopes_[i] +
           (-2 * x3 + 3 * x2) * knots_[i + 1] + (x3 - x2) * h * slopes_[i + 1];
}

// The knots live in the parameter before grading, so w is applied first and GradingMap second.
// Refinement only samples the same composed map more finely: five knots with refinement 2 give 8
// intervals, and every second breakpoint is an unrefined one.
std::vector<double> AdaptedBreakpoints(const std::vector<double>& knots, int refinement,
                                       bool singularStart, bool singularEnd,
                                       const DiscretisationOptions& options) {
    const KnotMap w(knots);
    return Breakpoints(w.intervals() * std::max(1, refinement), [&](double u) {
        return GradingMap(w(u), singularStart, singularEnd, options);
    });
}

int GradedIntervalCount(const BoundaryElement& element, int base, const ElementEnds& ends,
                        double lambda, const DiscretisationOptions& options) {
    const int refinement = std::max(1, options.refinement);
    const int coarsening = std::max(1, options.coarsening);
    const double cap = options.intervalCapOverLambda * lambda;
    // A coarsened circle keeps a polygon of at least 8 sides (its own count if smaller):
    // a coarser one is too far from the circle to start a sequence that converges.
    const int floor = element.IsOpen() ? kMinIntervals : std::min(base, 8);
    // Division rounded up: a base of 10 with coarsening 4 gives 3, unless the floor is higher.
    int n = std::max(floor, base / coarsening + (base % coarsening != 0 ? 1 : 0));
    if (cap > 0.0 && std::isfinite(cap)) {
        const bool graded = element.IsOpen();
        // The longest interval shrinks about as 1/n: a few corrections reach the cap.
        for (int pass = 0; pass < 4; ++pass) {
            const std::vector<double> s = GradedBreakpoints(n, graded && ends.start.singular,
                                                            graded && ends.end.singular, options);
            double longest = 0.0;
            for (int k = 1; k <= n; ++k) {
                longest =
                    std::max(longest, element.ArcLength(s[static_cast<std::size_t>(k)]) -
                                          element.ArcLength(s[static_cast<std::size_t>(k - 1)]));
            }
            if (!(longest > cap)) break;
            // Ten intervals with a longest of 0.5 against a cap of 0.2 ask for 25. The limit below
            // also keeps the conversion to int in range.
            const double wanted = std::ceil(n * longest / cap);
            if (!(wanted < 1e6)) break;  // a lambda too small to honour: keep what we have
            n = std::max(n + 1, static_cast<int>(wanted));
        }
    }
    // Refinement multiplies after the cap is applied, so refined meshes subdivide the same base
    // mesh instead of meeting the cap separately.
    return n * refinement;
}

// Expects ni + 1 breakpoints; nodes count from 1 and entry 0 stays unused. Breakpoints -1, -0.5,
// 0, 0.5, 1 put the nodes of an open element at -0.75, -0.25, 0.25, 0.75, and those of a circle at
// -0.5, 0, 0.5, 1.
void PlaceNodesAt(BoundaryElement& element, const std::vector<double>& breakpoints) {
    const int n = element.ni;
    element.nodeT.assign(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeX.assign(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeY.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int k = 1; k <= n; ++k) {
        const double left = breakpoints[static_cast<std::size_t>(k - 1)];
        const double right = breakpoints[static_cast<std::size_t>(k)];
        element.nodeT[static_cast<std::size_t>(k)] =
            element.IsOpen() ? 0.5 * (left + right) : right;
    }
    element.hMax = 0.0;
    for (int k = 1; k <= n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        element.PointAt(element.nodeT[i], element.nodeX[i], element.nodeY[i]);
    }
    for (int k = 2; k <= n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        element.hMax = std::max(element.hMax, std::hypot(element.nodeX[i] - element.nodeX[i - 1],
                                                         element.nodeY[i] - element.nodeY[i - 1]));
    }
}

}  // namespace quorl

namespace quorl {

// Without knots, the incoming ni is the base count and is overwritten, so a repeated call would
// apply the refinement again. Knots and lambdas are matched to elements by index.
void GradeMesh(std::vector<BoundaryElement>& elements, const std::vector<double>& lambdas,
               const DiscretisationOptions& options) {
    const std::vector<ElementEnds> ends = FindElementEnds(elements);
    const bool adapted = options.elementKnots.size() == elements.size();
    for (std::size_t e = 0; e < elements.size(); ++e) {
        BoundaryElement& element = elements[e];
        const bool open = element.IsOpen();
        if (adapted) {
            const std::vector<double>& knots = options.elementKnots[e];
            // Must equal the interval count AdaptedBreakpoints uses, hence the same lower limit of
            // 1 on refinement. Coarsening and the lambda cap play no part on this route.
            element.ni = (static_cast<int>(knots.size()) - 1) * std::max(1, options.refinement);
            PlaceNodesAt(element, AdaptedBreakpoints(knots, options.refinement,
                                                     open && ends[e].start.singular,
                                                     open && ends[e].end.singular, options));
            continue;
        }
        element.ni = GradedIntervalCount(element, element.ni, ends[e], lambdas[e], options);
        PlaceNodesAt(element, GradedBreakpoints(element.ni, open && ends[e].start.singular,
                                                open && ends[e].end.singular, options));
    }
}

}  // namespace quorl
