/*
 * Carries a problem from its mesh to inductances, capacitances and line parameters, collecting
 * everything in one result that the phases fill in turn. Run checks the conductors, meshes,
 * allocates, fills the dense system, factorises it and solves it once per driven conductor. The
 * electrostatic solve either borrows the filled matrix, and then has to come before the
 * factorisation, or uses its own mesh after that matrix is released. RunElectrostatics takes the
 * second path alone. Phases share the matrix, the right side and the mesh as members, so their
 * order matters; stops and failed allocations release the arrays and end as an error result.
 */
#include "solver/InductanceSolver.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "bem/DielectricInterfaces.h"
#include "bem/Meshing.h"
#include "bem/SystemFill.h"
#include "solver/CapacitanceSolver.h"
#include "solver/DielectricCapacitance.h"
#include "solver/DielectricLineValues.h"
#include "solver/LineParameters.h"
#include "solver/MeshWarnings.h"

namespace quorl {

namespace {

/// The vacuum permeability in pH/um over pi: 4 pi 1e-7 H/m = 0.4 pi pH/um.
constexpr double kMu0OverPi = 0.4;

/// Sets OpenMP's thread count for the calling thread's parallel regions (and OpenBLAS's
/// OpenMP build) while it lives; 0 leaves it alone.
class ThreadCountScope {
public:
    // The previous count is read in the initialiser, before the body changes it, so that the
    // destructor can put it back on every way out of the scope, exceptions included.
    explicit ThreadCountScope(int threads) : previous_(omp_get_max_threads()), set_(threads > 0) {
        if (set_) omp_set_num_threads(threads);
    }
    ~ThreadCountScope() {
        if (set_) omp_set_num_threads(previous_);
    }
    ThreadCountScope(const ThreadCountScope&) = delete;
    ThreadCountScope& operator=(const ThreadCountScope&) = delete;

private:
    int previous_;
    bool set_;
};

/// Passes a phase's progress to an observer at most every kInterval; called from one
/// thread only.
class ProgressThrottle {
public:
    // The clock starts with the phase, so a phase shorter than the interval reports no progress at
    // all, and the last fraction reported need not be 1.
    ProgressThrottle(RunObserver& observer, RunPhase phase)
        : observer_(observer), phase_(phase), last_(Clock::now()) {}
    void Report(double fraction) {
        const Clock::time_point now = Clock::now();
        if (now - last_ < kInterval) return;
        last_ = now;
        observer_.Progress(phase_, fraction);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{100};
    RunObserver& observer_;
    RunPhase phase_;
    Clock::time_point last_;
};

/// The interfaces' mesh step: the problem's, or without one the conductors' mean node
/// spacing before the refinement and the coarsening (DielectricLayout::Mesh applies them
/// again), so that the interfaces refine with the conductors.
double InterfaceStep(const Problem& problem, const std::vector<BoundaryElement>& conductors,
                     const DiscretisationOptions& options) {
    if (problem.meshStep > 0.0) return problem.meshStep;
    double length = 0.0, intervals = 0.0;
    for (const BoundaryElement& element : conductors) {
        length += element.length;
        intervals += element.ni;
    }
    // Undoes what refinement and coarsening did to the interval counts: 100 um in 200 intervals at
    // refinement 4 is a spacing of 0.5, times 4 gives the 2 um of the unrefined mesh. Without any
    // intervals the step falls back to 1.
    return intervals > 0.0 ? length / intervals * std::max(1, options.refinement) /
                                 std::max(1, options.coarsening)
                           : 1.0;
}

/// The electrostatic system's own conductor mesh in the refinement loop: the file's
/// interval counts (not the inductance system's adapted knots, which follow the
/// currents), times the loop's refinement, graded u^5 toward every corner. Where a
/// conductor's corner sits on a dielectric interface its charge grows as r^-0.47 (a strip
/// on silicon) and the end interval's constant piece misses a share that falls only as
/// its length^0.53: with the inductance mesh's u^1.5 the capacitance of such a line
/// mixes an order of 0.8 into its sequence, with u^5 it converges with order 1.75 (a CPW
/// on silicon and a microstrip on a layer, refined 4 to 32 times).
DiscretisationOptions ElectrostaticDiscretisation(DiscretisationOptions options) {
    options.graded = true;
    options.highOrder = true;
    options.gradingExponent = 5.0;
    options.coarsening = 1;
    options.intervalCapOverLambda = 0.0;
    options.elementKnots.clear();
    return options;
}

/// The interfaces with that mesh: graded as strongly, and cut finely near a ground's
/// edge as near the strip's.
constexpr InterfaceMeshPlan kElectrostaticInterfaces{5.0, true};

}  // namespace

// Both arguments are moved into the members, and everything after that reads the members, as the
// arguments are left empty. The result's description of the problem is filled once here and
// outlives the runs.
InductanceSolver::InductanceSolver(Problem problem, SolverOptions options)
    : problem_(std::move(problem)), options_(std::move(options)), lu_(options_.factorisation) {
    result_.mirror = problem_.symm != 0;
    result_.aggressorMode = problem_.aggressorMode;
    result_.aggressor = problem_.aggressor;
    result_.conductorCount = problem_.lastConductor;
    result_.eps = problem_.eps;
    for (const DielectricRegion& region : problem_.dielectrics) {
        result_.dielectrics.push_back(region.Description());
    }
}

// Returns false so that a check can record its message and leave in one statement.
bool InductanceSolver::Fail(std::string message) {
    result_.status = SolveResult::Status::Error;
    result_.message = std::move(message);
    return false;
}

// Runs before meshing, since the later phases rely on what it establishes: conductors 1 to
// lastConductor each have elements, and an aggressor number is a valid column of the inductance
// matrix.
bool InductanceSolver::CheckConductors() {
    const Problem& p = problem_;
    if (p.symm != 0 && !p.conductors.empty() && !p.conductors[0].elementIndices.empty()) {
        return Fail("Error: symm needs conductor 0 without elements (the x axis is the ground);");
    }
    for (int c = 1; c <= p.lastConductor; ++c) {
        if (p.conductors[static_cast<std::size_t>(c)].elementIndices.empty()) {
            return Fail("Error: conductor  " + LongToString(c) + "  has no boundary elements;");
        }
    }
    if (p.aggressorMode && (p.aggressor < 1 || p.aggressor > p.lastConductor)) {
        if (p.lastConductor < 1) {
            return Fail("Error: aggr  " + LongToString(p.aggressor) +
                        "  but no conductor besides 0 has elements;");
        }
        return Fail("Error: aggr  " + LongToString(p.aggressor) +
                    "  is not a conductor number from 1 to " + LongToString(p.lastConductor) + ";");
    }
    return true;
}

// Rejects a mesh whose interval lengths are not finite, or overflow when divided by lambda, before
// any memory is taken for the system.
bool InductanceSolver::CheckMesh() {
    const std::vector<BoundaryElement>& elements = mesh_.elements;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        const double lambda = mesh_.lambdas[e];
        if (!std::isfinite(element.hMax) || !std::isfinite(element.hMax / lambda)) {
            return Fail("Error: boundary element  " + LongToString(static_cast<std::int64_t>(e)) +
                        "  is too large for its conductor's lambda;");
        }
    }
    return true;
}

// Makes the inductance mesh, and where needed the electrostatic one, then rebuilds the listings
// and warnings from scratch, so that a repeated call leaves nothing of the previous mesh behind.
void InductanceSolver::Mesh() {
    mesh_ = MeshProblem(problem_, options_.discretisation);
    // An empty electrostatic mesh is the sign that there is no separate system;
    // ElectrostaticsOnOwnMesh tests just this, so it has to be reset before the condition below.
    electrostaticMesh_ = Discretisation();
    electrostaticInterfaces_.clear();
    // The refinement loop's graded meshes, where an interface meets a conductor: its
    // corners there hold the charge that the inductance system's mesh resolves poorly.
    if (!problem_.dielectrics.empty() && !problem_.aggressorMode &&
        options_.discretisation.graded && Layout().InterfacesMeetConductors()) {
        const DiscretisationOptions es = ElectrostaticDiscretisation(options_.discretisation);
        electrostaticMesh_ = MeshProblem(problem_, es);
        // The step is taken from the electrostatic mesh and its own options, because InterfaceStep
        // can only undo the refinement that its elements were made with.
        electrostaticInterfaces_ = Layout().Mesh(
            InterfaceStep(problem_, electrostaticMesh_.elements, es), es, kElectrostaticInterfaces);
    }
    result_.systemSize = systemSize();
    result_.conductors.clear();
    // With symm at 1 the listing starts at conductor 1, as CheckConductors lets conductor 0 have
    // no elements there.
    for (int c = problem_.symm; c <= problem_.lastConductor; ++c) {
        const Conductor& conductor = problem_.conductors[static_cast<std::size_t>(c)];
        result_.conductors.push_back({c, conductor.lambda, conductor.elementIndices});
    }
    const std::vector<BoundaryElement>& elements = mesh_.elements;
    result_.elements.clear();
    result_.elements.reserve(elements.size());
    for (std::size_t e = 0; e < elements.size(); ++e) {
        result_.elements.push_back({elements[e].ni, elements[e].hMax / mesh_.lambdas[e]});
    }
    // The refinement loop's graded meshes are not the file's: their coarseness is its own.
    result_.warnings.clear();
    if (!options_.discretisation.graded) {
        // MeshWarnings is given the result itself, so the conductor and element listings above
        // have to be complete by now.
        result_.warnings = MeshWarnings(problem_, result_);
        const std::vector<std::string> gaps =
            GapWarnings(elements, problem_.symm != 0, options_.lengthScale);
        result_.warnings.insert(result_.warnings.end(), gaps.begin(), gaps.end());
        if (!problem_.dielectrics.empty()) {
            const std::vector<std::string> near = InterfaceWarnings(elements, Layout());
            result_.warnings.insert(result_.warnings.end(), near.begin(), near.end());
            if (Layout().InterfacesMeetConductors()) result_.warnings.emplace_back(kMeetingWarning);
        }
    }
}

const DielectricLayout& InductanceSolver::Layout() {
    // Built at the first request and kept: the meshing, the warnings and the electrostatic solve
    // all work with the same layout.
    if (!layout_) layout_.emplace(problem_, options_.layerTruncationScale);
    return *layout_;
}

bool InductanceSolver::AllocateArrays() {
    try {
        const std::int64_t size = systemSize();
        // Sizes and indices are int from here on, and the right side needs n + 1 entries as its
        // entry 0 is unused. A larger system is treated as one that does not fit in memory.
        if (size > std::numeric_limits<int>::max() - 1) throw std::bad_alloc();
        const int n = static_cast<int>(size);
        matrix_ = AllocMatrix(1, n, 1, n);
        rhs_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        inductance_ = AllocMatrix(1, problem_.lastConductor, 1, problem_.lastConductor);
    } catch (const std::bad_alloc&) {
        // One of the arrays may already have been allocated when a later one fails, so all are
        // released before reporting failure.
        ReleaseArrays();
        return false;
    } catch (const std::length_error&) {
        ReleaseArrays();
        return false;
    }
    return true;
}

// Assigning empty objects gives the memory back, where clearing the vector would keep its
// capacity.
void InductanceSolver::ReleaseArrays() {
    matrix_ = DenseMatrix();
    rhs_ = std::vector<double>();
    inductance_ = DenseMatrix();
    lu_.Clear();
}

void InductanceSolver::Fill() {
    RunObserver silent;
    Fill(silent);
}

// Returns false when the stop ended the filling early. The matrix is then incomplete, and Run
// releases it instead of going on to the factorisation.
bool InductanceSolver::Fill(RunObserver& observer) {
    ProgressThrottle progress(observer, RunPhase::Fill);
    return FillSystem(
        problem_, mesh_, options_.fill, options_.discretisation.highOrder, matrix_,
        [&progress](double fraction) { progress.Report(fraction); }, ThrottledStop());
}

// Wraps the caller's stop question for use in inner loops, asking it at most every 50 ms. In
// between the answer is false, even shortly after a true one, so whoever calls it has to act on
// the first true. The function holds a pointer to this solver and must not outlive it; without a
// stop question it is empty.
std::function<bool()> InductanceSolver::ThrottledStop() const {
    if (!options_.stopRequested) return {};
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval(50);
    // The first question is asked at once.
    return [this, asked = Clock::now() - kInterval]() mutable {
        const Clock::time_point now = Clock::now();
        if (now - asked < kInterval) return false;
        asked = now;
        return options_.stopRequested();
    };
}

// Asked between phases and without the throttle. On a stop it also frees the arrays and sets the
// error, so the caller has only to return the result.
bool InductanceSolver::Stopped() {
    if (!options_.stopRequested || !options_.stopRequested()) return false;
    ReleaseArrays();
    Fail(kStoppedMessage);
    return true;
}

FactoriseOutcome InductanceSolver::Factorise() {
    // A conductor's London rows see only its own nodes and its conductor unknown: each
    // conductor's normal derivatives are eliminated first, leaving the exterior and
    // current rows' system of the potentials and conductor unknowns.
    std::vector<EliminationGroup> groups(static_cast<std::size_t>(problem_.lastConductor) + 1);
    const SystemNumbering& numbering = mesh_.numbering;
    for (std::size_t e = 0; e < mesh_.elements.size(); ++e) {
        EliminationGroup& group = groups[static_cast<std::size_t>(mesh_.elements[e].conductor)];
        for (int k = 1; k <= mesh_.elements[e].ni; ++k) {
            group.unknowns.push_back(static_cast<int>(numbering.DerivativeUnknown(e, k)));
            group.coupled.push_back(static_cast<int>(numbering.PotentialUnknown(e, k)));
        }
    }
    for (int c = 0; c <= problem_.lastConductor; ++c) {
        EliminationGroup& group = groups[static_cast<std::size_t>(c)];
        // The conductor's own unknown joins the coupled ones only where it exists (numbers start
        // at 1) and the conductor has nodes; otherwise the group would not be empty and would
        // survive the removal below.
        if (const std::int64_t u = numbering.ConductorUnknown(c); u > 0 && !group.unknowns.empty())
            group.coupled.push_back(static_cast<int>(u));
    }
    std::erase_if(groups, [](const EliminationGroup& group) { return group.unknowns.empty(); });
    // The factors replace the system in matrix_, so whatever needs the original entries has to be
    // done before this call.
    return lu_.Factorise(matrix_, ThrottledStop(), std::move(groups));
}

// Solves for a unit drive of one conductor, returned through the ground when there is one: the
// right side is 0 but for 1 in the driven conductor's row and -1 in the ground's. The solution
// overwrites rhs_, where ConductorValue and CurrentDensity find it until the next call. Needs a
// successful Factorise.
void InductanceSolver::SolveFor(int driven) {
    std::fill(rhs_.begin() + 1, rhs_.end(), 0.0);
    if (mesh_.numbering.GroundPresent())
        rhs_[static_cast<std::size_t>(mesh_.numbering.ConductorUnknown(0))] = -1.0;
    rhs_[static_cast<std::size_t>(mesh_.numbering.ConductorUnknown(driven))] = 1.0;
    lu_.Solve(matrix_, rhs_);
}

// Drives the conductors one after the other, or the aggressor alone, and reads the inductances
// from the conductor unknowns of each solution. Returns false if one of them is not finite; the
// values are stored all the same, and Run discards them.
bool InductanceSolver::Solve(RunObserver& observer) {
    ProgressThrottle progress(observer, RunPhase::Solve);
    const int last = problem_.lastConductor;
    // A picture conductor outside 1..last falls back to conductor 1, so a current density is
    // recorded whatever the option says.
    const int picture = options_.pictureConductor >= 1 && options_.pictureConductor <= last
                            ? options_.pictureConductor
                            : 1;
    bool finite = true;
    // The flux function of conductor j relative to the ground's.
    auto psi = [this](int j) {
        return mesh_.numbering.GroundPresent() ? ConductorValue(j) - ConductorValue(0)
                                               : ConductorValue(j);
    };
    if (!problem_.aggressorMode) {
        result_.drivenCurrentDensity.clear();
        for (int i = 1; i <= last; ++i) {
            SolveFor(i);
            // Has to happen before the next SolveFor, which overwrites the solution the densities
            // are read from.
            if (i == picture) RecordCurrentDensity(i);
            if (options_.recordAllCurrents)
                result_.drivenCurrentDensity.push_back(CurrentDensity());
            progress.Report(static_cast<double>(i) / last);
            for (int j = 1; j <= last; ++j) {
                // Driving conductor i yields column i in one solve. The two factors multiply to
                // mu0 = 0.4 pi, about 1.257 pH/um, so a flux function of 0.5 gives about 0.628
                // pH/um.
                inductance_[j][i] = psi(j) * kPi * kMu0OverPi;
                finite = finite && std::isfinite(inductance_[j][i]);
            }
        }
        result_.inductance = inductance_;
    } else {
        const int a = problem_.aggressor;
        SolveFor(a);
        RecordCurrentDensity(a);
        for (int j = 1; j <= last; ++j) {
            inductance_[j][a] = psi(j);
            finite = finite && std::isfinite(inductance_[j][a]);
        }
        result_.aggressorInductance.clear();
        result_.aggressorFlux.clear();
        // The flux is the difference from the aggressor's own entry, which makes it 0 for the
        // aggressor itself.
        for (int j = 1; j <= last; ++j) {
            result_.aggressorInductance.push_back(inductance_[j][a]);
            result_.aggressorFlux.push_back(inductance_[a][a] - inductance_[j][a]);
        }
    }
    return finite;
}

// Keeps the densities of the solution now in rhs_ together with the node parameters they belong
// to, so that the result can be drawn without the mesh.
void InductanceSolver::RecordCurrentDensity(int driven) {
    result_.drivenConductor = driven;
    result_.currentDensity = CurrentDensity();
    result_.nodeT.assign(mesh_.elements.size(), {});
    for (std::size_t e = 0; e < mesh_.elements.size(); ++e)
        result_.nodeT[e] = mesh_.elements[e].nodeT;
}

// Reads the current solution only, so it describes the conductor of the last SolveFor. Nodes count
// from 1 in the mesh but from 0 here: node k of element e ends up in densities[e][k - 1].
std::vector<std::vector<double>> InductanceSolver::CurrentDensity() const {
    std::vector<std::vector<double>> densities(mesh_.elements.size());
    for (std::size_t e = 0; e < mesh_.elements.size(); ++e) {
        const BoundaryElement& element = mesh_.elements[e];
        std::vector<double>& density = densities[e];
        density.reserve(static_cast<std::size_t>(element.ni));
        for (int k = 1; k <= element.ni; ++k) {
            // The unknown is the normal derivative times the Jacobian at the node.
            const double t = element.nodeT[static_cast<std::size_t>(k)];
            density.push_back(
                rhs_[static_cast<std::size_t>(mesh_.numbering.DerivativeUnknown(e, k))] /
                element.JacobianAt(t));
        }
    }
    return densities;
}

// Counts one unknown per interval, plus one for the ground, which goes with the conductors.
// Conductor elements of 10 and 10 intervals with a ground, and interfaces of 30, give {21, 30}.
// Both counts are 0 when there is no separate mesh.
std::pair<std::size_t, std::size_t> InductanceSolver::ElectrostaticUnknowns() const {
    if (electrostaticMesh_.elements.empty()) return {0, 0};
    std::size_t conductors = electrostaticMesh_.numbering.GroundPresent() ? 1 : 0;
    std::size_t interfaces = 0;
    for (const BoundaryElement& e : electrostaticMesh_.elements)
        conductors += static_cast<std::size_t>(e.ni);
    for (const BoundaryElement& e : electrostaticInterfaces_)
        interfaces += static_cast<std::size_t>(e.ni);
    return {conductors, interfaces};
}

std::int64_t InductanceSolver::electrostaticSystemSize() const {
    const auto [conductors, interfaces] = ElectrostaticUnknowns();
    return static_cast<std::int64_t>(conductors + interfaces);
}

std::size_t InductanceSolver::electrostaticDoubles() const {
    const auto [conductors, interfaces] = ElectrostaticUnknowns();
    return OwnMeshElectrostaticDoubles(conductors, interfaces);
}

bool InductanceSolver::ElectrostaticsOnOwnMesh() const {
    return !electrostaticMesh_.elements.empty();
}

// Leaves its outcome and capacitance in members instead of the result, because it may run before
// the inductances are known; SolveLines or RunElectrostatics moves them over. Does nothing without
// a permittivity or regions, or in aggressor mode. Running out of memory here is recorded as an
// outcome, so that the inductances can still be solved.
void InductanceSolver::SolveElectrostatics() {
    capacitance_.reset();
    electrostaticOutcome_ = LineOutcome::None;
    const bool regions = !problem_.dielectrics.empty();
    if (!(problem_.eps > 0.0 || regions) || problem_.aggressorMode) return;
    try {
        if (ElectrostaticsOnOwnMesh()) {
            // The refinement loop's meshes: the electrostatic system on the conductor mesh
            // of its own that Mesh made, graded for the charge at the conductors' corners.
            std::optional<DielectricCapacitances> c =
                DielectricCapacitanceOfOwnMesh(electrostaticMesh_.elements, problem_.lastConductor,
                                               electrostaticMesh_.numbering.GroundPresent(),
                                               problem_.symm, Layout(), electrostaticInterfaces_);
            if (c) {
                // The vacuum matrix goes straight into the result, where
                // ComputeDielectricLineValues looks for it.
                result_.capacitanceVacuum = std::move(c->vacuum);
                capacitance_ = std::move(c->capacitance);
            }
            electrostaticOutcome_ = c ? LineOutcome::Computed : LineOutcome::SingularSystem;
            return;
        }
        // One conductor number per node, in the order of the elements: elements of 3 and 2
        // intervals on conductors 1 and 2 give 1, 1, 1, 2, 2.
        std::vector<int> nodeConductors;
        for (const BoundaryElement& element : mesh_.elements) {
            nodeConductors.insert(nodeConductors.end(), static_cast<std::size_t>(element.ni),
                                  element.conductor);
        }
        // Reads the single-layer block in place: solved before the factorisation
        // overwrites it.
        CapacitanceSolver electrostatic = CapacitanceSolver::FromInductanceSystem(
            matrix_, std::move(nodeConductors), problem_.lastConductor,
            mesh_.numbering.GroundPresent());
        electrostatic.SetStop(ThrottledStop());  // a stopped solve ends the run below
        if (regions) {
            // The vacuum capacitance comes first: the effective permittivities and kinetic
            // fractions are measured against it, and without it the solve with the dielectrics is
            // skipped.
            std::optional<DenseMatrix> vacuum = electrostatic.Capacitance(1.0);
            if (vacuum) result_.capacitanceVacuum = std::move(*vacuum);
            const DielectricLayout& layout = Layout();
            const std::vector<BoundaryElement> interfaces =
                layout.Mesh(InterfaceStep(problem_, mesh_.elements, options_.discretisation),
                            options_.discretisation);
            capacitance_ =
                vacuum ? DielectricCapacitance(matrix_, mesh_.elements, problem_.lastConductor,
                                               mesh_.numbering.GroundPresent(), problem_.symm,
                                               layout, interfaces)
                       : std::nullopt;
        } else {
            capacitance_ = electrostatic.Capacitance(problem_.eps);
        }
        electrostaticOutcome_ = capacitance_ ? LineOutcome::Computed : LineOutcome::SingularSystem;
    } catch (const std::bad_alloc&) {
        electrostaticOutcome_ = LineOutcome::OutOfMemory;  // said after the inductances
    }
}

// Joins the two halves of the run, and so has to follow both Solve and SolveElectrostatics. An
// outcome other than Computed is passed on in the result and leaves the line parameters unset,
// without failing the run.
void InductanceSolver::SolveLines() {
    if (!(problem_.eps > 0.0) && problem_.dielectrics.empty()) return;
    if (problem_.aggressorMode) {
        result_.lineOutcome = LineOutcome::AggressorMode;
        return;
    }
    result_.lineOutcome = electrostaticOutcome_;
    if (electrostaticOutcome_ != LineOutcome::Computed) return;
    // The outcome Computed guarantees that the optional holds a matrix; moving it out avoids a
    // copy, and the reset leaves no emptied matrix behind.
    result_.capacitance = std::move(*capacitance_);
    capacitance_.reset();
    result_.lineParameters = ComputeLineParameters(inductance_, result_.capacitance);
    // Comes last, as it reads the inductance, both capacitances and the line parameters from the
    // result.
    if (!problem_.dielectrics.empty()) ComputeDielectricLineValues(result_);
}

SolveResult InductanceSolver::Run() {
    RunObserver silent;
    return Run(silent);
}

// The status is Error from the start and turns to Ok only after the last phase, so each early
// return hands back a failed result without further care.
SolveResult InductanceSolver::Run(RunObserver& observer) {
    result_.timings = PhaseTimes();
    result_.status = SolveResult::Status::Error;
    const ThreadCountScope threads(options_.threads);
    try {
        if (!CheckConductors()) return result_;
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        // Seconds since the previous call (or since start).
        auto lap = [&start]() {
            const auto now = Clock::now();
            const double seconds = std::chrono::duration<double>(now - start).count();
            start = now;
            return seconds;
        };
        observer.PhaseStarted(RunPhase::Mesh, result_);
        Mesh();
        observer.PhaseDone(RunPhase::Mesh, result_);
        observer.Meshed(result_);
        // The observer has seen the mesh by now, so its listing is available even when the mesh is
        // then rejected.
        if (!CheckMesh()) return result_;
        result_.timings.mesh = lap();
        if (Stopped()) return result_;

        observer.PhaseStarted(RunPhase::Allocate, result_);
        // Turned into an exception so that this failure takes the same way out as any other
        // allocation of the run.
        if (!AllocateArrays()) throw std::bad_alloc();
        observer.PhaseDone(RunPhase::Allocate, result_);
        result_.timings.allocate = lap();

        observer.PhaseStarted(RunPhase::Fill, result_);
        if (!Fill(observer)) {
            ReleaseArrays();
            Fail(kStoppedMessage);
            return result_;
        }
        observer.PhaseDone(RunPhase::Fill, result_);
        result_.timings.fill = lap();
        // An electrostatic system on the inductance system's block is solved before the
        // factorisation overwrites it; one on a mesh of its own after the inductances,
        // once their system is released.
        const bool ownElectrostaticMesh = ElectrostaticsOnOwnMesh();
        if (!ownElectrostaticMesh) SolveElectrostatics();
        // Close to 0 when the electrostatic system has its own mesh; the time of that later solve
        // is added at the end, together with the line parameters.
        result_.timings.lines = lap();
        if (Stopped()) return result_;

        observer.PhaseStarted(RunPhase::Factorise, result_);
        const FactoriseOutcome factorised = Factorise();
        if (factorised == FactoriseOutcome::Stopped) {
            ReleaseArrays();
            Fail(kStoppedMessage);
            return result_;
        }
        observer.PhaseDone(RunPhase::Factorise, result_);
        result_.timings.factorise = lap();
        if (factorised == FactoriseOutcome::Singular) {
            Fail("Error: singular linear system, the results are not valid;");
            return result_;
        }

        if (Stopped()) return result_;
        observer.PhaseStarted(RunPhase::Solve, result_);
        const bool finite = Solve(observer);
        observer.PhaseDone(RunPhase::Solve, result_);
        result_.timings.solve = lap();
        // A factorisation can succeed and still lead to infinities or NaN, so this is treated like
        // a singular system and the inductances are taken out of the result.
        if (!finite) {
            result_.inductance = DenseMatrix();
            result_.aggressorInductance.clear();
            result_.aggressorFlux.clear();
            Fail("Error: singular linear system, the results are not valid;");
            return result_;
        }
        if (ownElectrostaticMesh) {
            // The dense system is the largest thing held and is no longer needed, so freeing it
            // first keeps both systems from being in memory together. The inductance matrix stays,
            // because SolveLines still reads it.
            matrix_ = DenseMatrix();
            lu_.Clear();
            SolveElectrostatics();
        }
        SolveLines();
        result_.timings.lines += lap();
        result_.status = SolveResult::Status::Ok;
        result_.message.clear();
    } catch (const std::bad_alloc&) {
        // Any allocation of the run (nodes, numbering, listings, the system, the
        // quadratures): nothing of it is kept.
        ReleaseArrays();
        mesh_ = Discretisation();
        result_.inductance = DenseMatrix();
        Fail("Error memory allocation for main arrays;");
    } catch (const std::length_error&) {
        ReleaseArrays();
        mesh_ = Discretisation();
        Fail("Error memory allocation for main arrays;");
    }
    return result_;
}

// Meshes as Run does but solves the electrostatic system alone, so the result gets capacitances
// and no inductances or line parameters. It works only where Mesh made a separate electrostatic
// mesh, and the inductance system's arrays are not allocated.
SolveResult InductanceSolver::RunElectrostatics(RunObserver& observer) {
    // Nothing of the electrostatic mesh is kept after an allocation failed.
    auto outOfMemory = [this] {
        electrostaticMesh_ = Discretisation();
        electrostaticInterfaces_.clear();
        Fail("Error memory allocation for main arrays;");
    };
    result_.timings = PhaseTimes();
    result_.status = SolveResult::Status::Error;
    const ThreadCountScope threads(options_.threads);
    try {
        if (!CheckConductors()) return result_;
        const auto start = std::chrono::steady_clock::now();
        observer.PhaseStarted(RunPhase::Mesh, result_);
        Mesh();
        // Replaces the inductance system's size, which Mesh has just stored, before the observer
        // is told about the mesh.
        result_.systemSize = electrostaticSystemSize();
        observer.PhaseDone(RunPhase::Mesh, result_);
        observer.Meshed(result_);
        const auto meshed = std::chrono::steady_clock::now();
        result_.timings.mesh = std::chrono::duration<double>(meshed - start).count();
        if (!ElectrostaticsOnOwnMesh()) {
            Fail("Error: no electrostatic system of its own to solve;");
            return result_;
        }
        if (Stopped()) return result_;
        SolveElectrostatics();
        result_.lineOutcome = electrostaticOutcome_;
        result_.timings.lines =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - meshed).count();
        // SolveElectrostatics has already caught the exception and kept only the outcome; throwing
        // again leads to the same clean-up as a failure while meshing.
        if (electrostaticOutcome_ == LineOutcome::OutOfMemory) throw std::bad_alloc();
        if (electrostaticOutcome_ != LineOutcome::Computed) {
            Fail("Error: singular electrostatic system, the capacitance is not valid;");
            return result_;
        }
        // Moved directly into the result, since SolveLines, which does this in a full run, also
        // needs the inductances.
        result_.capacitance = std::move(*capacitance_);
        capacitance_.reset();
        result_.status = SolveResult::Status::Ok;
        result_.message.clear();
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const std::length_error&) {
        outOfMemory();
    }
    return result_;
}

}  // namespace quorl
