/*
 * Turns a problem's elements into a discretisation with final interval counts, nodes and
 * numbering. MeshProblem copies the elements, gives each a default count through IntervalCount,
 * then lets GradeMesh or its own coarsening and refinement settle ni and place the nodes. The
 * numbering comes last because it is built from the final counts. PlaceNodes fills 1-based node
 * arrays, whose entry 0 holds no node.
 */
#include "bem/Meshing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bem/MeshGrading.h"

namespace quorl {

int IntervalCount(double length, double meshStep, int given) {
    int ni = given;
    if (ni == 0) {
        const double quotient = length / meshStep;
        // No mesh step given, no usable count, or below the least (also negative and
        // -infinity): the least count.
        if (meshStep == 0.0 || std::isnan(quotient) || quotient < kMinIntervals) {
            ni = kMinIntervals;
        } else if (quotient > kMaxIntervals) {
            ni = kMaxIntervals;  // also +infinity
        } else {
            // The range tests come first because converting an infinite or oversized double to int
            // is undefined. A length of 1 with step 0.3 gives 3.33 and so 4 intervals.
            ni = static_cast<int>(std::ceil(quotient));
        }
    }
    if (ni < kMinIntervals) ni = kMinIntervals;
    if (ni > kMaxIntervals) ni = kMaxIntervals;
    return ni;
}

void PlaceNodes(BoundaryElement& element) {
    const int n = element.ni;
    element.nodeT.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeX.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeY.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.hMax = 0.0;
    if (element.IsOpen()) {
        // h is half an interval: n = 4 gives h = 0.25, step = 0.5 and nodes at -0.75, -0.25, 0.25
        // and 0.75. The division by n - 1 needs n of at least 2.
        const double h = 2.0 / (2 * n);
        const double step = (2.0 - 2 * h) / (n - 1);
        for (int k = 1; k <= n; ++k) element.nodeT[k] = (k - 1) * step + h - 1.0;
    } else {
        for (int k = 1; k <= n; ++k) element.nodeT[k] = k * (2.0 / n) - 1.0;
    }
    for (int k = 1; k <= n; ++k)
        element.PointAt(element.nodeT[k], element.nodeX[k], element.nodeY[k]);
    for (int k = 2; k <= n; ++k) {
        const double dx = element.nodeX[k] - element.nodeX[k - 1];
        const double dy = element.nodeY[k] - element.nodeY[k - 1];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d >= element.hMax) element.hMax = d;
    }
}

Discretisation MeshProblem(const Problem& problem, const DiscretisationOptions& options) {
    Discretisation mesh;
    mesh.elements = problem.elements;
    mesh.lambdas.reserve(mesh.elements.size());
    for (BoundaryElement& element : mesh.elements) {
        element.ni = IntervalCount(element.length, problem.meshStep, element.ni);
        mesh.lambdas.push_back(
            problem.conductors[static_cast<std::size_t>(element.conductor)].lambda);
    }
    if (options.graded) {
        GradeMesh(mesh.elements, mesh.lambdas, options);
    } else {
        const int coarsening = std::max(1, options.coarsening);
        for (BoundaryElement& element : mesh.elements) {
            // The refinement multiplies after the lower bound is applied, so 10 intervals with
            // coarsening 4 become 3, and refinement 2 makes them 6. The result may exceed
            // kMaxIntervals.
            element.ni = std::max(kMinIntervals, (element.ni + coarsening - 1) / coarsening);
            element.ni *= std::max(1, options.refinement);
            PlaceNodes(element);
        }
    }

    std::vector<std::int64_t> counts;
    counts.reserve(mesh.elements.size());
    for (const BoundaryElement& element : mesh.elements) counts.push_back(element.ni);
    const bool ground = problem.symm == 0 && !problem.conductors.empty() &&
                        !problem.conductors[0].elementIndices.empty();
    mesh.numbering = SystemNumbering(counts, problem.lastConductor, ground);
    return mesh;
}

}  // namespace quorl
