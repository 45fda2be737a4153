#pragma once

#include <cstdint>
#include <vector>

namespace quorl {

/// One conductor: the elements that bound it and its London penetration depth.
struct Conductor {
    /// Indices into Problem::elements of this conductor's elements, increasing.
    std::vector<std::int32_t> elementIndices;
    /// London penetration depth in micrometres.
    double lambda = 0.0;
};

}  // namespace quorl
