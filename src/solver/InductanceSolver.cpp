#include "solver/InductanceSolver.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "bem/KernelEvaluator.h"
#include "bem/MeshGrading.h"
#include "bem/NearSingularIntegrals.h"

namespace quorl {

namespace {

constexpr int kMinIntervals = 3;
constexpr int kMaxIntervals = 500;
/// The vacuum permeability in pH/um over pi: 4 pi 1e-7 H/m = 0.4 pi pH/um.
constexpr double kMu0OverPi = 0.4;

/// Sets OpenMP's thread count for the calling thread's parallel regions (and OpenBLAS's
/// OpenMP build) while it lives; 0 leaves it alone.
class ThreadCountScope {
public:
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

}  // namespace

int InductanceSolver::IntervalCount(double length, double meshStep, int given) {
    int ni = given;
    if (ni == 0) {
        const double quotient = length / meshStep;
        // No mesh step given, no usable count, or below the least (also negative and
        // -infinity): the least count.
        if (meshStep == 0.0 || std::isnan(quotient) || quotient < kMinIntervals) {
            ni = kMinIntervals;
        } else if (quotient > kMaxIntervals) {
            ni = kMaxIntervals;  // also +infinity
        } else {
            ni = static_cast<int>(std::ceil(quotient));
        }
    }
    if (ni < kMinIntervals) ni = kMinIntervals;
    if (ni > kMaxIntervals) ni = kMaxIntervals;
    return ni;
}

void InductanceSolver::PlaceNodes(BoundaryElement& element) {
    const int n = element.ni;
    element.nodeT.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeX.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.nodeY.resize(static_cast<std::size_t>(n) + 1, 0.0);
    element.hMax = 0.0;
    if (element.IsOpen()) {
        const double h = 2.0 / (2 * n);
        const double step = (2.0 - 2 * h) / (n - 1);
        for (int k = 1; k <= n; ++k) element.nodeT[k] = (k - 1) * step + h - 1.0;
    } else {
        for (int k = 1; k <= n; ++k) element.nodeT[k] = k * (2.0 / n) - 1.0;
    }
    for (int k = 1; k <= n; ++k)
        element.PointAt(element.nodeT[k], element.nodeX[k], element.nodeY[k]);
    for (int k = 2; k <= n; ++k) {
        const double dx = element.nodeX[k] - element.nodeX[k - 1];
        const double dy = element.nodeY[k] - element.nodeY[k - 1];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d >= element.hMax) element.hMax = d;
    }
}

InductanceSolver::InductanceSolver(Problem problem, SolverOptions options)
    : problem_(std::move(problem)), options_(options), lu_(options.factorisation) {
    result_.mirror = problem_.symm != 0;
    result_.aggressorMode = problem_.aggressorMode;
    result_.aggressor = problem_.aggressor;
    result_.conductorCount = problem_.lastConductor;
    result_.eps = problem_.eps;
}

bool InductanceSolver::Fail(std::string message) {
    result_.status = SolveResult::Status::Error;
    result_.message = std::move(message);
    return false;
}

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

bool InductanceSolver::CheckMesh() {
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        const double lambda = LambdaOf(element.conductor);
        if (!std::isfinite(element.hMax) || !std::isfinite(element.hMax / lambda)) {
            return Fail("Error: boundary element  " + LongToString(static_cast<std::int64_t>(e)) +
                        "  is too large for its conductor's lambda;");
        }
    }
    return true;
}

void InductanceSolver::Mesh() {
    elements = problem_.elements;
    for (BoundaryElement& element : elements) {
        element.ni = IntervalCount(element.length, problem_.meshStep, element.ni);
    }
    const DiscretisationOptions& discretisation = options_.discretisation;
    if (discretisation.graded) {
        GradeMesh(elements, ElementLambdas(), discretisation);
    } else {
        for (BoundaryElement& element : elements) {
            element.ni *= std::max(1, discretisation.refinement);
            PlaceNodes(element);
        }
    }

    std::vector<std::int64_t> counts;
    counts.reserve(elements.size());
    for (const BoundaryElement& element : elements) counts.push_back(element.ni);
    const bool ground = problem_.symm == 0 && !problem_.conductors.empty() &&
                        !problem_.conductors[0].elementIndices.empty();
    numbering_ = SystemNumbering(counts, problem_.lastConductor, ground);
    systemSize = numbering_.SystemSize();

    result_.systemSize = systemSize;
    result_.conductors.clear();
    for (int c = problem_.symm; c <= problem_.lastConductor; ++c) {
        const Conductor& conductor = problem_.conductors[static_cast<std::size_t>(c)];
        result_.conductors.push_back({c, conductor.lambda, conductor.elementIndices});
    }
    result_.elements.clear();
    result_.elements.reserve(elements.size());
    for (const BoundaryElement& element : elements) {
        result_.elements.push_back({element.ni, element.hMax / LambdaOf(element.conductor)});
    }
}

bool InductanceSolver::AllocateArrays() {
    try {
        if (systemSize > std::numeric_limits<int>::max() - 1) throw std::bad_alloc();
        const int n = static_cast<int>(systemSize);
        matrix = AllocMatrix(1, n, 1, n);
        rhs.assign(static_cast<std::size_t>(n) + 1, 0.0);
        inductance = AllocMatrix(1, problem_.lastConductor, 1, problem_.lastConductor);
    } catch (const std::bad_alloc&) {
        ReleaseArrays();
        return false;
    } catch (const std::length_error&) {
        ReleaseArrays();
        return false;
    }
    return true;
}

void InductanceSolver::ReleaseArrays() {
    matrix = DenseMatrix();
    rhs = std::vector<double>();
    inductance = DenseMatrix();
    lu_.Clear();
}

std::vector<double> InductanceSolver::ElementLambdas() const {
    std::vector<double> lambdas;
    lambdas.reserve(elements.size());
    for (const BoundaryElement& element : elements) lambdas.push_back(LambdaOf(element.conductor));
    return lambdas;
}

void InductanceSolver::FillNodeRowsPlain(std::size_t d, int j) {
    const BoundaryElement& observer = elements[d];
    KernelEvaluator kernel;
    kernel.symm = problem_.symm;
    kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
    kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
    const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
    const int r1 = Row(numbering_.PotentialUnknown(d, j));
    const int r2 = r1 + 1;
    auto row1 = matrix[r1];
    auto row2 = matrix[r2];
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const BoundaryElement& source = elements[i];
        kernel.obsLambda = LambdaOf(source.conductor);
        const bool sameConductor = source.conductor == observer.conductor;
        for (int k = 1; k <= source.ni; ++k) {
            const int c1 = Row(numbering_.PotentialUnknown(i, k));
            const int c2 = c1 + 1;
            const bool self = d == i && j == k;
            row1[c1] = kernel.NodeIntegral(source, k, KernelKind::LogNormalDerivative, t0);
            if (self) {
                row1[c2] = -kernel.NodeIntegral(source, k, KernelKind::LogDesingularized, t0) -
                           NodeLogCorrection(source, k, t0);
            } else {
                row1[c2] = -kernel.NodeIntegral(source, k, KernelKind::Log, t0);
            }
            if (sameConductor) {
                row2[c1] = -kernel.NodeIntegral(source, k, KernelKind::K0NormalDerivative, t0);
                if (self) {
                    row2[c2] = kernel.NodeIntegral(source, k, KernelKind::K0Desingularized, t0) +
                               NodeLogCorrection(source, k, t0);
                } else {
                    row2[c2] = kernel.NodeIntegral(source, k, KernelKind::K0, t0);
                }
            }
            if (self) {
                // The free term of both equations on the node's own potential unknown.
                const double jacobian = observer.JacobianAt(t0);
                row1[c1] += kPi / jacobian;
                row2[c1] += kPi / jacobian;
            }
        }
    }
    if (near_ != nullptr) {
        near_->AddCorrections(d, j, numbering_.ElementBases(), row1.data(), row2.data());
    }
}

void InductanceSolver::FillConductorEntries(std::size_t e, int k,
                                            const std::vector<double>& jacobians) {
    const BoundaryElement& element = elements[e];
    const int c = element.conductor;
    const int p = Row(numbering_.ConductorUnknown(c));
    const int w = Row(numbering_.DerivativeUnknown(e, k));
    const KernelEvaluator kernel;
    matrix[p][w] = kernel.NodeIntegral(element, k, KernelKind::Unit, 0.0);
    // The conductor unknown is the constant the London equation subtracts from the
    // potential: minus the row's potential coefficients of a constant potential.
    const double* const row = matrix[w].data();  // column c at row[c - 1]
    double sum = 0.0;
    for (const std::int32_t m : problem_.conductors[static_cast<std::size_t>(c)].elementIndices) {
        const auto member = static_cast<std::size_t>(m);
        const std::int64_t first = numbering_.ElementBase(member);  // column base + 1, 0-based
        const std::int64_t last = first + 2 * std::int64_t{elements[member].ni};
        for (std::int64_t column = first; column < last; column += 2) {
            sum = sum - jacobians[static_cast<std::size_t>(column)] * row[column];
        }
    }
    matrix[w][p] = sum;
}

void InductanceSolver::FillNodeRowsShared(const NodeRef* first, const NodeRef* last,
                                          SourceQuadratures& sources, KernelEvaluator& kernel) {
    // Row r of the block: node (d, j), rows r1 and r1 + 1; column c at row[c - 1].
    auto exteriorRow = [this](const NodeRef& n) {
        return matrix[Row(numbering_.PotentialUnknown(n.element, n.k))].data();
    };
    auto interiorRow = [this](const NodeRef& n) {
        return matrix[Row(numbering_.DerivativeUnknown(n.element, n.k))].data();
    };
    // Source element by source element, so that its quadrature stays in the cache while
    // the block's rows use it.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const BoundaryElement& source = elements[i];
        kernel.obsLambda = LambdaOf(source.conductor);
        for (const NodeRef* n = first; n != last; ++n) {
            const BoundaryElement& observer = elements[n->element];
            kernel.obsX = observer.nodeX[static_cast<std::size_t>(n->k)];
            kernel.obsY = observer.nodeY[static_cast<std::size_t>(n->k)];
            double* const exterior = exteriorRow(*n) + numbering_.ElementBase(i);
            double* const interior = interiorRow(*n) + numbering_.ElementBase(i);
            const bool sameConductor = source.conductor == observer.conductor;
            kernel.RowIntegrals(sources[i], exterior, sameConductor ? interior : nullptr);
            if (!sameConductor) std::fill(interior, interior + 2 * std::ptrdiff_t{source.ni}, 0.0);
        }
    }
    for (const NodeRef* n = first; n != last; ++n) {
        const BoundaryElement& observer = elements[n->element];
        const int j = n->k;
        double* const row1 = exteriorRow(*n);
        double* const row2 = interiorRow(*n);
        std::fill(row1 + numbering_.NodeUnknowns(), row1 + systemSize, 0.0);
        std::fill(row2 + numbering_.NodeUnknowns(), row2 + systemSize, 0.0);

        // The self pair: the single-layer coefficients with the logarithm taken out of
        // the quadrature and integrated exactly, and the free term.
        const int r1 = Row(numbering_.PotentialUnknown(n->element, j));
        const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
        kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
        kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
        kernel.obsLambda = LambdaOf(observer.conductor);
        const double correction = NodeLogCorrection(observer, j, t0);
        row1[r1] =
            -kernel.NodeIntegral(observer, j, KernelKind::LogDesingularized, t0) - correction;
        row2[r1] = kernel.NodeIntegral(observer, j, KernelKind::K0Desingularized, t0) + correction;
        const double jacobian = observer.JacobianAt(t0);
        row1[r1 - 1] += kPi / jacobian;
        row2[r1 - 1] += kPi / jacobian;
        if (near_ != nullptr) {
            near_->AddCorrections(n->element, j, numbering_.ElementBases(), row1, row2);
        }
    }
}

void InductanceSolver::Fill() {
    RunObserver silent;
    Fill(silent);
}

void InductanceSolver::Fill(RunObserver& observer) {
    // The calling thread is thread 0 of each parallel region: it alone reports.
    ProgressThrottle progress(observer, RunPhase::Fill);
    std::vector<NodeRef> nodes;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (int k = 1; k <= elements[e].ni; ++k) nodes.push_back({e, k});
    }
    const long count = static_cast<long>(nodes.size());
    std::unique_ptr<NearSingularIntegrals> near;
    if (options_.discretisation.highOrder) {
        near = std::make_unique<NearSingularIntegrals>(elements, FindElementEnds(elements),
                                                       ElementLambdas(), problem_.symm);
    }
    near_ = near.get();
    if (options_.fill == FillMethod::Plain) {
        matrix.SetZero();
        // Each observation node writes only its own two rows.
#pragma omp parallel for schedule(dynamic, 4)
        for (long n = 0; n < count; ++n) {
            FillNodeRowsPlain(nodes[static_cast<std::size_t>(n)].element,
                              nodes[static_cast<std::size_t>(n)].k);
            if (omp_get_thread_num() == 0) progress.Report(static_cast<double>(n + 1) / count);
        }
    } else {
        // The node rows are written whole; the conductor rows start at 0.
        for (std::int64_t row = numbering_.NodeUnknowns() + 1; row <= systemSize; ++row) {
            double* const values = matrix[static_cast<int>(row)].data();
            std::fill(values, values + systemSize, 0.0);
        }
        // Blocks of observation nodes; each thread writes only the rows of its blocks.
        // One parallel region with no barrier before the rows: the first thread starts on
        // them at once, building the source quadratures as it meets them, and the others
        // join when they are up (waking an idle core can take milliseconds).
        SourceQuadratures sources(elements);
        int outOfMemory = 0;
        constexpr long kBlock = 8;
        const long blocks = (count + kBlock - 1) / kBlock;
#pragma omp parallel
        {
            KernelEvaluator kernel;  // this thread's evaluation context
            kernel.symm = problem_.symm;
#pragma omp for schedule(dynamic, 1)
            for (long b = 0; b < blocks; ++b) {
                // No exception may leave the parallel region: a quadrature that cannot be
                // allocated is recorded and thrown again after it.
                try {
                    const NodeRef* const first = nodes.data() + b * kBlock;
                    FillNodeRowsShared(first, first + std::min(kBlock, count - b * kBlock), sources,
                                       kernel);
                } catch (const std::bad_alloc&) {
#pragma omp atomic write
                    outOfMemory = 1;
                }
                // Blocks are handed out in order, so the block index is the progress.
                if (omp_get_thread_num() == 0) progress.Report(static_cast<double>(b + 1) / blocks);
            }
        }
        if (outOfMemory != 0) throw std::bad_alloc();
    }
    near_ = nullptr;
    // The conductor block reads the finished node rows; each node writes its own London
    // row and its own column of its conductor's current row. jacobians[c - 1] is the
    // Jacobian at the node of potential unknown c.
    std::vector<double> jacobians(static_cast<std::size_t>(numbering_.NodeUnknowns()), 0.0);
    for (const NodeRef& n : nodes) {
        const BoundaryElement& element = elements[n.element];
        jacobians[static_cast<std::size_t>(numbering_.PotentialUnknown(n.element, n.k) - 1)] =
            element.JacobianAt(element.nodeT[static_cast<std::size_t>(n.k)]);
    }
#pragma omp parallel for schedule(static)
    for (long n = 0; n < count; ++n) {
        FillConductorEntries(nodes[static_cast<std::size_t>(n)].element,
                             nodes[static_cast<std::size_t>(n)].k, jacobians);
    }
}

bool InductanceSolver::Factorise() { return lu_.Factorise(matrix); }

void InductanceSolver::SolveFor(int driven) {
    std::fill(rhs.begin() + 1, rhs.end(), 0.0);
    if (numbering_.GroundPresent())
        rhs[static_cast<std::size_t>(numbering_.ConductorUnknown(0))] = -1.0;
    rhs[static_cast<std::size_t>(numbering_.ConductorUnknown(driven))] = 1.0;
    lu_.Solve(matrix, rhs);
}

bool InductanceSolver::Solve() {
    RunObserver silent;
    return Solve(silent);
}

bool InductanceSolver::Solve(RunObserver& observer) {
    ProgressThrottle progress(observer, RunPhase::Solve);
    const int last = problem_.lastConductor;
    const int picture = options_.pictureConductor >= 1 && options_.pictureConductor <= last
                            ? options_.pictureConductor
                            : 1;
    bool finite = true;
    // The flux function of conductor j relative to the ground's.
    auto psi = [this](int j) {
        return numbering_.GroundPresent() ? ConductorValue(j) - ConductorValue(0)
                                          : ConductorValue(j);
    };
    if (!problem_.aggressorMode) {
        for (int i = 1; i <= last; ++i) {
            SolveFor(i);
            if (i == picture) RecordCurrentDensity(i);
            progress.Report(static_cast<double>(i) / last);
            for (int j = 1; j <= last; ++j) {
                inductance[j][i] = psi(j) * kPi * kMu0OverPi;
                finite = finite && std::isfinite(inductance[j][i]);
            }
        }
        result_.inductance = inductance;
    } else {
        const int a = problem_.aggressor;
        SolveFor(a);
        RecordCurrentDensity(a);
        for (int j = 1; j <= last; ++j) {
            inductance[j][a] = psi(j);
            finite = finite && std::isfinite(inductance[j][a]);
        }
        result_.aggressorInductance.clear();
        result_.aggressorFlux.clear();
        for (int j = 1; j <= last; ++j) {
            result_.aggressorInductance.push_back(inductance[j][a]);
            result_.aggressorFlux.push_back(inductance[a][a] - inductance[j][a]);
        }
    }
    return finite;
}

void InductanceSolver::RecordCurrentDensity(int driven) {
    result_.drivenConductor = driven;
    result_.currentDensity.assign(elements.size(), {});
    result_.nodeT.assign(elements.size(), {});
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        std::vector<double>& density = result_.currentDensity[e];
        density.reserve(static_cast<std::size_t>(element.ni));
        for (int k = 1; k <= element.ni; ++k) {
            // The unknown is the normal derivative times the Jacobian at the node.
            const double t = element.nodeT[static_cast<std::size_t>(k)];
            density.push_back(rhs[static_cast<std::size_t>(numbering_.DerivativeUnknown(e, k))] /
                              element.JacobianAt(t));
        }
        result_.nodeT[e] = element.nodeT;
    }
}

void InductanceSolver::SolveElectrostatics() {
    capacitance_.reset();
    electrostaticOutcome_ = LineOutcome::None;
    if (!(problem_.eps > 0.0) || problem_.aggressorMode) return;
    std::vector<int> nodeConductors;
    for (const BoundaryElement& element : elements) {
        nodeConductors.insert(nodeConductors.end(), static_cast<std::size_t>(element.ni),
                              element.conductor);
    }
    try {
        // Reads the single-layer block in place: solved before the factorisation
        // overwrites it.
        CapacitanceSolver electrostatic = CapacitanceSolver::FromInductanceSystem(
            matrix, std::move(nodeConductors), problem_.lastConductor, numbering_.GroundPresent());
        capacitance_ = electrostatic.Capacitance(problem_.eps);
        electrostaticOutcome_ = capacitance_ ? LineOutcome::Computed : LineOutcome::SingularSystem;
    } catch (const std::bad_alloc&) {
        electrostaticOutcome_ = LineOutcome::OutOfMemory;  // said after the inductances
    }
}

void InductanceSolver::SolveLines() {
    if (!(problem_.eps > 0.0)) return;
    if (problem_.aggressorMode) {
        result_.lineOutcome = LineOutcome::AggressorMode;
        return;
    }
    result_.lineOutcome = electrostaticOutcome_;
    if (electrostaticOutcome_ != LineOutcome::Computed) return;
    result_.capacitance = std::move(*capacitance_);
    capacitance_.reset();
    result_.lineParameters = ComputeLineParameters(inductance, result_.capacitance);
}

SolveResult InductanceSolver::Run() {
    RunObserver silent;
    return Run(silent);
}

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
        if (!CheckMesh()) return result_;
        result_.timings.mesh = lap();

        observer.PhaseStarted(RunPhase::Allocate, result_);
        if (!AllocateArrays()) throw std::bad_alloc();
        observer.PhaseDone(RunPhase::Allocate, result_);
        result_.timings.allocate = lap();

        observer.PhaseStarted(RunPhase::Fill, result_);
        Fill(observer);
        observer.PhaseDone(RunPhase::Fill, result_);
        result_.timings.fill = lap();
        SolveElectrostatics();
        result_.timings.lines = lap();

        observer.PhaseStarted(RunPhase::Factorise, result_);
        const bool regular = Factorise();
        observer.PhaseDone(RunPhase::Factorise, result_);
        result_.timings.factorise = lap();
        if (!regular) {
            Fail("Error: singular linear system, the results are not valid;");
            return result_;
        }

        observer.PhaseStarted(RunPhase::Solve, result_);
        const bool finite = Solve(observer);
        observer.PhaseDone(RunPhase::Solve, result_);
        result_.timings.solve = lap();
        if (!finite) {
            result_.inductance = DenseMatrix();
            result_.aggressorInductance.clear();
            result_.aggressorFlux.clear();
            Fail("Error: singular linear system, the results are not valid;");
            return result_;
        }
        SolveLines();
        result_.timings.lines += lap();
        result_.status = SolveResult::Status::Ok;
        result_.message.clear();
    } catch (const std::bad_alloc&) {
        // Any allocation of the run (nodes, numbering, listings, the system, the
        // quadratures): nothing of it is kept.
        ReleaseArrays();
        elements = std::vector<BoundaryElement>();
        result_.inductance = DenseMatrix();
        Fail("Error memory allocation for main arrays;");
    } catch (const std::length_error&) {
        ReleaseArrays();
        elements = std::vector<BoundaryElement>();
        Fail("Error memory allocation for main arrays;");
    }
    return result_;
}

}  // namespace quorl
