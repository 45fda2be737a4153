#pragma once

#include "model/Problem.h"
#include "solver/SolveResult.h"
#include "solver/SolverOptions.h"

// The estimated error of a run on the file's own mesh: the inductances solved once more
// on two companion meshes of the same family, every element's interval count halved and
// quartered, and the differences of the three meshes' values taken as the measure of the
// file's mesh's error.

namespace quorl {

/// The companion meshes divide every element's interval count of the file's mesh by
/// these (rounded up, at least kMinIntervals): every interval halved, and halved again.
inline constexpr int kHalfCoarsening = 2;
inline constexpr int kQuarterCoarsening = 4;

/// A value whose differences from the quarter mesh to the half and from the half to the
/// file's mesh have one sign: its estimate is this many times the last difference. A value
/// whose error falls as h^p differs on the file's and the half mesh by (2^p - 1) times the
/// file's mesh's error, so the difference alone covers it from first order on; the
/// uniform meshes of the shipped examples, whose corners they do not resolve, show
/// errors of 0.7 to 1.0 times that difference while their differences still grow or fall
/// slowly. 1.5 covers those and stays within 10.5 times the error up to third order.
inline constexpr double kMonotoneSafety = 1.5;

/// A value whose two differences change sign (the values turn: the meshes do not resolve
/// the currents yet, and one difference can be small by chance): this many times the
/// larger of the two. On the coplanar waveguide's 100 um grounds (intervals 5.5 lambdas)
/// the error is 2.0 times the larger difference; on the couplings of strips whose ground
/// return turns the estimate is 13 times the error.
inline constexpr double kTurningSafety = 3.0;

/// The smallest relative error an estimate claims: the kernels' floor (the Bessel
/// functions' approximations leave the coax, whose basis holds its solution exactly, a
/// few 1e-9 off on every mesh, where its meshes' values differ by less).
inline constexpr double kFileMeshFloor = 2e-8;

/// An estimate above this share of the self inductance gets a warning.
inline constexpr double kFileMeshWarningLevel = 1e-3;

/// The estimate of `fine`, a valid result of the file's mesh, from `half` and `quarter`,
/// results of the companion meshes (`quarter` may be without results: the estimate then
/// takes every value as one whose differences have one sign): per value the rule of
/// kMonotoneSafety or kTurningSafety; for a coupling at least its value times the geometric
/// mean of its self entries' relative differences (a far coupling moves with the ground's
/// return current, which moves the self entries alike, while its own differences can be
/// far smaller than its error: on the bus 0.56 times the outer strips' coupling's; the
/// tolerance loop's rule, the geometric mean of the self entries' absolute estimates,
/// would be 3600 times it), and at least its transposed entry's (the matrix is
/// symmetric); at least kFileMeshFloor of the value. With the largest relative estimate
/// and its warning above kFileMeshWarningLevel.
MeshEstimate CompareMeshes(const SolveResult& fine, const SolveResult& half,
                           const SolveResult& quarter);

/// Computes the estimate of `result`, a valid result of `problem` on the file's own mesh
/// (`options`, no refinement), into result.meshEstimate: solves the inductances on the
/// companion meshes (without the capacitance, whose error this estimate does not cover),
/// each with the main solve's memory checks and stop, one after the other; their phase
/// times are added to the result's. The companion's events reach no observer: the report's lines
/// are the file's mesh's. A companion that was stopped stops the run (the result becomes the stop's
/// error); a half mesh that gives no result (no memory, a singular system) leaves the estimate
/// without values and a warning that says why.
void EstimateFileMeshError(const Problem& problem, const SolverOptions& options,
                           SolveResult& result);

}  // namespace quorl
