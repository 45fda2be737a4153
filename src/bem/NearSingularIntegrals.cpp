/*
 * Corrects matrix rows for source intervals so close to an observation node that the plain 8-point
 * rule loses accuracy. The constructor prepares each element's intervals, their geometry and
 * order, and a spatial index. For one node, CollectNear walks along its own and the joined
 * elements, then CollectClose asks the index about the others. AddCorrections integrates each
 * gathered interval twice, as the fill did and on panels graded away from the singular or nearest
 * point, and adds the difference. The elements are held by pointer, so they must outlive the
 * object with their nodes unchanged.
 */
#include "bem/NearSingularIntegrals.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "bem/KernelEvaluator.h"
#include "model/BoostGeometry.h"
#include "numerics/GaussRule.h"
#include "numerics/LogIntegrals.h"

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry/index/rtree.hpp>
#pragma GCC diagnostic pop

namespace quorl {

namespace {

/// A piece is near an observation point closer than this times its length: there the
/// 8-point rule loses digits (a log singularity at 3/4 of a length from a panel's middle
/// costs it about 1e-8).
constexpr double kNearShare = 0.75;

/// The parameter in [p, q] of the point of `element` nearest to (ox, oy), and that
/// distance: the projection on a segment; on a curve, the nearest of 17 samples refined
/// by golden-section search between its neighbours (the distance is unimodal there).
std::pair<double, double> NearestOnInterval(const BoundaryElement& element, double p, double q,
                                            double ox, double oy) {
    auto distance = [&](double t) {
        double x, y;
        element.PointAt(t, x, y);
        return std::hypot(x - ox, y - oy);
    };
    if (element.kind == Segment) {
        const double dx = element.x2 - element.x1, dy = element.y2 - element.y1;
        const double square = dx * dx + dy * dy;
        // s runs from 0 to 1 while t runs from -1 to 1, so s = 0.75 becomes t = 0.5, which the
        // clamp cuts to q if q is smaller. A segment of no length takes s = 0.
        const double s =
            square > 0.0 ? ((ox - element.x1) * dx + (oy - element.y1) * dy) / square : 0.0;
        const double t = std::clamp(2.0 * s - 1.0, p, q);
        return {t, distance(t)};
    }
    constexpr int kSamples = 16;
    int best = 0;
    double bestDistance = INFINITY;
    for (int k = 0; k <= kSamples; ++k) {
        const double r = distance(p + (q - p) * k / kSamples);
        if (r < bestDistance) bestDistance = r, best = k;
    }
    double a = p + (q - p) * std::max(best - 1, 0) / kSamples;
    double b = p + (q - p) * std::min(best + 1, kSamples) / kSamples;
    constexpr double kGolden = 0.6180339887498949;
    double c = b - kGolden * (b - a), e = a + kGolden * (b - a);
    double fc = distance(c), fe = distance(e);
    // Each pass keeps 0.618 of the bracket and reuses one inner distance, so it needs one new
    // evaluation. Forty passes leave about 4e-9 of the starting width.
    for (int iteration = 0; iteration < 40; ++iteration) {
        if (fc < fe) {
            b = e, e = c, fe = fc;
            c = b - kGolden * (b - a), fc = distance(c);
        } else {
            a = c, c = e, fc = fe;
            e = a + kGolden * (b - a), fe = distance(e);
        }
    }
    const double t = 0.5 * (a + b);
    const double r = distance(t);
    // The sample wins when the refined point is no closer, as with a minimum exactly at p or q,
    // which the bracket's midpoint only approaches.
    return r < bestDistance ? std::pair{t, r}
                            : std::pair{p + (q - p) * best / kSamples, bestDistance};
}

/// The four integrals of one piece, in the fill's order: LogNormalDerivative, Log,
/// K0NormalDerivative, K0 (all with the plain kernels' signs).
struct PieceIntegrals {
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

/// The 8-point rule on [a, b] for both pieces of an interval; with `desingularize`, ln|t -
/// e| is added to the two logarithmic kernels (its integral is the caller's).
void Panel(const BoundaryElement& element, const KernelEvaluator& kernel, bool interior,
           const BasisInterval& interval, double a, double b, bool desingularizeA,
           bool desingularizeB, double e, PieceIntegrals& pieceA, PieceIntegrals& pieceB) {
    const double h = (b - a) / 2.0, middle = (a + b) / 2.0;
    for (int i = 0; i < kGaussPoints; ++i) {
        const double t = middle + h * kGaussAbscissae[i];
        const double hw = h * kGaussWeights[i];
        double x, y, nx, ny;
        element.PointAt(t, x, y);
        element.NormalAt(t, nx, ny);
        double v[4] = {kernel.LogKernelNormalDerivative(x, y, nx, ny), kernel.LogKernel(x, y), 0.0,
                       0.0};
        if (interior) {
            v[2] = kernel.K0KernelNormalDerivative(x, y, nx, ny);
            v[3] = kernel.K0Kernel(x, y);
        }
        // Gauss points lie strictly inside the panel, so the logarithm stays finite as long as e
        // is at an end of the panel or outside it.
        const double log = (desingularizeA || desingularizeB) ? std::log(std::fabs(t - e)) : 0.0;
        const double wa = interval.a.Weight(t, hw), wb = interval.b.Weight(t, hw);
        for (int k = 0; k < 4; ++k) {
            // Odd k are Log and K0, which behave like minus the logarithm of the distance near the
            // node. Adding ln|t - e| cancels that and leaves a smoother integrand. Each piece has
            // its own switch because the fill treats only the node's own pieces this way.
            const double addA = (k % 2 == 1 && desingularizeA) ? log : 0.0;
            const double addB = (k % 2 == 1 && desingularizeB) ? log : 0.0;
            pieceA.values[k] += (v[k] + addA) * wa;
            pieceB.values[k] += (v[k] + addB) * wb;
        }
    }
}

/// The integral of a piece's weight times ln|t - e| over [p, q], in closed form.
double PieceLogIntegral(const IntervalPiece& piece, double p, double q, double e) {
    // Node 0 marks a piece without an unknown, which AddCorrections skips as well.
    if (piece.node == 0) return 0.0;
    return piece.constant ? LogIntegral(q, p, e) : LogLinearIntegral(q, p, piece.o, piece.z, e);
}

/// Panel ends from `from` to `to` (either order), doubling from size `first`.
void GradedPanels(double from, double to, double first, std::vector<double>& ends) {
    // With length 1 and first 0.1 the ends lie at distances 0, 0.1, 0.3, 0.7 and 1: the next
    // doubled panel would overshoot, so the last takes what is left. A first of the whole length
    // or more gives one panel.
    const double length = std::fabs(to - from);
    const double sign = to > from ? 1.0 : -1.0;
    ends.clear();
    ends.push_back(from);
    // The floor lets the doubling advance even when first is 0 and limits the count to about
    // twenty panels.
    double size = std::max(first, length * 1e-6);
    double at = 0.0;
    while (at + size < length * (1.0 - 1e-12)) {
        at += size;
        ends.push_back(from + sign * at);
        size *= 2.0;
        if (at + size > length) break;
    }
    ends.push_back(to);
}

}  // namespace

// An R-tree over the enlarged boxes of the intervals. A point query only preselects intervals that
// may be near; CollectClose then measures the distance.
class NearSingularIntegrals::CloseIndex {
public:
    using Box = geometry::bg::model::box<geometry::BgPoint>;
    /// The element in the high half, the interval in the low half.
    using Entry = std::pair<Box, std::uint64_t>;
    using Tree = geometry::bg::index::rtree<Entry, geometry::bg::index::quadratic<16>>;

    explicit CloseIndex(std::vector<Entry> entries) : tree(entries.begin(), entries.end()) {}

    Tree tree;
};

// These are defaulted here, where CloseIndex is complete, because the owning unique_ptr must be
// able to delete it. Index entries hold numbers, not pointers, so they survive a move.
NearSingularIntegrals::~NearSingularIntegrals() = default;
NearSingularIntegrals::NearSingularIntegrals(NearSingularIntegrals&&) noexcept = default;
NearSingularIntegrals& NearSingularIntegrals::operator=(NearSingularIntegrals&&) noexcept = default;

// The arguments ends and lambdas are indexed like elements, and so are the per-element vectors
// built here. Intervals and geometry are computed once, so later changes to nodes are not picked
// up.
NearSingularIntegrals::NearSingularIntegrals(const std::vector<BoundaryElement>& elements,
                                             std::vector<ElementEnds> ends,
                                             std::vector<double> lambdas, int symm)
    : elements_(&elements), ends_(std::move(ends)), lambdas_(std::move(lambdas)), symm_(symm) {
    std::vector<CloseIndex::Entry> entries;
    intervals_.reserve(elements.size());
    geometry_.reserve(elements.size());
    for (const BoundaryElement& element : elements) {
        intervals_.push_back(BasisIntervals(element));
        std::vector<IntervalGeometry> geometry;
        geometry.reserve(intervals_.back().size());
        for (const BasisInterval& interval : intervals_.back()) {
            IntervalGeometry g{};
            const double t[3] = {interval.p, 0.5 * (interval.p + interval.q), interval.q};
            for (int i = 0; i < 3; ++i) element.PointAt(t[i], g.x[i], g.y[i]);
            // Periodic circles: the wrapped interval's parameters lie below -1.
            g.length = element.IsOpen()
                           ? element.ArcLength(interval.q) - element.ArcLength(interval.p)
                           : (interval.q - interval.p) * element.radius * kPi;
            geometry.push_back(g);
        }
        // Every point within reach of a curved interval lies within its length of the
        // box of its ends and middle, of a straight one within the reach of that box.
        const std::uint64_t e = geometry_.size();
        // e was read before geometry_ grows below, so it is the current element's index.
        for (std::size_t m = 0; m < geometry.size(); ++m) {
            const IntervalGeometry& g = geometry[m];
            const double reach = kNearShare * g.length + (element.kind == Segment ? 0.0 : g.length);
            const auto [xmin, xmax] = std::minmax({g.x[0], g.x[1], g.x[2]});
            const auto [ymin, ymax] = std::minmax({g.y[0], g.y[1], g.y[2]});
            // Element 3, interval 5 is packed as 3 * 2^32 + 5; CollectClose splits it again.
            entries.emplace_back(
                CloseIndex::Box({xmin - reach, ymin - reach}, {xmax + reach, ymax + reach}),
                e << 32 | m);
        }
        geometry_.push_back(std::move(geometry));
        // The intervals in the order of their starts along the parameter.
        const std::vector<BasisInterval>& intervals = intervals_.back();
        // order[k] is the interval that comes k-th along the parameter, and starts holds the
        // matching p values in ascending order, as the binary search in CollectNear requires. A
        // wrapped interval, with p below -1, sorts to the front.
        std::vector<int> order(intervals.size());
        for (std::size_t m = 0; m < order.size(); ++m) order[m] = static_cast<int>(m);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return intervals[a].p < intervals[b].p; });
        std::vector<double> starts;
        starts.reserve(order.size());
        for (const int m : order) starts.push_back(intervals[static_cast<std::size_t>(m)].p);
        order_.push_back(std::move(order));
        starts_.push_back(std::move(starts));
    }
    index_ = std::make_unique<CloseIndex>(std::move(entries));
}

void NearSingularIntegrals::CollectClose(std::size_t d, double ox, double oy,
                                         std::vector<Near>& near) const {
    const std::vector<BoundaryElement>& elements = *elements_;
    const ElementEnds& ends = ends_[d];
    std::vector<CloseIndex::Entry> hits;
    const int images = symm_ != 0 ? 2 : 1;
    for (int image = 0; image < images; ++image) {
        // The distance from the node to an interval's image in the x axis equals that from the
        // mirrored node to the interval itself, so the mirror needs only a second query at -oy.
        const double y = image == 0 ? oy : -oy;
        hits.clear();
        index_->tree.query(geometry::bg::index::intersects(geometry::BgPoint(ox, y)),
                           std::back_inserter(hits));
        for (const CloseIndex::Entry& hit : hits) {
            const auto i = static_cast<std::size_t>(hit.second >> 32);
            const auto m = static_cast<std::size_t>(hit.second & 0xffffffffu);
            // CollectNear walks these elements itself. The signed cast lets a joined of -1 match
            // no element.
            if (i == d || static_cast<long>(i) == ends.start.joined ||
                static_cast<long>(i) == ends.end.joined) {
                continue;
            }
            const BasisInterval& interval = intervals_[i][m];
            const auto [t, distance] =
                NearestOnInterval(elements[i], interval.p, interval.q, ox, y);
            if (!(distance < kNearShare * geometry_[i][m].length)) continue;
            // An interval can be near both the node and its mirror image. It keeps one entry, with
            // the closer point, because AddCorrections applies a full correction per entry and
            // would otherwise count it twice.
            auto same = std::find_if(near.begin(), near.end(), [&](const Near& n) {
                return n.element == i && n.interval == m;
            });
            if (same == near.end()) {
                near.push_back({i, m, false, t, distance});
            } else if (distance < same->distance) {
                same->e = t, same->distance = distance;
            }
        }
    }
}

// Own intervals that touch the node become singular entries at distance 0. Other own and joined
// intervals are judged by their ends and middle only, and the best of these three points becomes
// e. CollectClose handles the remaining elements.
void NearSingularIntegrals::CollectNear(std::size_t d, int j, std::vector<Near>& near) const {
    const std::vector<BoundaryElement>& elements = *elements_;
    const BoundaryElement& observer = elements[d];
    const double ox = observer.nodeX[static_cast<std::size_t>(j)];
    const double oy = observer.nodeY[static_cast<std::size_t>(j)];
    const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
    // Whether interval m of element i is near; a near one is added once.
    auto visit = [&](std::size_t i, std::size_t m, bool own) {
        // Returning true for a known interval lets the walk continue, as when the two walks around
        // a circle meet.
        for (const Near& n : near) {
            if (n.element == i && n.interval == m) return true;
        }
        const BasisInterval& interval = intervals_[i][m];
        const IntervalGeometry& g = geometry_[i][m];
        if (own) {
            // A circle's parameter has period 2, so a node at t0 = 1 also touches an interval that
            // starts at -1, matched as t0 - 2. The entry stores the interval's own end, which
            // keeps e within [p, q] for the panels.
            for (const double candidate : {t0, t0 - 2.0, t0 + 2.0}) {
                if (observer.IsOpen() && candidate != t0) continue;
                for (const double end : {interval.p, interval.q}) {
                    if (std::fabs(end - candidate) < 1e-12) {
                        near.push_back({i, m, true, end, 0.0});
                        return true;
                    }
                }
            }
        }
        int nearest = 0;
        double distance = INFINITY;
        for (int s = 0; s < 3; ++s) {
            const double r = std::hypot(g.x[s] - ox, g.y[s] - oy);
            if (r < distance) distance = r, nearest = s;
        }
        if (!(distance < kNearShare * g.length)) return false;
        const double e = nearest == 0   ? interval.p
                         : nearest == 2 ? interval.q
                                        : 0.5 * (interval.p + interval.q);
        near.push_back({i, m, false, e, distance});
        return true;
    };
    // Along element i's intervals from position `from` in steps of `step` (+1 or -1,
    // around a circle), until two in a row are not near.
    auto walk = [&](std::size_t i, long from, long step, bool own) {
        const std::vector<int>& order = order_[i];
        const long size = static_cast<long>(order.size());
        const bool cyclic = !elements[i].IsOpen();
        int misses = 0;
        // The bound on k limits a walk around a circle to one turn.
        for (long k = 0, position = from; k < size && misses < 2; ++k, position += step) {
            if (cyclic) position = (position % size + size) % size;
            if (position < 0 || position >= size) break;
            misses =
                visit(i, static_cast<std::size_t>(order[static_cast<std::size_t>(position)]), own)
                    ? 0
                    : misses + 1;
        }
    };
    // The own element outward from the interval that starts at the node.
    const std::vector<double>& starts = starts_[d];
    auto first = std::lower_bound(starts.begin(), starts.end(), t0 - 1e-12);
    // A circle's last node, at t = 1, may have no interval start at or after it. The interval that
    // follows it then starts at t0 - 2 = -1.
    if (first == starts.end() && !observer.IsOpen()) {
        first = std::lower_bound(starts.begin(), starts.end(), t0 - 2.0 - 1e-12);
    }
    // On an open element the position may equal the interval count; the forward walk then ends at
    // once and the backward one begins at the last interval.
    const long position = first - starts.begin();
    walk(d, position, 1, true);
    walk(d, position - 1, -1, true);
    // The joined elements inward from the joint.
    for (const ElementEnd* end : {&ends_[d].start, &ends_[d].end}) {
        if (end->joined < 0) continue;
        const auto i = static_cast<std::size_t>(end->joined);
        const long last = static_cast<long>(order_[i].size()) - 1;
        // The walk begins at the interval touching the joint: the first if joined at the start,
        // otherwise the last.
        walk(i, end->joinedAtStart ? 0 : last, end->joinedAtStart ? 1 : -1, false);
    }
    CollectClose(d, ox, oy, near);
}

int NearSingularIntegrals::NearIntervalCount(std::size_t d, int j) const {
    std::vector<Near> near;
    CollectNear(d, j, near);
    return static_cast<int>(near.size());
}

// Adds accurate minus plain integrals to the two rows of node j; base[i] is the column where
// element i's unknowns begin. The plain part must repeat the fill's rule, logarithm treatment and
// signs exactly, so a change to the fill has to be made here too.
void NearSingularIntegrals::AddCorrections(std::size_t d, int j,
                                           const std::vector<std::int64_t>& base,
                                           double* exteriorRow, double* londonRow) const {
    const std::vector<BoundaryElement>& elements = *elements_;
    const BoundaryElement& observer = elements[d];
    std::vector<Near> near;
    CollectNear(d, j, near);
    KernelEvaluator kernel;
    kernel.symm = symm_;
    kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
    kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
    const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
    // The singular parameter of the node's own pieces as the fill takes it.
    const double selfE = (!observer.IsOpen() && j == observer.ni) ? t0 - 2.0 : t0;
    std::vector<double> panels;
    for (const Near& n : near) {
        const BoundaryElement& source = elements[n.element];
        const BasisInterval& interval = intervals_[n.element][n.interval];
        const double lambda = lambdas_[n.element];
        kernel.sourceLambda = lambda;
        const bool interior = source.conductor == observer.conductor;
        const bool own = n.element == d;
        const bool selfA = own && interval.a.node == j;
        const bool selfB = own && interval.b.node == j;

        // What the fill computed: the 8-point rule, with the logarithm taken out of the
        // node's own pieces.
        PieceIntegrals plainA, plainB;
        Panel(source, kernel, interior, interval, interval.p, interval.q, selfA, selfB, selfE,
              plainA, plainB);
        const double p = interval.p, q = interval.q;
        // Panel integrated kernel plus logarithm, so subtracting the logarithm's exact integral
        // leaves that of the kernel. Entries 1 and 3 are the logarithmic kernels.
        if (selfA) {
            const double c = PieceLogIntegral(interval.a, p, q, selfE);
            plainA.values[1] -= c, plainA.values[3] -= c;
        }
        if (selfB) {
            const double c = PieceLogIntegral(interval.b, p, q, selfE);
            plainB.values[1] -= c, plainB.values[3] -= c;
        }

        // The panels, from the singular or nearest point outward.
        const double jacobian = geometry_[n.element][n.interval].length / (q - p);
        // The jacobian turns an arc length into a parameter length. With q - p = 0.5, arc length 1
        // and distance 0.1 it is 2, so first is 0.05 and the panels from an end measure 0.05, 0.1,
        // 0.2 and 0.15. The bound of a thousandth of the interval covers distances near 0.
        // Singular entries start from half of lambda, at most the whole interval.
        const double first = (n.singular ? std::min(0.5 * lambda, (q - p) * jacobian)
                                         : std::max(n.distance, 1e-3 * (q - p) * jacobian)) /
                             jacobian;
        PieceIntegrals accurateA, accurateB;
        // A point inside the interval splits it, with panels graded outward on both sides;
        // otherwise one run goes to the farther end.
        const bool inside = n.e > p && n.e < q;
        for (int side = 0; side < (inside ? 2 : 1); ++side) {
            const double from = n.e;
            const double to =
                inside ? (side == 0 ? p : q) : (std::fabs(n.e - p) < std::fabs(n.e - q) ? q : p);
            GradedPanels(from, to, first, panels);
            for (std::size_t s = 1; s < panels.size(); ++s) {
                // Runs toward p give descending ends. Without the swap Panel's half-length would
                // be negative and flip the integral's sign.
                const double a = std::min(panels[s - 1], panels[s]);
                const double b = std::max(panels[s - 1], panels[s]);
                // Here a singular entry has the logarithm taken out of both pieces, not just the
                // node's own, so both are restored below.
                Panel(source, kernel, interior, interval, a, b, n.singular, n.singular, n.e,
                      accurateA, accurateB);
            }
        }
        if (n.singular) {
            const double ca = PieceLogIntegral(interval.a, p, q, n.e);
            const double cb = PieceLogIntegral(interval.b, p, q, n.e);
            accurateA.values[1] -= ca, accurateA.values[3] -= ca;
            accurateB.values[1] -= cb, accurateB.values[3] -= cb;
        }

        // Into the rows, with the fill's signs.
        const IntervalPiece* pieces[2] = {&interval.a, &interval.b};
        const PieceIntegrals* accurate[2] = {&accurateA, &accurateB};
        const PieceIntegrals* plain[2] = {&plainA, &plainB};
        for (int w = 0; w < 2; ++w) {
            const int k = pieces[w]->node;
            if (k == 0) continue;
            // Each node has two adjacent columns: with base 10, node 3 uses 14 and 15.
            const std::int64_t c1 =
                base[n.element] + 2 * std::int64_t{k} - 2;  // potential, 0-based
            double delta[4];
            for (int v = 0; v < 4; ++v) delta[v] = accurate[w]->values[v] - plain[w]->values[v];
            // The two columns take opposite signs, and the London row reverses both.
            exteriorRow[c1] += delta[0];
            exteriorRow[c1 + 1] -= delta[1];
            if (interior) {
                londonRow[c1] -= delta[2];
                londonRow[c1 + 1] += delta[3];
            }
        }
    }
}

}  // namespace quorl
