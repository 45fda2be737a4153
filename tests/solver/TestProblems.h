#pragma once

#include "model/BoundaryElement.h"

// Element builders shared by the solver tests and the accuracy benchmarks.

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

}  // namespace quorl::test
