#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/Problem.h"
#include "solver/CapacitanceSolver.h"
#include "numerics/DenseMatrix.h"
#include "bem/DiscretisationOptions.h"
#include "bem/KernelEvaluator.h"
#include "numerics/LuFactorisation.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"
#include "bem/SourceQuadrature.h"
#include "bem/SystemNumbering.h"

namespace quorl {

/// How the solver computes: the factorisation's backend, the fill method, the number of
/// threads, the discretisation and the conductor whose current the result records.
struct SolverOptions {
    /// How the node block is filled: Shared evaluates every kernel once per quadrature
    /// point of a mesh interval and gives it to both nodes whose basis pieces lie there
    /// (parallel over observation nodes); Plain makes one NodeIntegral call per
    /// coefficient, the reference the shared fill is checked against.
    enum class FillMethod { Shared, Plain };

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
};

class NearSingularIntegrals;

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

    // The phases of Run, in order; public so that tests can drive them. Each records
    // what it finds in result().

    /// Refuses what the system cannot represent: elements on conductor 0 in mirror
    /// mode, a conductor 1..lastConductor without elements, an aggressor outside
    /// 1..lastConductor.
    bool CheckConductors();
    /// Interval counts, nodes and hMax of every element (graded and refined as the
    /// discretisation options say), the numbering of the unknowns, the system size and
    /// the conductor and element listings.
    void Mesh();
    /// Refuses a mesh whose node spacing or node spacing over lambda is not a finite
    /// number (coordinates near the largest double, or a lambda so small that the ratio
    /// overflows): nothing computed from it would be finite.
    bool CheckMesh();
    /// Allocates the system arrays; false (nothing held) when they cannot be held.
    bool AllocateArrays();
    /// Fills the node block and the conductor block of matrix. The plain fill clears the
    /// matrix first; the shared fill writes every entry, each thread whole observation
    /// rows, building each source element's quadrature when a thread first needs it.
    /// The fill's progress goes to `observer` from the calling thread, a few times a
    /// second at most.
    void Fill(RunObserver& observer);
    void Fill();
    /// Factorises matrix in place. False when LAPACK meets an exactly zero pivot.
    bool Factorise();
    /// The solves of normal or aggressor mode. False when the inductances are not finite.
    /// Normal mode reports the fraction of the solves done to `observer`.
    bool Solve(RunObserver& observer);
    bool Solve();
    /// Frees every array.
    void ReleaseArrays();
    /// With eps in normal mode: solves the electrostatic system (single-layer block and
    /// charge weights, read in place from the filled matrix) for the capacitance; called
    /// between Fill and Factorise.
    void SolveElectrostatics();
    /// With eps, after the inductances: the capacitance and the line parameters, into the
    /// result (in aggressor mode only the outcome that says none is computed).
    void SolveLines();

    /// The problem as given.
    const Problem& problem() const { return problem_; }
    /// The result so far.
    const SolveResult& result() const { return result_; }
    const PhaseTimes& phaseTimes() const { return result_.timings; }
    const SystemNumbering& numbering() const { return numbering_; }

    /// The interval count of an element: `given` when not 0, otherwise the arc length
    /// over the mesh step rounded up (3 without a mesh step, i.e. step 0; 500 for a
    /// quotient that is large or +infinite; 3 for one that is not a number); then
    /// bounded to 3..500.
    static int IntervalCount(double length, double meshStep, int given);
    /// Places the ni nodes of an element whose ni is final and sets its hMax: the
    /// midpoints of ni equal parameter intervals on an open element, their right ends
    /// on a circle (so the last node is at t = 1).
    static void PlaceNodes(BoundaryElement& element);

    /// The discretisation: the problem's elements with their nodes (after Mesh).
    std::vector<BoundaryElement> elements;
    /// The system matrix, rows and columns 1..systemSize; overwritten by its factors.
    DenseMatrix matrix;
    /// Right-hand side, entries 1..systemSize; overwritten by the solution.
    std::vector<double> rhs;
    /// Results, rows and columns 1..lastConductor: [j][i] belongs to conductor j when
    /// conductor i is driven.
    DenseMatrix inductance;
    /// N, the number of unknowns.
    std::int64_t systemSize = 0;

private:
    /// Records an error in the result; returns false.
    bool Fail(std::string message);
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
    /// The row (1..N) of an unknown's equation.
    int Row(std::int64_t unknown) const { return static_cast<int>(unknown); }
    /// The lambda of every element's conductor, by element.
    std::vector<double> ElementLambdas() const;
    /// Lambda of conductor c.
    double LambdaOf(int c) const { return problem_.conductors[static_cast<std::size_t>(c)].lambda; }
    /// Solves with conductor `driven` carrying the unit current (returning through the
    /// ground); rhs then holds the solution.
    void SolveFor(int driven);
    /// Records the surface current density of the solution in rhs (conductor `driven`
    /// carrying the unit current) in the result.
    void RecordCurrentDensity(int driven);
    /// Conductor c's unknown after a solve.
    double ConductorValue(int c) const {
        return rhs[static_cast<std::size_t>(numbering_.ConductorUnknown(c))];
    }

    Problem problem_;
    SolverOptions options_;
    SolveResult result_;
    SystemNumbering numbering_;
    LuFactorisation lu_;
    /// The near-singular corrections while Fill runs in high-order mode; null otherwise.
    const NearSingularIntegrals* near_ = nullptr;
    /// SolveElectrostatics' outcome and capacitance, for SolveLines.
    LineOutcome electrostaticOutcome_ = LineOutcome::None;
    std::optional<DenseMatrix> capacitance_;
};

}  // namespace quorl
