#pragma once

namespace quorl {

/// How the solver discretises the boundary beyond the specified method. The defaults
/// give exactly the specified method (and the reports of today, digit for digit).
struct DiscretisationOptions {
    /// Integrate the near-singular pieces (those next to each observation node, and the
    /// ones of a joined element near a corner) with the logarithm taken out in closed
    /// form and on panels graded toward the singular point.
    bool highOrder = false;
    /// Cluster the nodes of open elements toward their singular ends (corners and free
    /// ends), cap every interval at intervalCapOverLambda lambdas.
    bool graded = false;
    /// Every element's interval count is multiplied by this (>= 1): the refinement loop
    /// steps it by a fixed factor per level; the graded meshes of a sequence are images
    /// of uniform meshes under one map, so the error falls with a clean order.
    int refinement = 1;
    /// Grading exponent q: near a singular end the interval ends lie at u^q of a uniform
    /// parameter u (1 is uniform).
    double gradingExponent = 3.0;
    /// The share of an element's intervals, at each singular end, inside the graded zone;
    /// the rest are uniform with the slope of the zone's end (so the map is C1).
    double gradedShare = 0.5;
    /// Largest interval (arc length) in lambdas of the element's conductor, in graded
    /// mode; 0 for no cap.
    double intervalCapOverLambda = 0.5;
};

}  // namespace quorl
