#pragma once

#include <vector>

#include "bem/DiscretisationOptions.h"
#include "bem/SystemNumbering.h"
#include "model/BoundaryElement.h"
#include "model/Problem.h"

namespace quorl {

/// The bounds of an element's interval count before the discretisation's refinement.
inline constexpr int kMinIntervals = 3;
inline constexpr int kMaxIntervals = 500;

/// The interval count of an element: `given` when not 0, otherwise the arc length over
/// the mesh step rounded up (kMinIntervals without a mesh step, i.e. step 0;
/// kMaxIntervals for a quotient that is large or +infinite; kMinIntervals for one that is
/// not a number); then bounded to kMinIntervals..kMaxIntervals.
int IntervalCount(double length, double meshStep, int given);

/// Places the ni nodes of an element whose ni is final and sets its hMax: the midpoints
/// of ni equal parameter intervals on an open element, their right ends on a circle (so
/// the last node is at t = 1).
void PlaceNodes(BoundaryElement& element);

/// A problem's discretisation: its elements with their nodes, the lambda of each
/// element's conductor and the numbering of the unknowns.
struct Discretisation {
    std::vector<BoundaryElement> elements;
    /// lambdas[i]: that of element i's conductor.
    std::vector<double> lambdas;
    SystemNumbering numbering;
};

/// Meshes a problem's elements: interval counts by IntervalCount from the problem's mesh
/// step, then graded (GradeMesh) or uniform, divided by the coarsening (rounded up, at
/// least kMinIntervals) and multiplied by the refinement, as the options say; the numbering has the
/// ground when conductor 0 has elements and the mirror is off.
Discretisation MeshProblem(const Problem& problem, const DiscretisationOptions& options);

}  // namespace quorl
