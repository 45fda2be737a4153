#pragma once

#include <vector>

namespace quorl {

/// How the solver discretises the boundary. The defaults give the file's mesh, with the
/// near-singular pieces integrated accurately.
struct DiscretisationOptions {
    /// Integrate the near-singular pieces (those next to each observation node, those of
    /// a joined element near a corner, and any piece closer to a node than 3/4 of its
    /// length, as the other face of a thin film) with the logarithm taken out in closed
    /// form and on panels graded toward the singular or nearest point. Off, every piece
    /// gets the plain 8-point rule, which loses the films whose faces are closer than
    /// their intervals' length (a reference for tests).
    bool highOrder = true;
    /// Cluster the nodes of open elements toward their singular ends (corners and free
    /// ends), cap every interval at intervalCapOverLambda lambdas.
    bool graded = false;
    /// Every element's interval count is first divided by this (>= 1), rounded up, then
    /// refined. Graded mode: at least 3 on an open element and 8 on a circle (the refinement
    /// loop starts below the file's mesh, where a solve costs little). Uniform mode: at
    /// least kMinIntervals (the companion mesh that estimates the file's mesh's error).
    int coarsening = 1;
    /// Every element's interval count is multiplied by this (>= 1): the refinement loop
    /// steps it by a fixed factor per level; the graded meshes of a sequence are images
    /// of uniform meshes under one map, so the error falls with a clean order.
    int refinement = 1;
    /// Grading exponent q: near a singular end the interval ends lie at u^q of a uniform
    /// parameter u (1 is uniform). With the graded share below, a mild grading gives the
    /// smallest errors on the meshes a run can afford: on a strip over a ground (corners,
    /// lambda about half the thickness) 8.9e-5 and 1.7e-5 at N = 1026 and 2050, half
    /// those of q = 3 with half the intervals graded, and errors that fall without
    /// changing sign from the coarsest mesh on, which the extrapolation needs (with q = 3
    /// they rise from the first mesh to the second).
    double gradingExponent = 1.5;
    /// The share of an element's intervals, at each singular end, inside the graded zone;
    /// the rest are uniform with the slope of the zone's end (so the map is C1).
    double gradedShare = 0.7;
    /// Largest interval (arc length) in lambdas of the element's conductor, in graded
    /// mode; 0 for no cap.
    double intervalCapOverLambda = 0.5;
    /// Graded mode, an adapted mesh: when it holds one entry per element, element e has
    /// elementKnots[e].size() - 1 intervals times the refinement, at AdaptedBreakpoints
    /// (the knots in [0, 1], from 0 to 1, increasing); the coarsening and the cap are
    /// then not used.
    std::vector<std::vector<double>> elementKnots;
};

}  // namespace quorl
