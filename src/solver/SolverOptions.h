#pragma once

#include <functional>

#include "bem/DiscretisationOptions.h"
#include "bem/SystemFill.h"
#include "numerics/LuFactorisation.h"

namespace quorl {

/// How the solver computes: the factorisation's backend, the fill method, the number of
/// threads, the discretisation and the conductor whose current the result records.
struct SolverOptions {
    /// Shared (parallel, one kernel evaluation per quadrature point for both nodes on an
    /// interval) or Plain (one NodeIntegral call per coefficient, the reference).
    using FillMethod = quorl::FillMethod;

    LuFactorisation::Backend factorisation = LuFactorisation::Backend::Lapack;
    FillMethod fill = FillMethod::Shared;
    /// Threads of the fill and the factorisation; 0 for OpenMP's default (all cores).
    int threads = 0;
    /// Grading, refinement and the integration of near-singular pieces (all off: the
    /// uniform mesh and plain quadrature of a default run).
    DiscretisationOptions discretisation;
    /// Normal mode: the driven conductor whose solution the result's current density
    /// holds (1 when it is not a conductor 1..lastConductor). Aggressor mode always
    /// records the aggressor's.
    int pictureConductor = 1;
    /// Normal mode: the result also holds the current density of every driven
    /// conductor's solution (SolveResult::drivenCurrentDensity), for the refinement
    /// loop's error indicators.
    bool recordAllCurrents = false;
    /// Multiplies the distance at which the slabs of `layer` regions are truncated (1: the
    /// distance DielectricLayout adapts to the cross-section); tests widen it to measure
    /// the truncation's effect.
    double layerTruncationScale = 1.0;
    /// The problem's lengths are the file's times this (a cross-section computed at a
    /// scale, ComputationScale): the warnings give lengths in the file's units.
    double lengthScale = 1.0;
    /// Asked between the phases, during the fill and between the column panels of the
    /// factorisation (on the thread that runs the solver): true ends the run with
    /// kStoppedMessage. Empty: never.
    std::function<bool()> stopRequested;
};

/// The message of a run ended by SolverOptions::stopRequested.
inline constexpr const char* kStoppedMessage = "Error: the computation was stopped;";

}  // namespace quorl
