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
/// rest, whose discretisation error it amplifies by the ratio squared: on the shipped
/// microstrip's mesh the error is 2.6e-4 at a ratio of 530 and 1.2e-3 at 1600 (the strip),
/// and coarser meshes show several times that.
inline constexpr double kLargestLambdaOverThickness = 300.0;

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
