#pragma once

#include <vector>

#include "bem/DiscretisationOptions.h"
#include "model/BoundaryElement.h"

namespace quorl {

/// What meets an open element's end: the element joined there (-1 for none) and which of
/// its ends (true: its start, t = -1), and whether that end is a singular point of the
/// field (no joined element, or one that meets at an angle).
struct ElementEnd {
    int joined = -1;
    bool joinedAtStart = false;
    bool singular = false;
};

/// Both ends of an element; circles have none (joined -1, not singular).
struct ElementEnds {
    ElementEnd start, end;
};

/// The joints of a meshed or unmeshed element list: two ends of open elements of the same
/// conductor join when their points coincide to 1e-9 of the smaller element length; they
/// meet at an angle when their tangents differ by more than angleDegrees.
std::vector<ElementEnds> FindElementEnds(const std::vector<BoundaryElement>& elements,
                                         double angleDegrees = 1.0);

/// The grading map v of [0, 1] onto itself: C1, behaving as u^q at a singular end (over
/// the options' graded share of [0, 1]) and linear elsewhere; the identity when neither
/// end is singular or q = 1.
double GradingMap(double u, bool singularStart, bool singularEnd,
                  const DiscretisationOptions& options);

/// The interval ends s_0 = -1 < s_1 < ... < s_n = 1 of n intervals graded toward the
/// singular ends: s = -1 + 2 v(k / n) with v the GradingMap.
std::vector<double> GradedBreakpoints(int n, bool singularStart, bool singularEnd,
                                      const DiscretisationOptions& options);

/// A monotone C1 map w of [0, 1] onto itself through knots w(j / m) = knots[j], j = 0..m
/// (knots[0] = 0 < knots[1] < ... < knots[m] = 1): piecewise cubic Hermite with the
/// Fritsch-Carlson slopes, so it never overshoots; the identity for evenly spaced knots.
class KnotMap {
public:
    explicit KnotMap(std::vector<double> knots);
    double operator()(double u) const;
    int intervals() const { return static_cast<int>(knots_.size()) - 1; }

private:
    std::vector<double> knots_;
    std::vector<double> slopes_;  ///< dw/du at every knot
};

/// The interval ends of an adapted element: its knots' m intervals each refined into
/// `refinement` equal parts of u, s_k = -1 + 2 v(w(k / (m refinement))) with w the
/// KnotMap and v the GradingMap. The meshes of one set of knots over successive
/// refinements are images of uniform meshes under one C1 map.
std::vector<double> AdaptedBreakpoints(const std::vector<double>& knots, int refinement,
                                       bool singularStart, bool singularEnd,
                                       const DiscretisationOptions& options);

/// The interval count of an element in graded mode: base (the default count) divided by
/// the coarsening (rounded up, at least 3 on an open element and 8 on a circle, or its
/// own count if smaller) times the refinement, raised when needed
/// (before the refinement) so that no interval is longer than the cap; lambda is that of
/// the element's conductor.
int GradedIntervalCount(const BoundaryElement& element, int base, const ElementEnds& ends,
                        double lambda, const DiscretisationOptions& options);

/// Places the ni nodes of an element from its interval ends (ni + 1 values) and sets
/// hMax: the midpoints of the intervals on an open element, their right ends on a circle.
void PlaceNodesAt(BoundaryElement& element, const std::vector<double>& breakpoints);

}  // namespace quorl

namespace quorl {

/// Meshes every element in graded mode, its ni already the default count:
/// GradedIntervalCount, then the nodes at GradedBreakpoints (open elements graded
/// toward their singular ends; circles uniform); with the options' elementKnots, the
/// nodes at AdaptedBreakpoints instead. lambdas[i]: that of element i's conductor.
void GradeMesh(std::vector<BoundaryElement>& elements, const std::vector<double>& lambdas,
               const DiscretisationOptions& options);

}  // namespace quorl
