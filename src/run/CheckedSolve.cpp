/*
 * Runs a computation between two checks. A problem whose lambda is too large for a conductor's
 * thickness is refused before any solving; otherwise it is scaled if needed, solved on one mesh or
 * refined to a tolerance, and scaled back. The finished values are then checked, and a failure
 * there turns the result into an error.
 */
#include "run/CheckedSolve.h"

#include <vector>

#include "core/Format.h"
#include "model/GeometryChecks.h"
#include "run/ThreadDefault.h"
#include "run/UnitScale.h"
#include "solver/FileMeshEstimate.h"
#include "solver/InductanceSolver.h"
#include "solver/ResultChecks.h"

namespace quorl {

std::string CheckLambdaRatios(const Problem& problem) {
    const std::vector<ConductorShape> shapes = ConductorShapes(problem);
    for (std::size_t c = 0; c < shapes.size() && c < problem.conductors.size(); ++c) {
        const ConductorShape& shape = shapes[c];
        // The negated comparison also skips a NaN perimeter.
        if (problem.conductors[c].elementIndices.empty() || !(shape.perimeter > 0.0)) continue;
        const double thickness = shape.Thickness();
        const double ratio = problem.conductors[c].lambda / thickness;
        if (ratio > kLargestLambdaOverThickness) {
            return Format(
                "Error: lambda of conductor  %d  (%g) is %.3g times its thickness "
                "(2 area / perimeter = %g), more than %g: the kinetic inductance "
                "swamps the rest, whose error it multiplies; the results would not "
                "be valid;",
                static_cast<int>(c), problem.conductors[c].lambda, ratio, thickness,
                kLargestLambdaOverThickness);
        }
    }
    return {};
}

SolveResult CheckedSolve(const Problem& problem, const SolverOptions& options, double tolerance,
                         RunObserver& observer, const RefinementPlan& plan) {
    SolveResult result;
    if (const std::string refusal = CheckLambdaRatios(problem); !refusal.empty()) {
        // The solver is constructed but not run, so no events reach the observer from here.
        result = InductanceSolver(problem, options).result();
        result.message = refusal;
        return result;
    }
    const double scale = ComputationScale(problem);
    // At scale 1 this stays an empty placeholder and `computed` refers to the caller's problem,
    // which saves a copy.
    const Problem scaled = scale == 1.0 ? Problem() : ScaledProblem(problem, scale);
    const Problem& computed = scale == 1.0 ? problem : scaled;
    SolverOptions scaledOptions = options;
    scaledOptions.lengthScale = scale;
    UnscalingObserver unscaling(observer, scale);
    RunObserver& events = scale == 1.0 ? observer : unscaling;
    if (tolerance > 0.0) {
        result = SolveToTolerance(computed, scaledOptions, tolerance, events, plan);
    } else {
        result = InductanceSolver(computed, scaledOptions).Run(events);
        // The file's mesh's system is released before its companions' are allocated. They
        // run on at most the machine's CPUs: a count above them (an oversubscribed
        // --threads 64) would start a second team of threads, which an address space of
        // 4 GB does not hold after the first.
        SolverOptions companions = scaledOptions;
        if (companions.threads > DefaultThreadCount()) companions.threads = DefaultThreadCount();
        if (result.ok()) EstimateFileMeshError(computed, companions, result);
    }
    // Must follow the error estimate, which works on the scaled problem and writes into the same
    // result.
    if (scale != 1.0) UnscaleResult(result, scale);
    if (const std::string failure = CheckResultValues(result); !failure.empty()) {
        result.status = SolveResult::Status::Error;
        result.message = failure;
        // Line parameters are dropped so that a caller testing for them finds none after a failed
        // check.
        result.lineParameters.reset();
    }
    return result;
}

}  // namespace quorl
