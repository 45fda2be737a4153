#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/Problem.h"
#include "solver/CapacitanceSolver.h"
#include "solver/DenseMatrix.h"
#include "solver/KernelEvaluator.h"
#include "solver/LineParameters.h"
#include "solver/SourceQuadrature.h"

namespace quorl {

/// The computation: built from a copy of a Problem, Run meshes the copy's elements,
/// fills the boundary-integral system (exterior field and London equation at every
/// node, one current condition per conductor), factorises it once, solves it once per
/// driven conductor and reports the inductances. Lengths in micrometres, inductances in
/// pH/um (non-dimensional in aggressor mode).
///
/// Unknowns and equations are numbered from 1: node k of element e owns
/// base(e) + 2k - 1 (potential times Jacobian; exterior equation) and base(e) + 2k
/// (normal derivative times Jacobian; London equation), base(e) = 2 * (sum of ni of the
/// elements before e); conductor c owns B + g + c, B = 2 * (sum of all ni), g = 1 when
/// the ground (conductor 0 with elements, no mirror) is present.
class InductanceSolver : public Problem {
public:
    /// How the system is factorised and solved: LAPACK (dgetrf/dgetrs), or the
    /// solver's own Decompose and SolveSystem.
    enum class Factorisation { Lapack, Elimination };
    /// How the node block is filled: Shared evaluates every kernel once per quadrature
    /// point of a mesh interval and gives it to both nodes whose basis pieces lie there
    /// (parallel over observation nodes); Plain makes one NodeIntegral call per
    /// coefficient, the reference the shared fill is checked against.
    enum class FillMethod { Shared, Plain };

    /// Wall-clock seconds of the phases of the last Run (0 for a phase not reached).
    struct PhaseTimes {
        double mesh = 0.0;       ///< meshing, numbering and listings
        double allocate = 0.0;   ///< the system arrays
        double fill = 0.0;       ///< node block and conductor block
        double factorise = 0.0;  ///< LU factorisation
        double solve = 0.0;      ///< solves and result report
        double lines = 0.0;  ///< with eps: single-layer block taken, capacitance, line parameters
    };

    explicit InductanceSolver(Problem problem, Factorisation factorisation = Factorisation::Lapack,
                              FillMethod fillMethod = FillMethod::Shared)
        : Problem(std::move(problem)), factorisation_(factorisation), fillMethod_(fillMethod) {}

    /// The whole computation and its report. True exactly when valid results were
    /// computed and reported; false when the input is refused, the arrays cannot be
    /// allocated or the system is singular (each reported).
    bool Run();

    // The phases of Run, in order; public so that tests can drive them.

    /// Refuses, with a message, what the system cannot represent: elements on
    /// conductor 0 in mirror mode, a conductor 1..lastConductor without elements, an
    /// aggressor outside 1..lastConductor.
    bool CheckConductors() const;
    /// Interval counts, nodes and hMax of every element, the numbering of the unknowns,
    /// systemSize, and the conductor and element listings.
    void Mesh();
    /// Refuses, with a message, a mesh whose node spacing or node spacing over lambda
    /// is not a finite number (coordinates near the largest double, or a lambda so small
    /// that the ratio overflows): nothing computed from it would be finite.
    bool CheckMesh() const;
    /// Allocates the system arrays; false (nothing held) when they cannot be held.
    bool AllocateArrays();
    /// Fills the node block and the conductor block of matrix. The plain fill clears the
    /// matrix first; the shared fill writes every entry (the quadratures of all elements
    /// are built once, then each thread fills whole observation rows).
    void Fill();
    /// Points every conductor's value and current at its rhs entry.
    void SetConductorReferences();
    /// Factorises matrix in place. False when LAPACK meets an exactly zero pivot.
    bool Factorise();
    /// The solves of normal or aggressor mode and their report. False when the
    /// inductances are not finite.
    bool Solve();
    /// Frees every array; systemSize and lastConductor become 0.
    void ReleaseArrays();

    /// With eps in normal mode: takes the electrostatic system (single-layer block and
    /// charge weights) from the filled matrix; called between Fill and Factorise.
    void TakeElectrostaticSystem();
    /// With eps, after the inductances: the capacitance, the line parameters and their
    /// report; in aggressor mode only the line that says none is computed.
    void SolveLines();

    const PhaseTimes& phaseTimes() const { return phaseTimes_; }

    /// The interval count of an element: `given` when not 0, otherwise the arc length
    /// over the mesh step rounded up (3 without a mesh step, i.e. step 0; 500 for a
    /// quotient that is large or +infinite; 3 for one that is not a number); then
    /// bounded to 3..500.
    static int IntervalCount(double length, double meshStep, int given);
    /// Places the ni nodes of an element whose ni is final and sets its hMax: the
    /// midpoints of ni equal parameter intervals on an open element, their right ends
    /// on a circle (so the last node is at t = 1).
    static void PlaceNodes(BoundaryElement& element);

    /// Index base(e) of element e's unknowns (after Mesh).
    std::int64_t ElementBase(std::size_t e) const { return elementBase_[e]; }
    bool groundPresent() const { return groundPresent_; }

    /// The rhs entry that receives conductor c's current before a solve.
    double& conductorRhs(int c) { return rhs[static_cast<std::size_t>(conductorIndex[c])]; }
    /// Conductor c's unknown after a solve.
    double conductorValue(int c) const { return rhs[static_cast<std::size_t>(conductorIndex[c])]; }

    /// The system matrix, rows and columns 1..systemSize; overwritten by its factors.
    DenseMatrix matrix;
    /// Right-hand side, entries 1..systemSize; overwritten by the solution.
    std::vector<double> rhs;
    /// The factorisation's row interchanges, entries 1..systemSize.
    std::vector<int> pivots;
    /// Results, rows and columns 1..lastConductor: [j][i] belongs to conductor j when
    /// conductor i is driven.
    DenseMatrix inductance;
    /// rhs index of conductor c's unknown, c = 0..lastConductor; 0 for conductor 0
    /// without the ground.
    std::vector<int> conductorIndex;
    /// N, the number of unknowns.
    std::int64_t systemSize = 0;
    /// Maxwell capacitance matrix in fF/um, rows and columns 1..lastConductor, after a
    /// run with eps in normal mode; empty otherwise.
    DenseMatrix capacitance;
    /// Z0, velocities and delays, after a run with eps whose L and C are positive definite.
    std::optional<LineParameters> lineParameters;

private:
    /// The rows of one observation node, node j of element d, one NodeIntegral call per
    /// coefficient.
    void FillNodeRowsPlain(std::size_t d, int j);
    /// Node k of element `element`.
    struct NodeRef {
        std::size_t element;
        int k;
    };
    /// The rows of the observation nodes [first, last) from the quadratures of all source
    /// elements, evaluated by `kernel`.
    void FillNodeRowsShared(const NodeRef* first, const NodeRef* last, SourceQuadratures& sources,
                            KernelEvaluator& kernel);
    /// The current equation entry and conductor column of node k of element e;
    /// jacobians[c - 1] is the Jacobian at the node of potential unknown c.
    void FillConductorEntries(std::size_t e, int k, const std::vector<double>& jacobians);
    void SolveFor(int driven);

    Factorisation factorisation_;
    FillMethod fillMethod_;
    PhaseTimes phaseTimes_;
    std::vector<std::int64_t> elementBase_;
    std::int64_t nodeUnknowns_ = 0;
    bool groundPresent_ = false;
    std::optional<CapacitanceSolver> electrostatic_;
};

}  // namespace quorl
