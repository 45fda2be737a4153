#pragma once

namespace quorl {

/// How the solver discretises the boundary. The defaults give the plain mesh of the
/// interval counts (and the reports of today, digit for digit).
struct DiscretisationOptions {
    /// Every element's interval count (after the 3..500 bounds of IntervalCount) is
    /// multiplied by this (>= 1): the refinement loop steps it by a fixed factor per mesh.
    int refinement = 1;
};

}  // namespace quorl
