#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "model/BoundaryElement.h"

namespace quorl {

/// A basis piece on a mesh interval: its node (1..ni; 0 for none), and the parameters
/// where its weight is 1 (o) and 0 (z), or the constant weight 1.
struct IntervalPiece {
    int node = 0;
    bool constant = false;
    double o = 0.0, z = 0.0;

    /// The piece's weight at t times hw (hw: a quadrature weight); 0 for no piece.
    double Weight(double t, double hw) const {
        if (node == 0) return 0.0;
        return constant ? hw : (t - z) * hw / (o - z);
    }
};

/// A mesh interval [p, q] of an element's parameter and the (at most two) pieces on it.
struct BasisInterval {
    double p, q;
    IntervalPiece a, b;
};

/// The intervals of a meshed element (3 <= ni) in the order of SourceQuadrature's
/// intervals: see there for the pieces.
std::vector<BasisInterval> BasisIntervals(const BoundaryElement& element);

/// The quadrature of one meshed source element, independent of the observation point:
/// the eight Gauss points of every mesh interval (point and unit normal, micrometres),
/// and, for each interval, the basis pieces that lie on it with their weights.
///
/// The basis pieces of all nodes tile the parameter range, so an interval carries at
/// most two pieces: on [t_k, t_k+1] the falling ramp of node k and the rising ramp of
/// node k + 1; on an open element's end intervals [-1, t_1] and [t_n, 1] the constant
/// piece of the end node alone; on a circle's [-1, t_1] the rising ramp of node 1 and
/// the falling ramp of node n. A kernel evaluated once at an interval's eight points thus
/// serves both nodes on it. The circle's last node keeps its other piece on
/// [t_n-1 - 2, -1], an interval of its own: with pi rounded to ten decimals that is not
/// exactly [t_n-1, t_n] again.
///
/// Point arrays are ordered by Gauss point, then interval: point i of interval m is
/// entry i * intervals() + m, so that a loop over the intervals reads each Gauss point's
/// values contiguously.
class SourceQuadrature {
public:
    SourceQuadrature() = default;
    /// The quadrature of a meshed element (3 <= ni).
    explicit SourceQuadrature(const BoundaryElement& element);

    /// The element's node count ni.
    int nodes() const { return nodes_; }
    int intervals() const { return static_cast<int>(nodeA.size()); }
    int points() const { return static_cast<int>(x.size()); }

    /// Per point: P(t) and N(t).
    std::vector<double> x, y, nx, ny;
    /// Per point: its weight in the integral over the piece of nodeA (weightA) or nodeB
    /// (weightB) of its interval: h w_i times the piece's weight at the point, h the
    /// half-length of the interval in t; 0 where the interval has no such piece.
    std::vector<double> weightA, weightB;
    /// Per interval: the nodes (1..ni) whose pieces lie on it; 0 for none.
    std::vector<int> nodeA, nodeB;

private:
    int nodes_ = 0;
};

/// The quadratures of a meshed element list, each built by the first caller that needs
/// it. Several threads may ask at once: one builds, the others wait for that one element
/// only, so the threads of the fill start on their rows without a barrier between the
/// quadratures and the rows.
class SourceQuadratures {
public:
    /// The elements must outlive this value and keep their meshes.
    explicit SourceQuadratures(const std::vector<BoundaryElement>& elements)
        : elements_(&elements),
          quadratures_(elements.size()),
          built_(std::make_unique<std::once_flag[]>(elements.size())) {}

    /// The quadrature of element i.
    const SourceQuadrature& operator[](std::size_t i) {
        std::call_once(built_[i],
                       [this, i] { quadratures_[i] = SourceQuadrature((*elements_)[i]); });
        return quadratures_[i];
    }

private:
    const std::vector<BoundaryElement>* elements_;
    std::vector<SourceQuadrature> quadratures_;
    std::unique_ptr<std::once_flag[]> built_;
};

}  // namespace quorl
