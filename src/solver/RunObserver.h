#pragma once

#include <cstdint>

#include "solver/SolveResult.h"

namespace quorl {

/// The phases of a computation, in order.
enum class RunPhase { Mesh, Allocate, Fill, Factorise, Solve };

/// Where the refinement loop of a tolerance stands after one of its meshes.
struct RefinementStatus {
    int mesh = 0;       ///< meshes solved so far, from 1
    int maxMeshes = 0;  ///< at most this many in all: more would pass the cap on the unknowns
    std::int64_t systemSize = 0;  ///< N of the mesh just solved
    /// The largest estimated error relative to its scale so far (+infinity from one mesh).
    double estimate = 0.0;
};

/// Progress events of a computation. The solver calls them on the thread that called
/// Run, in order; the report writer turns them into the report's progress lines and,
/// when the run is finished, its result tables. The default does nothing.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    /// A phase begins.
    virtual void PhaseStarted(RunPhase, const SolveResult&) {}
    /// A phase ended normally (a failed or stopped phase ends without this call, except
    /// a factorisation that ran to its end and the solves, which end before their
    /// results are judged).
    virtual void PhaseDone(RunPhase, const SolveResult&) {}
    /// Meshing is done: the result holds the system size and the listings.
    virtual void Meshed(const SolveResult&) {}
    /// In place of Meshed on the refinement loop's meshes after its first: the result
    /// holds the finer mesh's system size and listings.
    virtual void Remeshed(const SolveResult&) {}
    /// The fraction (0..1) of a phase done so far. Only the fill and the solves report
    /// it, on the thread that called Run, a few times a second at most; the
    /// factorisation reports none. It must not throw (the fill calls it inside a
    /// parallel region).
    virtual void Progress(RunPhase, double /*fraction*/) {}
    /// The refinement loop solved a mesh (after that mesh's phases).
    virtual void Refined(const RefinementStatus&) {}
    /// The computation is over and `result` is what it gives (with its error when it gives
    /// no results). Sent once per run by the front door (Compute), after every other event.
    virtual void Finished(const SolveResult&) {}
};

}  // namespace quorl
