/*
 * Brings a very small or very large cross-section to an extent near 1 and takes the results back
 * to the file's units. ComputationScale picks the factor, ScaledProblem applies it, and
 * UnscaleResult and UnscalingObserver undo it, so they must be given the same factor.
 */
#include "run/UnitScale.h"

#include <algorithm>
#include <cmath>

namespace quorl {

double ComputationScale(const Problem& problem) {
    if (!problem.dielectrics.empty()) return 1.0;
    const double extent = std::max(problem.xMax - problem.xMin, problem.yMax - problem.yMin);
    // Written as a negation so that a NaN extent also gives 1.
    if (!(extent > 0.0) || !std::isfinite(extent)) return 1.0;
    const int exponent = std::ilogb(extent);
    if (exponent >= kLeastExtentExponent && exponent <= kLargestExtentExponent) return 1.0;
    // An extent of 1e6 has exponent 19, so the scale is 2^-19 and the scaled extent about 1.91.
    return std::ldexp(1.0, -exponent);
}

Problem ScaledProblem(Problem problem, double scale) {
    for (BoundaryElement& e : problem.elements) {
        for (double* length : {&e.x1, &e.y1, &e.x2, &e.y2, &e.x3, &e.y3, &e.radius, &e.length}) {
            *length *= scale;
        }
    }
    for (Conductor& conductor : problem.conductors) conductor.lambda *= scale;
    for (double& lambda : problem.lambdas) lambda *= scale;
    for (auto& [name, point] : problem.points) {
        point.x *= scale;
        point.y *= scale;
    }
    problem.meshStep *= scale;
    problem.xMin *= scale;
    problem.xMax *= scale;
    problem.yMin *= scale;
    problem.yMax *= scale;
    return problem;
}

void UnscaleResult(SolveResult& result, double scale) {
    for (ConductorListing& conductor : result.conductors) conductor.lambda /= scale;
    for (std::vector<double>& densities : result.currentDensity) {
        // Densities are per length, so they go the other way from the lambdas: at scale 1/4 a
        // width of 8 is computed as 2, a unit current gives 0.5, and 0.5 / 4 = 1/8.
        for (double& density : densities) density *= scale;
    }
}

void UnscalingObserver::Meshed(const SolveResult& result) {
    // The solver's result is const and stays at the computation's scale; only this copy is
    // converted.
    SolveResult unscaled = result;
    UnscaleResult(unscaled, scale_);
    target().Meshed(unscaled);
}

void UnscalingObserver::Remeshed(const SolveResult& result) {
    SolveResult unscaled = result;
    UnscaleResult(unscaled, scale_);
    target().Remeshed(unscaled);
}

}  // namespace quorl
