#pragma once

#include <vector>

#include "model/BoundaryElement.h"
#include "model/Problem.h"
#include "solver/SolverOptions.h"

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

/// The closed-form coax: wire a = 1 (conductor 1) in a shell b = 3, c = 4 (conductor 0),
/// `wire` intervals on the wire and 3 and 4 times that on the shell's circles, lambda
/// everywhere. Assembled (a failed assembly leaves it without elements).
inline Problem CoaxProblem(double lambda, int wire) {
    Problem problem;
    problem.elements = {CircleOnAxis(1, 0, 1, true, wire), CircleOnAxis(0, 0, 3, false, 3 * wire),
                        CircleOnAxis(0, 0, 4, true, 4 * wire)};
    problem.lambdas = {lambda, lambda};
    problem.assemble();
    return problem;
}

/// A round wire of radius 1, centre 2 over the mirror plane; assembled.
inline Problem MirrorWireProblem(double lambda, int intervals) {
    Problem problem;
    problem.elements = {CircleOnAxis(1, 2, 1, true, intervals)};
    problem.lambdas = {lambda, lambda};
    problem.symm = 1;
    problem.assemble();
    return problem;
}

/// The microstrip with corners of the accuracy studies: strip w = 1, t = 0.2, 0.2 above a
/// 20 x 0.3 ground, lambda 0.09; 60/12 and 400/12 intervals on the box edges. Assembled.
inline Problem MicrostripProblem() {
    Problem problem;
    AppendBox(problem.elements, -10, 10, -0.3, 0, 0, 400, 12);
    AppendBox(problem.elements, -0.5, 0.5, 0.2, 0.4, 1, 60, 12);
    problem.lambdas = {0.09, 0.09};
    problem.assemble();
    return problem;
}

/// MicrostripProblem's converged inductance, pH/um: a sequence of meshes graded with
/// q = 3 up to N = 15490 extrapolated to it; tol runs at 3e-6 (N = 8194) and 1e-6
/// (N = 32770) give 0.2752587096 and 0.2752586852 with estimates of 1.4e-7 and 1.0e-7.
inline constexpr double kMicrostripReference = 0.2752586872;

/// Solver options with the given fill and discretisation.
inline SolverOptions OptionsWith(SolverOptions::FillMethod fill,
                                 DiscretisationOptions discretisation) {
    SolverOptions options;
    options.fill = fill;
    options.discretisation = discretisation;
    return options;
}

}  // namespace quorl::test
