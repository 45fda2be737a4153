/*
 * Splits a meshed element's parameter range into intervals carrying the basis pieces of their
 * nodes, then tabulates points, normals and weights at the Gauss points of each. BasisIntervals
 * fixes the interval order, and the SourceQuadrature constructor uses that order as the index into
 * its arrays.
 */
#include "bem/SourceQuadrature.h"

#include "numerics/GaussRule.h"

namespace quorl {

namespace {

IntervalPiece Ramp(int node, double o, double z) { return IntervalPiece{node, false, o, z}; }
IntervalPiece Constant(int node) { return IntervalPiece{node, true, 0.0, 0.0}; }

}  // namespace

std::vector<BasisInterval> BasisIntervals(const BoundaryElement& element) {
    const int n = element.ni;
    const std::vector<double>& t = element.nodeT;
    std::vector<BasisInterval> intervals;
    // Open or closed, the result has n + 1 intervals: n - 1 between neighbouring nodes plus two
    // more.
    intervals.reserve(static_cast<std::size_t>(n) + 1);
    if (element.IsOpen()) {
        intervals.push_back({-1.0, t[1], Constant(1), IntervalPiece{}});
    } else {
        intervals.push_back({-1.0, t[1], Ramp(1, t[1], -1.0), Ramp(n, -1.0, t[1])});
        // The last node's wrapped piece, at the parameters it is defined at: with pi
        // rounded to ten decimals the circle repeats itself only to about 2e-11.
        const double z = t[n - 1] - 2.0;
        // With t[n - 1] = 0.5 this interval is [-1.5, -1], so PointAt and NormalAt receive
        // parameters below -1.
        intervals.push_back({z, -1.0, Ramp(n, -1.0, z), IntervalPiece{}});
    }
    for (int k = 1; k < n; ++k) {
        const bool wrapped = !element.IsOpen() && k + 1 == n;  // node n's piece is above
        const IntervalPiece right = wrapped ? IntervalPiece{} : Ramp(k + 1, t[k + 1], t[k]);
        // On [0, 0.5], at t = 0.125, node k weighs 0.75 and node k + 1 weighs 0.25.
        intervals.push_back({t[k], t[k + 1], Ramp(k, t[k], t[k + 1]), right});
    }
    if (element.IsOpen()) intervals.push_back({t[n], 1.0, Constant(n), IntervalPiece{}});
    return intervals;
}

SourceQuadrature::SourceQuadrature(const BoundaryElement& element) : nodes_(element.ni) {
    const std::vector<BasisInterval> intervals = BasisIntervals(element);
    const std::size_t stride = intervals.size();
    const std::size_t count = stride * kGaussPoints;
    x.resize(count), y.resize(count), nx.resize(count), ny.resize(count);
    weightA.resize(count), weightB.resize(count);
    for (std::size_t m = 0; m < stride; ++m) {
        const BasisInterval& interval = intervals[m];
        // intervals() counts nodeA, which is still growing here, so the indexing below relies on
        // stride.
        nodeA.push_back(interval.a.node);
        nodeB.push_back(interval.b.node);
        const double h = (interval.q - interval.p) / 2.0;
        const double middle = (interval.p + interval.q) / 2.0;
        for (int i = 0; i < kGaussPoints; ++i) {
            const std::size_t point = static_cast<std::size_t>(i) * stride + m;
            const double t = middle + h * kGaussAbscissae[i];
            // The factor h comes from mapping the rule's [-1, 1] onto [p, q].
            const double hw = h * kGaussWeights[i];
            element.PointAt(t, x[point], y[point]);
            element.NormalAt(t, nx[point], ny[point]);
            weightA[point] = interval.a.Weight(t, hw);
            weightB[point] = interval.b.Weight(t, hw);
        }
    }
}

}  // namespace quorl
