#pragma once

#include <string>

#include "model/Problem.h"
#include "solver/RefinedSolve.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"
#include "solver/SolverOptions.h"

// A computation with its guards: what the solver cannot hold to its accuracy is refused
// before it starts, a cross-section far from micrometres is computed at a scale, and a
// result whose numbers are not a valid result becomes an error.

namespace quorl {

/// A conductor's lambda may be at most this many times its thickness (twice its area over
/// its perimeter). Far above, the kinetic inductance (lambda^2 over the area) swamps the
/// rest: the field part is below the kinetic part's discretisation error. With the faces
/// of a film integrated accurately that error does not grow with the ratio (films over a
/// ground with 10 intervals across: -0.94 % at 20, -0.45 % at 400, -0.39 % at 1000,
/// -0.27 % at 2500), so films of the kinetic-inductance materials (5 nm with lambda 2 um:
/// 400) are computed.
inline constexpr double kLargestLambdaOverThickness = 1000.0;

/// What is wrong with the conductors' lambdas against their sizes, or empty.
std::string CheckLambdaRatios(const Problem& problem);

/// Computes `problem` (the refinement loop with `tolerance` > 0, else one solve on the
/// file's mesh with its estimated error, EstimateFileMeshError) with those guards: the refusal of
/// CheckLambdaRatios as the result's error; the computation at ComputationScale with the results in
/// the file's units; a result failing CheckResultValues turned into the error that names what
/// failed.
SolveResult CheckedSolve(const Problem& problem, const SolverOptions& options, double tolerance,
                         RunObserver& observer, const RefinementPlan& plan);

}  // namespace quorl
