#pragma once

#include <cstdint>
#include <vector>

namespace quorl {

/// The numbering of the unknowns (and of their equations), counted from 1.
///
/// Node k of element e owns base(e) + 2k - 1 (potential times Jacobian; exterior
/// equation) and base(e) + 2k (normal derivative times Jacobian; London equation),
/// base(e) = 2 * (sum of ni of the elements before e). Conductor c owns
/// nodeUnknowns + g + c, g = 1 when the ground (conductor 0 with elements, no mirror)
/// is present; without the ground conductor 0 has no unknown.
class SystemNumbering {
public:
    SystemNumbering() = default;
    /// From every element's interval count, the highest conductor number and whether
    /// the ground is present.
    SystemNumbering(const std::vector<std::int64_t>& intervalCounts, int lastConductor,
                    bool groundPresent)
        : lastConductor_(lastConductor), groundPresent_(groundPresent) {
        base_.reserve(intervalCounts.size());
        for (const std::int64_t ni : intervalCounts) {
            base_.push_back(nodeUnknowns_);
            nodeUnknowns_ += 2 * ni;
        }
    }

    /// base(e).
    std::int64_t ElementBase(std::size_t e) const { return base_[e]; }
    /// base(e) of every element.
    const std::vector<std::int64_t>& ElementBases() const { return base_; }
    /// The potential unknown of node k (1..ni) of element e.
    std::int64_t PotentialUnknown(std::size_t e, int k) const {
        return base_[e] + 2 * std::int64_t{k} - 1;
    }
    /// The normal-derivative unknown of node k of element e.
    std::int64_t DerivativeUnknown(std::size_t e, int k) const {
        return base_[e] + 2 * std::int64_t{k};
    }
    /// Conductor c's unknown; 0 for conductor 0 without the ground.
    std::int64_t ConductorUnknown(int c) const {
        if (groundPresent_) return nodeUnknowns_ + 1 + c;
        return c == 0 ? 0 : nodeUnknowns_ + c;
    }
    /// The unknowns of all nodes (the node block's size).
    std::int64_t NodeUnknowns() const { return nodeUnknowns_; }
    /// N, the number of unknowns.
    std::int64_t SystemSize() const {
        return nodeUnknowns_ + lastConductor_ + (groundPresent_ ? 1 : 0);
    }
    bool GroundPresent() const { return groundPresent_; }

private:
    std::vector<std::int64_t> base_;
    std::int64_t nodeUnknowns_ = 0;
    int lastConductor_ = 0;
    bool groundPresent_ = false;
};

}  // namespace quorl
