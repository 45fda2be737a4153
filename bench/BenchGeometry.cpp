/*
 * Builds ready-to-solve cross-sections whose linear system comes close to a requested size. A
 * geometry is first described as polygons and circles, then cut into boundary elements at one
 * uniform step length, and the step is bisected until the predicted size fits the target. The
 * prediction reads the elements, the last conductor number and the symmetry setting, so the first
 * two are filled in before each size check. Lambdas and assembly follow once, on the final mesh.
 */
#include "BenchGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorl::bench {

namespace {

constexpr int kMaxIntervals = 500;  // the mesher's cap per element

struct Polygon {
    int conductor;
    std::vector<Point> corners;  // anticlockwise for a conductor, clockwise for a hole
};

struct CircleSpec {
    int conductor;
    double xc, yc, radius;
    bool anticlockwise;
};

// `conductors` includes conductor 0, so the highest conductor number is one less.
struct Shape {
    std::vector<Polygon> polygons;
    std::vector<CircleSpec> circles;
    int conductors;
};

Shape ShapeOf(BenchGeometry geometry) {
    // The corners run anticlockwise only when xa < xb and ya < yb.
    auto box = [](int conductor, double xa, double xb, double ya, double yb) {
        return Polygon{conductor, {{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}}};
    };
    switch (geometry) {
        case BenchGeometry::kMicrostrip:
            return {{box(0, -20, 20, -0.3, 0), box(1, -2, 2, 0.2, 0.4)}, {}, 2};
        case BenchGeometry::kCoupledStripline:
            return {{box(0, -15, 15, -0.8, -0.5), box(0, -15, 15, 0.5, 0.8),
                     box(1, -2.5, -1.5, -0.1, 0.1), box(2, -0.5, 0.5, -0.1, 0.1),
                     box(3, 1.5, 2.5, -0.1, 0.1)},
                    {},
                    4};
        case BenchGeometry::kCoax:
        default:
            // Conductor 1 is the solid wire of radius 1; conductor 0 is the shell between radii 3
            // and 4, its inner circle clockwise because it bounds a hole.
            return {{}, {{1, 0, 0, 1, true}, {0, 0, 0, 3, false}, {0, 0, 0, 4, true}}, 2};
    }
}

/// Elements of `shape` meshed with about `step` micrometres per interval; long
/// edges are split into several segments so that no element exceeds the cap.
std::vector<BoundaryElement> Elements(const Shape& shape, double step) {
    std::vector<BoundaryElement> elements;
    for (const Polygon& polygon : shape.polygons) {
        const std::size_t n = polygon.corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = polygon.corners[i];
            // The modulo closes the outline: the last corner joins back to the first.
            const Point b = polygon.corners[(i + 1) % n];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const int intervals = std::max(3, static_cast<int>(std::ceil(length / step)));
            // Division rounded up: 500 intervals stay in one piece, 1200 become three of 400. A
            // remainder is dropped below, so 1001 become three of 333.
            const int pieces = (intervals + kMaxIntervals - 1) / kMaxIntervals;
            for (int p = 0; p < pieces; ++p) {
                BoundaryElement e;
                e.kind = Segment;
                e.conductor = polygon.conductor;
                e.ni = std::max(3, intervals / pieces);
                // The end of one piece and the start of the next come from the same expression, so
                // neighbouring pieces meet exactly.
                e.x1 = a.x + (b.x - a.x) * p / pieces;
                e.y1 = a.y + (b.y - a.y) * p / pieces;
                e.x2 = a.x + (b.x - a.x) * (p + 1) / pieces;
                e.y2 = a.y + (b.y - a.y) * (p + 1) / pieces;
                elements.push_back(e);
            }
        }
    }
    for (const CircleSpec& c : shape.circles) {
        BoundaryElement e;
        e.kind = Circle;
        e.conductor = c.conductor;
        e.x1 = c.xc;
        e.y1 = c.yc;
        e.radius = c.radius;
        e.anticlockwise = c.anticlockwise;
        const int intervals = static_cast<int>(std::ceil(2.0 * 3.1415926536 * c.radius / step));
        // A circle is not split like an edge, so the coax stops growing at 3 * 2 * 500 = 3000
        // element unknowns, however large the target.
        e.ni = std::clamp(intervals, 3, kMaxIntervals);
        elements.push_back(e);
    }
    return elements;
}

}  // namespace

std::string Name(BenchGeometry geometry) {
    switch (geometry) {
        case BenchGeometry::kMicrostrip:
            return "microstrip";
        case BenchGeometry::kCoupledStripline:
            return "coupled-stripline";
        case BenchGeometry::kCoax:
        default:
            return "coax";
    }
}

// Two unknowns per interval, one per conductor above 0, and one more for a ground without
// symmetry. A coax with 100, 300 and 400 intervals and symm 0 gives 1600 + 1 + 1 = 1602.
int SystemSizeOf(const Problem& problem) {
    long unknowns = 0;
    bool groundPresent = false;
    for (const BoundaryElement& e : problem.elements) {
        unknowns += 2L * std::clamp(e.ni, 3, kMaxIntervals);
        if (e.conductor == 0) groundPresent = true;
    }
    return static_cast<int>(unknowns + problem.lastConductor +
                            (groundPresent && problem.symm == 0 ? 1 : 0));
}

Problem MakeBenchProblem(BenchGeometry geometry, int targetSize) {
    const Shape shape = ShapeOf(geometry);
    // The size falls as the step grows: bisect the step on a log scale.
    double small = 1e-4, large = 100.0;
    Problem problem;
    for (int iteration = 0; iteration < 60; ++iteration) {
        // The geometric mean halves the bracket in log terms; the first step tried is 0.1.
        const double step = std::sqrt(small * large);
        problem.elements = Elements(shape, step);
        problem.lastConductor = shape.conductors - 1;
        // An exact hit moves `large`, so the search closes in on the smallest step that does not
        // exceed the target. The minimum of 3 intervals per element sets a floor that small
        // targets cannot get below.
        if (SystemSizeOf(problem) > targetSize) {
            small = step;
        } else {
            large = step;
        }
    }
    // The last trial may have been a step that was too fine, so the mesh is rebuilt from the bound
    // that fits.
    problem.elements = Elements(shape, large);
    problem.lambdas.assign(static_cast<std::size_t>(shape.conductors), 0.09);
    problem.assemble();
    problem.dataReady = true;
    problem.invisible = true;
    return problem;
}

}  // namespace quorl::bench
