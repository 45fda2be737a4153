#include "solver/InductanceSolver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "app/MessageChannel.h"
#include "solver/KernelEvaluator.h"
#include "solver/LapackLu.h"
#include "solver/LuDecomposition.h"
#include "solver/ResultReport.h"

namespace quorl {

namespace {

constexpr int kMinIntervals = 3;
constexpr int kMaxIntervals = 500;
/// The vacuum permeability in pH/um over pi: 4 pi 1e-7 H/m = 0.4 pi pH/um.
constexpr double kMu0OverPi = 0.4;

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

bool InductanceSolver::CheckConductors() const {
    if (symm != 0 && !conductors.empty() && !conductors[0].elementIndices.empty()) {
        ReportMirrorWithGroundElements();
        return false;
    }
    for (int c = 1; c <= lastConductor; ++c) {
        if (conductors[static_cast<std::size_t>(c)].elementIndices.empty()) {
            ReportConductorWithoutElements(c);
            return false;
        }
    }
    if (aggressorMode && (aggressor < 1 || aggressor > lastConductor)) {
        ReportAggressorOutOfRange(aggressor, lastConductor);
        return false;
    }
    return true;
}

bool InductanceSolver::CheckMesh() const {
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        const double lambda = conductors[static_cast<std::size_t>(element.conductor)].lambda;
        if (!std::isfinite(element.hMax) || !std::isfinite(element.hMax / lambda)) {
            ReportElementOutOfRange(static_cast<int>(e));
            return false;
        }
    }
    return true;
}

void InductanceSolver::Mesh() {
    OutputMessage("Meshing ...");
    for (BoundaryElement& element : elements) {
        element.ni = IntervalCount(element.length, meshStep, element.ni);
        element.nodeT.resize(static_cast<std::size_t>(element.ni) + 1, 0.0);
        element.nodeX.resize(static_cast<std::size_t>(element.ni) + 1, 0.0);
        element.nodeY.resize(static_cast<std::size_t>(element.ni) + 1, 0.0);
    }
    for (BoundaryElement& element : elements) PlaceNodes(element);
    OutputMessage("Done;\n");

    elementBase_.assign(elements.size(), 0);
    std::int64_t unknowns = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        elementBase_[e] = unknowns;
        unknowns += 2 * static_cast<std::int64_t>(elements[e].ni);
    }
    nodeUnknowns_ = unknowns;
    groundPresent_ = symm == 0 && !conductors.empty() && !conductors[0].elementIndices.empty();
    systemSize = nodeUnknowns_ + lastConductor + (groundPresent_ ? 1 : 0);

    ReportSystemSize(systemSize);
    ReportConductorListing(*this);
    ReportElementListing(*this);
}

bool InductanceSolver::AllocateArrays() {
    try {
        if (systemSize > std::numeric_limits<int>::max() - 1) throw std::bad_alloc();
        const int n = static_cast<int>(systemSize);
        matrix = AllocMatrix(1, n, 1, n);
        rhs.assign(static_cast<std::size_t>(n) + 1, 0.0);
        pivots.assign(static_cast<std::size_t>(n) + 1, 0);
        inductance = AllocMatrix(1, lastConductor, 1, lastConductor);
        conductorIndex.assign(static_cast<std::size_t>(lastConductor) + 1, 0);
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
    pivots = std::vector<int>();
    inductance = DenseMatrix();
    conductorIndex = std::vector<int>();
    systemSize = 0;
    lastConductor = 0;
}

void InductanceSolver::FillNodeRowsPlain(std::size_t d, int j) {
    const BoundaryElement& observer = elements[d];
    KernelEvaluator kernel;
    kernel.symm = symm;
    kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
    kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
    const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
    const int r1 = static_cast<int>(elementBase_[d]) + 2 * j - 1;
    const int r2 = r1 + 1;
    auto row1 = matrix[r1];
    auto row2 = matrix[r2];
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const BoundaryElement& source = elements[i];
        kernel.obsLambda = conductors[static_cast<std::size_t>(source.conductor)].lambda;
        const bool sameConductor = source.conductor == observer.conductor;
        for (int k = 1; k <= source.ni; ++k) {
            const int c1 = static_cast<int>(elementBase_[i]) + 2 * k - 1;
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
}

void InductanceSolver::FillConductorEntries(std::size_t e, int k,
                                            const std::vector<double>& jacobians) {
    const BoundaryElement& element = elements[e];
    const int c = element.conductor;
    const int p = static_cast<int>(nodeUnknowns_) + (groundPresent_ ? 1 : 0) + c;
    const int w = static_cast<int>(elementBase_[e]) + 2 * k;
    const KernelEvaluator kernel;
    matrix[p][w] = kernel.NodeIntegral(element, k, KernelKind::Unit, 0.0);
    // The conductor unknown is the constant the London equation subtracts from the
    // potential: minus the row's potential coefficients of a constant potential.
    const double* const row = matrix[w].data();  // column c at row[c - 1]
    double sum = 0.0;
    for (const std::int32_t m : conductors[static_cast<std::size_t>(c)].elementIndices) {
        const auto member = static_cast<std::size_t>(m);
        const std::int64_t first = elementBase_[member];  // column base + 1, 0-based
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
        return matrix[static_cast<int>(elementBase_[n.element]) + 2 * n.k - 1].data();
    };
    auto interiorRow = [this](const NodeRef& n) {
        return matrix[static_cast<int>(elementBase_[n.element]) + 2 * n.k].data();
    };
    // Source element by source element, so that its quadrature stays in the cache while
    // the block's rows use it.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const BoundaryElement& source = elements[i];
        kernel.obsLambda = conductors[static_cast<std::size_t>(source.conductor)].lambda;
        for (const NodeRef* n = first; n != last; ++n) {
            const BoundaryElement& observer = elements[n->element];
            kernel.obsX = observer.nodeX[static_cast<std::size_t>(n->k)];
            kernel.obsY = observer.nodeY[static_cast<std::size_t>(n->k)];
            double* const exterior = exteriorRow(*n) + elementBase_[i];
            double* const interior = interiorRow(*n) + elementBase_[i];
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
        std::fill(row1 + nodeUnknowns_, row1 + systemSize, 0.0);
        std::fill(row2 + nodeUnknowns_, row2 + systemSize, 0.0);

        // The self pair: the single-layer coefficients with the logarithm taken out of
        // the quadrature and integrated exactly, and the free term.
        const int r1 = static_cast<int>(elementBase_[n->element]) + 2 * j - 1;
        const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
        kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
        kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
        kernel.obsLambda = conductors[static_cast<std::size_t>(observer.conductor)].lambda;
        const double correction = NodeLogCorrection(observer, j, t0);
        row1[r1] =
            -kernel.NodeIntegral(observer, j, KernelKind::LogDesingularized, t0) - correction;
        row2[r1] = kernel.NodeIntegral(observer, j, KernelKind::K0Desingularized, t0) + correction;
        const double jacobian = observer.JacobianAt(t0);
        row1[r1 - 1] += kPi / jacobian;
        row2[r1 - 1] += kPi / jacobian;
    }
}

void InductanceSolver::Fill() {
    std::vector<NodeRef> nodes;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (int k = 1; k <= elements[e].ni; ++k) nodes.push_back({e, k});
    }
    const long count = static_cast<long>(nodes.size());
    if (fillMethod_ == FillMethod::Plain) {
        matrix.SetZero();
        // Each observation node writes only its own two rows.
#pragma omp parallel for schedule(dynamic, 4)
        for (long n = 0; n < count; ++n) {
            FillNodeRowsPlain(nodes[static_cast<std::size_t>(n)].element,
                              nodes[static_cast<std::size_t>(n)].k);
        }
    } else {
        // The node rows are written whole; the conductor rows start at 0.
        for (std::int64_t row = nodeUnknowns_ + 1; row <= systemSize; ++row) {
            double* const values = matrix[static_cast<int>(row)].data();
            std::fill(values, values + systemSize, 0.0);
        }
        // Blocks of observation nodes; each thread writes only the rows of its blocks.
        // One parallel region with no barrier before the rows: the first thread starts on
        // them at once, building the source quadratures as it meets them, and the others
        // join when they are up (waking an idle core can take milliseconds).
        SourceQuadratures sources(elements);
        constexpr long kBlock = 8;
        const long blocks = (count + kBlock - 1) / kBlock;
#pragma omp parallel
        {
            KernelEvaluator kernel;  // this thread's evaluation context
            kernel.symm = symm;
#pragma omp for schedule(dynamic, 1)
            for (long b = 0; b < blocks; ++b) {
                const NodeRef* const first = nodes.data() + b * kBlock;
                FillNodeRowsShared(first, first + std::min(kBlock, count - b * kBlock), sources,
                                   kernel);
            }
        }
    }
    // The conductor block reads the finished node rows; each node writes its own London
    // row and its own column of its conductor's current row. jacobians[c - 1] is the
    // Jacobian at the node of potential unknown c.
    std::vector<double> jacobians(static_cast<std::size_t>(nodeUnknowns_), 0.0);
    for (const NodeRef& n : nodes) {
        const BoundaryElement& element = elements[n.element];
        jacobians[static_cast<std::size_t>(elementBase_[n.element] + 2 * std::int64_t{n.k} - 2)] =
            element.JacobianAt(element.nodeT[static_cast<std::size_t>(n.k)]);
    }
#pragma omp parallel for schedule(static)
    for (long n = 0; n < count; ++n) {
        FillConductorEntries(nodes[static_cast<std::size_t>(n)].element,
                             nodes[static_cast<std::size_t>(n)].k, jacobians);
    }
}

void InductanceSolver::SetConductorReferences() {
    for (int c = 0; c <= lastConductor; ++c) {
        if (groundPresent_) {
            conductorIndex[static_cast<std::size_t>(c)] = static_cast<int>(nodeUnknowns_) + 1 + c;
        } else {
            conductorIndex[static_cast<std::size_t>(c)] =
                c == 0 ? 0 : static_cast<int>(nodeUnknowns_) + c;
        }
    }
}

bool InductanceSolver::Factorise() {
    if (factorisation_ == Factorisation::Lapack) return LapackFactorise(matrix, pivots);
    Decompose(matrix, pivots, static_cast<int>(systemSize));
    return true;
}

void InductanceSolver::SolveFor(int driven) {
    const int n = static_cast<int>(systemSize);
    std::fill(rhs.begin() + 1, rhs.end(), 0.0);
    if (groundPresent_) conductorRhs(0) = -1.0;
    conductorRhs(driven) = 1.0;
    if (factorisation_ == Factorisation::Lapack) {
        LapackSolve(matrix, pivots, rhs.data() + 1);
    } else {
        SolveSystem(matrix, rhs, pivots, n);
    }
}

bool InductanceSolver::Solve() {
    bool finite = true;
    auto psi = [this](int j) {
        return groundPresent_ ? conductorValue(j) - conductorValue(0) : conductorValue(j);
    };
    if (!aggressorMode) {
        OutputMessage("Solving for inductances ....");
        for (int i = 1; i <= lastConductor; ++i) {
            SolveFor(i);
            for (int j = 1; j <= lastConductor; ++j) {
                inductance[j][i] = psi(j) * kPi * kMu0OverPi;
                finite = finite && std::isfinite(inductance[j][i]);
            }
        }
        OutputMessage("Done;\n");
        if (!finite) {
            ReportSingularSystem();
            return false;
        }
        ReportInductanceMatrix(inductance, lastConductor);
        return true;
    }
    const int a = aggressor;
    OutputMessage("Solving for agressor  " + LongToString(a) +
                  " non-dimensional inductances .... ");
    SolveFor(a);
    for (int j = 1; j <= lastConductor; ++j) {
        inductance[j][a] = psi(j);
        finite = finite && std::isfinite(inductance[j][a]);
    }
    OutputMessage("Done;\n");
    if (!finite) {
        ReportSingularSystem();
        return false;
    }
    ReportAggressorTable(inductance, lastConductor, a);
    return true;
}

bool InductanceSolver::Run() {
    phaseTimes_ = PhaseTimes();
    if (!CheckConductors()) return false;
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // Seconds since the previous call (or since start).
    auto lap = [&start]() {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - start).count();
        start = now;
        return seconds;
    };
    Mesh();
    if (!CheckMesh()) return false;
    phaseTimes_.mesh = lap();
    OutputMessage("Memory allocation ....");
    if (!AllocateArrays()) {
        ReportAllocationError();
        return false;
    }
    OutputMessage("Done;\n");
    phaseTimes_.allocate = lap();
    OutputMessage("Filling main matrix .....");
    Fill();
    OutputMessage("Done;\n");
    SetConductorReferences();
    phaseTimes_.fill = lap();
    OutputMessage("LU decomposition .....");
    const bool regular = Factorise();
    OutputMessage("Done;\n");
    phaseTimes_.factorise = lap();
    if (!regular) {
        ReportSingularSystem();
        return false;
    }
    const bool solved = Solve();
    phaseTimes_.solve = lap();
    return solved;
}

}  // namespace quorl
