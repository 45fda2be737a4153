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

/// Passes every event on to a target: the base of observers that change some events on
/// their way (a later mesh's Meshed, results in other units).
class ForwardingObserver : public RunObserver {
public:
    explicit ForwardingObserver(RunObserver& target) : target_(target) {}
    void PhaseStarted(RunPhase phase, const SolveResult& result) override {
        target_.PhaseStarted(phase, result);
    }
    void PhaseDone(RunPhase phase, const SolveResult& result) override {
        target_.PhaseDone(phase, result);
    }
    void Meshed(const SolveResult& result) override { target_.Meshed(result); }
    void Remeshed(const SolveResult& result) override { target_.Remeshed(result); }
    void Progress(RunPhase phase, double fraction) override { target_.Progress(phase, fraction); }
    void Refined(const RefinementStatus& status) override { target_.Refined(status); }
    void Finished(const SolveResult& result) override { target_.Finished(result); }

protected:
    RunObserver& target() const { return target_; }

private:
    RunObserver& target_;
};

}  // namespace quorl
