#pragma once

#include <vector>

#include "bem/DiscretisationOptions.h"
#include "model/Problem.h"

// The adapted meshes of `tol` mode: a starting mesh from the geometry, error indicators
// per interval from the solutions on a mesh and on its uniform refinement, and the
// refinement of the intervals that hold most of the estimated error.

namespace quorl {

/// Per element, the knots of an adapted mesh (DiscretisationOptions::elementKnots).
using ElementKnots = std::vector<std::vector<double>>;

/// How the starting mesh follows the geometry.
struct StartMeshPlan {
    /// The interval length at a point of a conductor's boundary is this many times its
    /// distance to the nearest other conductor (or to the mirror image in mirror mode):
    /// the current varies on that scale where conductors face each other, and slowly
    /// far from them.
    double spacingOverDistance = 0.3;
    /// Intervals of an open element and of a circle at least.
    int minOpenIntervals = 4;
    int minCircleIntervals = 8;
    /// No interval longer than this share of its element (the far parts of wide planes).
    double maxShareOfElement = 0.1;
};

/// The starting knots of every element of `problem`: open elements get intervals of the
/// plan's length, graded as the options grade them; circles uniform ones.
ElementKnots StartKnots(const Problem& problem, const DiscretisationOptions& options,
                        const StartMeshPlan& plan = {});

/// The error indicator of every knot interval (per element, per interval), from the
/// current densities of the same driven conductors on the mesh of `knots` at refinement
/// 1 (`coarse`) and 2 (`fine`), each per driven conductor, per element, per node: the
/// square of the change of the current the interval carries, summed over the driven
/// conductors. The change of the density within the interval (its two halves' values
/// differ by about the slope times the length on any mesh) is left out: the flux, and
/// so the inductance, depends on where the current flows, not on its finest detail.
std::vector<std::vector<double>> RefinementIndicators(
    const Problem& problem, const DiscretisationOptions& options, const ElementKnots& knots,
    const std::vector<std::vector<std::vector<double>>>& coarse,
    const std::vector<std::vector<std::vector<double>>>& fine);

/// The knots with the intervals that hold the share `bulk` of the indicators' sum split
/// in two (the largest first); neighbouring intervals of an open element then differ by
/// at most a factor 2 in length (the longer ones split as well), and a circle with a
/// marked interval has all of its intervals split (it stays uniform).
ElementKnots RefineKnots(const Problem& problem, const ElementKnots& knots,
                         const std::vector<std::vector<double>>& indicators, double bulk);

/// The number of intervals of `knots` (the unknowns of the currents at refinement 1).
long long KnotIntervals(const ElementKnots& knots);

}  // namespace quorl
