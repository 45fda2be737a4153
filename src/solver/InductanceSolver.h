#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bem/DielectricInterfaces.h"
#include "bem/Meshing.h"
#include "bem/SystemNumbering.h"
#include "model/BoundaryElement.h"
#include "model/Problem.h"
#include "numerics/DenseMatrix.h"
#include "numerics/LuFactorisation.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"
#include "solver/SolverOptions.h"

namespace quorl {

/// The computation: built from a Problem, Run meshes its own copies of the problem's
/// elements (the discretisation), fills the boundary-integral system (exterior field and
/// London equation at every node, one current condition per conductor), factorises it
/// once, solves it once per driven conductor and returns the inductances. Lengths in
/// micrometres, inductances in pH/um (non-dimensional in aggressor mode). It never
/// prints: progress goes to a RunObserver, results and errors into the SolveResult.
class InductanceSolver {
public:
    using FillMethod = SolverOptions::FillMethod;

    explicit InductanceSolver(Problem problem, SolverOptions options = {});

    /// The whole computation. The result's status is Ok exactly when valid results were
    /// computed; otherwise its message says why (the input is refused, the arrays cannot
    /// be held, or the system is singular). Never throws for lack of memory.
    SolveResult Run(RunObserver& observer);
    SolveResult Run();
    /// Only the electrostatic system, where it has a mesh of its own
    /// (ElectrostaticsOnOwnMesh): meshes, solves it and returns the capacitance and the
    /// vacuum one, without the inductances (the refinement loop's later meshes, once the
    /// inductances are within the tolerance); the result's systemSize is that system's.
    /// An error when there is no such mesh or its system gives no capacitance.
    SolveResult RunElectrostatics(RunObserver& observer);

    // The first phases of Run, in order, for callers that look at the mesh or the system
    // before (or without) solving: the refinement loop sizes a mesh before running it,
    // tests and benchmarks drive the fill. Each records what it finds in result().

    /// Refuses what the system cannot represent: elements on conductor 0 in mirror
    /// mode, a conductor 1..lastConductor without elements, an aggressor outside
    /// 1..lastConductor.
    bool CheckConductors();
    /// Meshes the problem (MeshProblem with the discretisation options) and records the
    /// system size and the conductor and element listings.
    void Mesh();
    /// Allocates the system arrays; false (nothing held) when they cannot be held.
    bool AllocateArrays();
    /// Fills the system matrix (FillSystem with the options' fill method and
    /// discretisation). The fill's progress goes to `observer` from the calling thread,
    /// a few times a second at most. False when the options' stopRequested ended it.
    bool Fill(RunObserver& observer);
    void Fill();
    /// Frees every array.
    void ReleaseArrays();
    /// After Mesh: whether the electrostatic system has a conductor mesh of its own (with
    /// dielectric regions whose interfaces meet a conductor, on the refinement loop's
    /// graded meshes; see SolveElectrostatics).
    bool ElectrostaticsOnOwnMesh() const;

    /// The problem as given.
    const Problem& problem() const { return problem_; }
    /// The result so far.
    const SolveResult& result() const { return result_; }
    const PhaseTimes& phaseTimes() const { return result_.timings; }
    /// The discretisation: the problem's elements with their nodes (after Mesh).
    const std::vector<BoundaryElement>& elements() const { return mesh_.elements; }
    const SystemNumbering& numbering() const { return mesh_.numbering; }
    /// N, the number of unknowns (after Mesh; 0 before).
    std::int64_t systemSize() const { return mesh_.numbering.SystemSize(); }
    /// After Mesh: the unknowns of the electrostatic system when it has a mesh of its own
    /// (its conductors' and interfaces' nodes and the ground's unknown), else 0.
    std::int64_t electrostaticSystemSize() const;
    /// After Mesh: the doubles that system holds at once while it is solved (its blocks
    /// for the iteration besides the system itself), else 0.
    std::size_t electrostaticDoubles() const;
    /// The system matrix, rows and columns 1..N: after Fill the system, after Run its
    /// LU factors (with the conductors' normal derivatives eliminated first, those of
    /// the potentials' and conductor unknowns' system that is left).
    const DenseMatrix& matrix() const { return matrix_; }
    /// The inductances, rows and columns 1..lastConductor: [j][i] belongs to conductor j
    /// when conductor i is driven (aggressor mode: only column aggressor, unscaled).
    const DenseMatrix& inductance() const { return inductance_; }

private:
    /// Records an error in the result; returns false.
    bool Fail(std::string message);
    /// True (after recording kStoppedMessage as the error) when the options ask to stop.
    bool Stopped();
    /// Refuses a mesh whose node spacing or node spacing over lambda is not a finite
    /// number (coordinates near the largest double, or a lambda so small that the ratio
    /// overflows): nothing computed from it would be finite.
    bool CheckMesh();
    /// The options' stopRequested asked at once, then at most every 50 ms (the question
    /// may cost a lock), for the fill and the factorisations; empty when there is none.
    std::function<bool()> ThrottledStop() const;
    /// Factorises the matrix in place, asking ThrottledStop between column panels.
    /// Singular when LAPACK meets an exactly zero pivot.
    FactoriseOutcome Factorise();
    /// The solves of normal or aggressor mode. False when the inductances are not finite.
    /// Normal mode reports the fraction of the solves done to `observer`.
    bool Solve(RunObserver& observer);
    /// With eps in normal mode: solves the electrostatic system for the capacitance. On
    /// the inductance system's mesh (single-layer block and charge weights read in place
    /// from the filled matrix) it is called between Fill and Factorise; on a mesh of its
    /// own (ElectrostaticsOnOwnMesh: the file's intervals times the refinement, graded
    /// toward every corner, its conductor block integrated) after Solve, once the
    /// inductance system is released.
    void SolveElectrostatics();
    /// After Mesh: the unknowns of the electrostatic system of its own, its conductor part
    /// (the conductors' nodes and the ground's unknown) and its interfaces' nodes; none
    /// without one.
    std::pair<std::size_t, std::size_t> ElectrostaticUnknowns() const;
    /// With eps, after the inductances: the capacitance and the line parameters, into the
    /// result (in aggressor mode only the outcome that says none is computed).
    void SolveLines();
    /// Solves with conductor `driven` carrying the unit current (returning through the
    /// ground); rhs_ then holds the solution.
    void SolveFor(int driven);
    /// Records the surface current density of the solution in rhs_ (conductor `driven`
    /// carrying the unit current) in the result.
    void RecordCurrentDensity(int driven);
    /// The surface current density of the solution in rhs_, per element and node.
    std::vector<std::vector<double>> CurrentDensity() const;
    /// The problem's dielectric layout, built on first use.
    const DielectricLayout& Layout();
    /// Conductor c's unknown after a solve.
    double ConductorValue(int c) const {
        return rhs_[static_cast<std::size_t>(mesh_.numbering.ConductorUnknown(c))];
    }

    Problem problem_;
    SolverOptions options_;
    SolveResult result_;
    /// The meshed elements, their lambdas and the numbering of the unknowns.
    Discretisation mesh_;
    /// The electrostatic system's own conductor mesh and interfaces (ElectrostaticsOnOwnMesh).
    Discretisation electrostaticMesh_;
    std::vector<BoundaryElement> electrostaticInterfaces_;
    /// The system matrix; overwritten by its factors.
    DenseMatrix matrix_;
    /// Right-hand side, entries 1..N; overwritten by the solution.
    std::vector<double> rhs_;
    DenseMatrix inductance_;
    LuFactorisation lu_;
    /// SolveElectrostatics' outcome and capacitance, for SolveLines.
    LineOutcome electrostaticOutcome_ = LineOutcome::None;
    std::optional<DenseMatrix> capacitance_;
    std::optional<DielectricLayout> layout_;
};

}  // namespace quorl
