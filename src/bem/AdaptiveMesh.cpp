/*
 * Builds and refines the meshes of boundary elements, each held as rising knots from 0 to 1.
 * StartKnots sets the spacing from the distance to other conductors. Once there are solutions on
 * those knots and on their halved intervals, RefinementIndicators gives each interval an error
 * value and RefineKnots splits the intervals with the largest. The refined knots have the same
 * form as the old ones, so these two steps can be repeated.
 */
#include "bem/AdaptiveMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "bem/MeshGrading.h"

namespace quorl {

namespace {

// A boundary point with its conductor, so that a distance search can skip the conductor it starts
// from.
struct Sample {
    double x, y;
    int conductor;
};

/// Points along every element, for the distances between conductors.
std::vector<Sample> BoundarySamples(const Problem& problem) {
    // Both ends are included, which makes 129 points per element. Distances are measured to these
    // points, so they can be larger than the distance to the curve between them, but not smaller.
    constexpr int kSamples = 128;
    std::vector<Sample> samples;
    for (const BoundaryElement& element : problem.elements) {
        for (int k = 0; k <= kSamples; ++k) {
            double x, y;
            element.PointAt(-1.0 + 2.0 * k / kSamples, x, y);
            samples.push_back({x, y, element.conductor});
        }
    }
    return samples;
}

/// The distance from (x, y), a point of `conductor`, to the nearest other conductor, or
/// to its own mirror image in mirror mode; +infinity when there is neither.
double DistanceToOthers(double x, double y, int conductor, const std::vector<Sample>& samples,
                        bool mirror) {
    // The mirror line is y = 0, so a point at y = 0.5 is 1 away from its own image.
    double nearest = mirror ? 2.0 * std::fabs(y) : std::numeric_limits<double>::infinity();
    for (const Sample& s : samples) {
        if (s.conductor == conductor) continue;
        nearest = std::min(nearest, std::hypot(s.x - x, s.y - y));
        if (mirror) nearest = std::min(nearest, std::hypot(s.x - x, s.y + y));
    }
    return nearest;
}

/// Knots that split [0, 1] into intervals of equal integral of a density of intervals
/// given at the points i / (size - 1) (the trapezoidal rule between them): as many as the
/// integral rounded up, at least `least`.
std::vector<double> EquidistributedKnots(const std::vector<double>& density, int least) {
    const std::size_t points = density.size();
    // The density needs at least two points, or this divides by zero.
    const double du = 1.0 / static_cast<double>(points - 1);
    std::vector<double> cumulative(points, 0.0);
    for (std::size_t i = 1; i < points; ++i)
        cumulative[i] = cumulative[i - 1] + 0.5 * (density[i - 1] + density[i]) * du;
    const double total = cumulative.back();
    // The size is tested before the cast because an int cannot hold a huge or infinite total; such
    // totals get 100000 intervals.
    const int m = std::max(least, total < 1e5 ? static_cast<int>(std::ceil(total)) : 100000);
    std::vector<double> knots(static_cast<std::size_t>(m) + 1, 0.0);
    std::size_t i = 1;
    for (int j = 1; j < m; ++j) {
        // Targets rise with j, so i never has to go back. Density 0, 4, 4 has running sums 0, 1, 3
        // and gives m = 3 when least allows it; target 2 lies halfway between 1 and 3, so its knot
        // is (1 + 0.5) * 0.5 = 0.75.
        const double target = total * j / m;
        while (i < points - 1 && cumulative[i] < target) ++i;
        const double a = cumulative[i - 1], b = cumulative[i];
        // Where the density is zero the running sum is flat, and the knot goes to the left point
        // instead of dividing by zero.
        const double fraction = b > a ? (target - a) / (b - a) : 0.0;
        knots[static_cast<std::size_t>(j)] = (static_cast<double>(i - 1) + fraction) * du;
    }
    knots.back() = 1.0;
    return knots;
}

std::vector<double> UniformKnots(int m) {
    std::vector<double> knots(static_cast<std::size_t>(m) + 1);
    for (int j = 0; j <= m; ++j) knots[static_cast<std::size_t>(j)] = static_cast<double>(j) / m;
    return knots;
}

}  // namespace

ElementKnots StartKnots(const Problem& problem, const DiscretisationOptions& options,
                        const StartMeshPlan& plan) {
    const std::vector<ElementEnds> ends = FindElementEnds(problem.elements);
    const std::vector<Sample> samples = BoundarySamples(problem);
    const bool mirror = problem.symm != 0;
    constexpr int kPoints = 513;
    ElementKnots knots(problem.elements.size());
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        const BoundaryElement& element = problem.elements[e];
        const double longest = plan.maxShareOfElement * element.length;
        // The wanted interval length at parameter t.
        auto spacing = [&](double t) {
            double x, y;
            element.PointAt(t, x, y);
            const double d = DistanceToOthers(x, y, element.conductor, samples, mirror);
            // With the default plan, a point 2 away from the next conductor on an element of
            // length 10 gets min(1, 0.6) = 0.6. A lone conductor has an infinite distance and gets
            // the longest length.
            return std::min(longest, plan.spacingOverDistance * d);
        };
        if (!element.IsOpen()) {
            double shortest = longest;
            // A circle has equal intervals, so its tightest spot sets the length for all of them.
            // The parameter stops short of 1, which is the same point as -1.
            for (int k = 0; k < kPoints; ++k)
                shortest = std::min(shortest, spacing(-1.0 + 2.0 * k / kPoints));
            const double wanted = std::ceil(element.length / shortest);
            const int m =
                std::max(plan.minCircleIntervals, wanted < 1e5 ? static_cast<int>(wanted) : 100000);
            knots[e] = UniformKnots(m);
            continue;
        }
        const bool start = ends[e].start.singular, end = ends[e].end.singular;
        // Intervals per unit of w: the wanted length's, with at least the least count
        // evenly spread (the grading then still clusters the intervals at the ends).
        std::vector<double> density(kPoints);
        const double dw = 1e-6;
        for (int i = 0; i < kPoints; ++i) {
            const double w = static_cast<double>(i) / (kPoints - 1);
            // At the ends the difference becomes one-sided, which keeps the map's argument within
            // [0, 1]; dividing by b - a accounts for the shorter step.
            const double a = std::max(0.0, w - dw), b = std::min(1.0, w + dw);
            const double dv =
                (GradingMap(b, start, end, options) - GradingMap(a, start, end, options)) / (b - a);
            const double t = -1.0 + 2.0 * GradingMap(w, start, end, options);
            // Since t = -1 + 2v, the Jacobian times 2 dv is the arc length per unit of w; divided
            // by the wanted length it counts intervals.
            const double perW = element.JacobianAt(t) * 2.0 * dv / spacing(t);
            density[static_cast<std::size_t>(i)] =
                std::max(static_cast<double>(plan.minOpenIntervals), perW);
        }
        knots[e] = EquidistributedKnots(density, plan.minOpenIntervals);
    }
    return knots;
}

std::vector<std::vector<double>> RefinementIndicators(
    const Problem& problem, const DiscretisationOptions& options, const ElementKnots& knots,
    const std::vector<std::vector<std::vector<double>>>& coarse,
    const std::vector<std::vector<std::vector<double>>>& fine) {
    const std::vector<ElementEnds> ends = FindElementEnds(problem.elements);
    std::vector<std::vector<double>> indicators(knots.size());
    for (std::size_t e = 0; e < knots.size(); ++e) {
        const BoundaryElement& element = problem.elements[e];
        const bool open = element.IsOpen();
        // Each knot interval is cut in two here, so interval j has its halves between s[2j], s[2j
        // + 1] and s[2j + 2]. The fine densities must follow the same numbering, two values for
        // each coarse one.
        const std::vector<double> s = AdaptedBreakpoints(
            knots[e], 2, open && ends[e].start.singular, open && ends[e].end.singular, options);
        const std::size_t m = knots[e].size() - 1;
        indicators[e].assign(m, 0.0);
        for (std::size_t j = 0; j < m; ++j) {
            const double left = element.ArcLength(s[2 * j + 1]) - element.ArcLength(s[2 * j]);
            const double right = element.ArcLength(s[2 * j + 2]) - element.ArcLength(s[2 * j + 1]);
            double sum = 0.0;
            for (std::size_t d = 0; d < coarse.size() && d < fine.size(); ++d) {
                // The current the interval carries on the finer mesh less that on the
                // coarser one.
                const double carried = fine[d][e][2 * j] * left + fine[d][e][2 * j + 1] * right -
                                       coarse[d][e][j] * (left + right);
                // Halves of length 1 with fine densities 3 and 5 against a coarse 3 carry 8
                // instead of 6 and add 4. Squaring keeps changes of opposite sign from cancelling
                // between conductors.
                sum += carried * carried;
            }
            indicators[e][j] = sum;
        }
    }
    return indicators;
}

ElementKnots RefineKnots(const Problem& problem, const ElementKnots& knots,
                         const std::vector<std::vector<double>>& indicators, double bulk) {
    std::vector<std::tuple<double, std::size_t, std::size_t>> order;
    double total = 0.0;
    for (std::size_t e = 0; e < indicators.size(); ++e) {
        for (std::size_t j = 0; j < indicators[e].size(); ++j) {
            order.emplace_back(indicators[e][j], e, j);
            total += indicators[e][j];
        }
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<std::vector<bool>> marked(knots.size());
    for (std::size_t e = 0; e < knots.size(); ++e) marked[e].assign(knots[e].size() - 1, false);
    double sum = 0.0;
    for (const auto& [value, e, j] : order) {
        // The sum is tested before marking, so the interval that crosses the share is still
        // marked. Indicators 5, 3, 2 with bulk 0.7 mark the first two, as 5 is below 7 and 8 is
        // not. If all are zero, nothing is marked.
        if (sum >= bulk * total) break;
        marked[e][j] = true;
        sum += value;
    }

    ElementKnots refined(knots.size());
    for (std::size_t e = 0; e < knots.size(); ++e) {
        const std::vector<double>& old = knots[e];
        const bool any = std::find(marked[e].begin(), marked[e].end(), true) != marked[e].end();
        if (!problem.elements[e].IsOpen()) {
            refined[e] = any ? UniformKnots(2 * static_cast<int>(old.size() - 1)) : old;
            continue;
        }
        std::vector<double> next{old.front()};
        for (std::size_t j = 0; j + 1 < old.size(); ++j) {
            // The midpoint is taken in the knot parameter, before grading, so the two halves may
            // differ in arc length.
            if (marked[e][j]) next.push_back(0.5 * (old[j] + old[j + 1]));
            next.push_back(old[j + 1]);
        }
        // Neighbours within a factor 2: the knot map stays smooth.
        for (bool changed = true; changed;) {
            // A split can leave a neighbour too long in turn, so passes repeat until one changes
            // nothing.
            changed = false;
            std::vector<double> balanced{next.front()};
            for (std::size_t j = 0; j + 1 < next.size(); ++j) {
                const double width = next[j + 1] - next[j];
                // An interval at either end has one neighbour; its own width stands in for the
                // other and cannot cause a split.
                const double before = j > 0 ? next[j] - next[j - 1] : width;
                const double after = j + 2 < next.size() ? next[j + 2] - next[j + 1] : width;
                // Widths 0.4 and 0.1 become 0.2, 0.2 and 0.1. The small excess over 2 keeps
                // rounding from splitting an interval exactly twice as wide as its neighbour.
                if (width > 2.0001 * std::min(before, after)) {
                    balanced.push_back(0.5 * (next[j] + next[j + 1]));
                    changed = true;
                }
                balanced.push_back(next[j + 1]);
            }
            next = std::move(balanced);
        }
        refined[e] = std::move(next);
    }
    return refined;
}

long long KnotIntervals(const ElementKnots& knots) {
    long long count = 0;
    // An element has one knot more than intervals, so each list must hold at least one knot for
    // the count to be right.
    for (const std::vector<double>& k : knots) count += static_cast<long long>(k.size()) - 1;
    return count;
}

}  // namespace quorl
