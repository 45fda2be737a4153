#pragma once

#include <cstdint>
#include <vector>

#include "bem/AdaptiveMesh.h"
#include "bem/DiscretisationOptions.h"
#include "model/Problem.h"
#include "model/Tolerance.h"
#include "solver/InductanceSolver.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"

// The refinement loop of `tol` mode: the problem solved on a sequence of ever finer
// meshes, every value extrapolated from the sequence with an estimate of its error, until
// the estimates are within the tolerance or the next mesh cannot be afforded.

namespace quorl {

/// The largest cap on the unknowns a caller may set (RefinementPlan::maxUnknowns).
inline constexpr std::int64_t kMaxRefinementUnknowns = 1000000;

/// How the refinement loop refines and when it must stop without reaching the tolerance.
struct RefinementPlan {
    /// Without adapting: the first mesh divides every element's interval count of the
    /// file by this (see DiscretisationOptions::coarsening). The dielectric interfaces'
    /// meshes always start from it.
    int coarsening = 8;
    /// Meshes of the final sequence (uniform refinements of one mesh, by
    /// SequenceRefinements) solved before the loop may stop: three give the Richardson
    /// extrapolation and its correction.
    int minMeshes = 3;
    /// Adapt the mesh before refining it uniformly: start from the geometry
    /// (StartKnots); solve the mesh and its uniform refinement; split the intervals
    /// holding the share `bulk` of the indicators (RefinementIndicators, RefineKnots), or
    /// the first of widerBulks that grows the interval count by (change / stopping
    /// change)^(1 / expectedOrder), at most 2, or the last of them; solve again until the
    /// error the fourth mesh (refinement 4) would have at second order (a twelfth of the
    /// pair's change) is at most adaptTarget times the tolerance, with no value turned (a
    /// large change followed by a small one of the other sign) and the mesh settled: from
    /// the second step on, the finer mesh's values moved by the step at most g^2 - 1
    /// times that change (g: the finer mesh's growth over the step; three times the move
    /// of a mesh that follows the currents), or on any step by at most settledShare times
    /// the tolerance (the first step: its pair's change), so that a loose tolerance stops
    /// as soon as the meshes agree within it. The target lies above 1: the estimate of four meshes
    /// (three times the difference of two extrapolations) falls several times below the finest
    /// mesh's error on the shipped examples, and a sequence converging faster than second
    /// order ends at its third mesh. At most maxAdaptSteps steps, and none once
    /// the mesh's uniform refinement to the fourth mesh of the sequence, grown by
    /// adaptGrowthLimit (about one step's growth), would pass maxUnknowns. The two meshes
    /// of the last step are the first two of the final sequence.
    bool adaptive = true;
    double adaptTarget = 4.0;
    double settledShare = 0.5;
    double bulk = 0.7;
    std::vector<double> widerBulks = {0.8, 0.9, 0.95};
    int maxAdaptSteps = 12;
    double adaptGrowthLimit = 1.5;
    /// How the adapted mesh starts.
    StartMeshPlan start;
    /// The largest system the loop solves; a mesh above it is not started.
    std::int64_t maxUnknowns = 40000;
    /// Seconds of refinement: a mesh whose predicted end (from the last mesh's phase
    /// times, the fill growing as N^2 and the factorisation as N^3) lies beyond them is
    /// not started.
    double maxSeconds = 1800.0;
    /// The order the discretisation of ToleranceDiscretisation converges with, and how
    /// far below and above it an observed order may be and still count as clear. A
    /// sequence whose error has two terms of different orders (a wire over the mirror on
    /// coarse meshes) shows orders far from either for a while; extrapolating with them
    /// would claim an accuracy the values do not have. Above: the corner terms of the
    /// graded meshes fall faster than the second-order rest on the meshes a run affords,
    /// so a cross-section with corners shows orders from 2.2 to 2.6 for several meshes
    /// (a strip over a ground, lambda 0.09).
    double expectedOrder = 2.0;
    double orderBandBelow = 0.7;
    double orderBandAbove = 1.0;
    /// The smallest relative error an estimate claims: the kernels' polynomial Bessel
    /// approximations hold the values to about 1e-8 whatever the mesh, so a sequence that
    /// has converged to that floor shows differences far below the error it has.
    double relativeFloor = kMinTolerance;
    /// The extrapolated value's error is estimated as this many times the difference of
    /// the last two extrapolations (each from three successive meshes): it covers the
    /// error as long as the extrapolations' errors fall by at least a quarter from one
    /// mesh to the next (the error is then at most three times that difference).
    double extrapolationSafety = 3.0;
};

/// The discretisation of the refinement loop's meshes, from the caller's: graded toward
/// corners and free ends, the near-singular pieces integrated accurately, no interval
/// cap (the loop then sets its refinement mesh by mesh). It converges at second order,
/// RefinementPlan's expectedOrder.
DiscretisationOptions ToleranceDiscretisation(DiscretisationOptions base);

/// One value extrapolated from its values on successive meshes.
struct Extrapolation {
    /// The Richardson value when the observed order is clear, else the finest mesh's.
    double value = 0.0;
    /// The estimated error. With a clear order: the Richardson correction (the finest
    /// mesh's estimated error, which bounds the extrapolated value's); from three meshes
    /// at least half the last difference (one triple may show a clear order by chance);
    /// from four meshes on at most plan.extrapolationSafety times the difference of the
    /// extrapolations from the last three meshes and from the three before, but at an
    /// order below the expected one at least the distance from the extrapolation at the
    /// expected order (the order may still be rising toward it). Without a
    /// clear order: the larger of the last two differences of successive values (a
    /// sequence that crosses its limit shows a small last difference by chance; the one
    /// difference of two meshes); +infinity from one mesh.
    double error = 0.0;
    /// The observed order from the last three meshes; NaN when it is not clear.
    double order = 0.0;
};

/// The refinement after `refinement` in a final sequence: 1 to 6, then 8, 12, 16, 24,
/// ... (the powers of two and three times them). Steps below 2 where a run usually ends
/// (its third to fifth mesh), since a mesh costs the cube of its step: the third mesh,
/// which the estimate needs, has three times the intervals of the first rather than
/// four, and a fifth mesh, when the four-mesh estimate falls just short, five rather
/// than six times (a factorisation 0.58 times as costly). Further on steps of 1.5 and
/// 4/3.
int NextRefinement(int refinement);
/// The refinements of the first `meshes` meshes of a final sequence.
std::vector<int> SequenceRefinements(std::size_t meshes);

/// The extrapolation of `values`, one value per mesh from coarse to fine, mesh m dividing
/// every interval of one mesh into refinements[m] (increasing). The order p of three
/// successive values is clear when their two differences have the same sign and their
/// ratio, (ha^p - hb^p) / (hb^p - hc^p) with h = 1 / refinement, gives p from
/// plan.expectedOrder - plan.orderBandBelow to plan.expectedOrder + plan.orderBandAbove;
/// from four values on, the last three and the three before must both give a clear
/// order (one triple can by chance).
Extrapolation Extrapolate(const std::vector<double>& values, const std::vector<int>& refinements,
                          const RefinementPlan& plan);
/// The same for the refinements of a final sequence (SequenceRefinements).
Extrapolation Extrapolate(const std::vector<double>& values, const RefinementPlan& plan);

/// Solves `problem` on a sequence of meshes until every value's estimated error is at
/// most `tolerance` times the larger diagonal entry of its row and column (aggressor
/// mode: times the aggressor's self inductance). With plan.adaptive the mesh is first
/// adapted (see RefinementPlan::adaptive), else the first mesh is the problem's own
/// coarsened by plan.coarsening; then it is refined uniformly (NextRefinement), at least
/// plan.minMeshes meshes of the one adapted mesh, until the estimate is within the
/// tolerance, or the next mesh's system would exceed plan.maxUnknowns, not fit in
/// memory or not end within plan.maxSeconds, or it gives no result. Where the
/// electrostatic system has a mesh of its own (dielectric interfaces meeting a
/// conductor), the meshes after the inductances are within the tolerance solve it alone,
/// and the inductances keep the extrapolation of their own meshes. Returns the finest
/// mesh's result (of those that solved the inductances) with the extrapolated values,
/// the line parameters of the extrapolated matrices (a capacitance left out of the
/// estimate: the finest mesh's), and the refinement summary; the error of the first
/// mesh when it gives no result. Every mesh's events go to `observer` (Remeshed in
/// place of Meshed after the first), and after each mesh a Refined status (with the
/// size of the system that mesh solved).
SolveResult SolveToTolerance(const Problem& problem, const SolverOptions& options, double tolerance,
                             RunObserver& observer, const RefinementPlan& plan = {});

}  // namespace quorl
