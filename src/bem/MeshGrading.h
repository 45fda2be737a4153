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

/// The interval ends s_0 = -1 < s_1 < ... < s_n = 1 of n intervals graded toward the
/// singular ends: s = -1 + 2 v(k / n), v a C1 map of [0, 1] that behaves as u^q at a
/// singular end (over the options' graded share of the intervals) and is linear
/// elsewhere; uniform when neither end is singular or q = 1.
std::vector<double> GradedBreakpoints(int n, bool singularStart, bool singularEnd,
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
/// toward their singular ends; circles uniform). lambdas[i]: that of element i's
/// conductor.
void GradeMesh(std::vector<BoundaryElement>& elements, const std::vector<double>& lambdas,
               const DiscretisationOptions& options);

}  // namespace quorl
