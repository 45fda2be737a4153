#pragma once

#include <vector>

#include "model/BoundaryElement.h"
#include "solver/InductanceSolver.h"

// Element builders and options shared by the solver tests and the accuracy benchmarks.

namespace quorl::test {

/// A circle centred on the y axis at height yc (micrometres) with ni intervals.
inline BoundaryElement CircleOnAxis(int conductor, double yc, double radius, bool anticlockwise,
                                    int ni) {
    BoundaryElement e;
    e.kind = Circle;
    e.conductor = conductor;
    e.y1 = yc;
    e.radius = radius;
    e.anticlockwise = anticlockwise;
    e.ni = ni;
    return e;
}

/// A segment from (x1, y1) to (x2, y2) with ni intervals, its length computed.
inline BoundaryElement SegmentElement(int conductor, int ni, double x1, double y1, double x2,
                                      double y2) {
    BoundaryElement e;
    e.kind = Segment;
    e.conductor = conductor;
    e.ni = ni;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    e.ComputeLength();
    return e;
}

/// A circle of radius r centred at (xc, yc) with ni intervals.
inline BoundaryElement CircleElement(int conductor, int ni, double xc, double yc, double r,
                                     bool anticlockwise) {
    BoundaryElement e;
    e.kind = Circle;
    e.conductor = conductor;
    e.ni = ni;
    e.x1 = xc, e.y1 = yc, e.radius = r, e.anticlockwise = anticlockwise;
    return e;
}

/// Appends the four anticlockwise sides of a box, nh intervals along x and nv along y.
inline void AppendBox(std::vector<BoundaryElement>& elements, double xa, double xb, double ya,
                      double yb, int conductor, int nh, int nv) {
    const double corners[5][2] = {{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}, {xa, ya}};
    for (int side = 0; side < 4; ++side) {
        elements.push_back(SegmentElement(conductor, side % 2 == 0 ? nh : nv, corners[side][0],
                                          corners[side][1], corners[side + 1][0],
                                          corners[side + 1][1]));
    }
}

/// Solver options with the given fill and discretisation.
inline SolverOptions OptionsWith(InductanceSolver::FillMethod fill,
                                 DiscretisationOptions discretisation) {
    SolverOptions options;
    options.fill = fill;
    options.discretisation = discretisation;
    return options;
}

}  // namespace quorl::test
