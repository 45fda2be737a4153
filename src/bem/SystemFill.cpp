#include "bem/SystemFill.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "bem/KernelEvaluator.h"
#include "bem/MeshGrading.h"
#include "bem/NearSingularIntegrals.h"
#include "bem/SourceQuadrature.h"

namespace quorl {

namespace {

/// Node k of element `element`.
struct NodeRef {
    std::size_t element;
    int k;
};

/// The row (1..N) of an unknown's equation.
int Row(std::int64_t unknown) { return static_cast<int>(unknown); }

/// The rows of one fill: what they are computed from and the matrix they go into.
class SystemRows {
public:
    SystemRows(const Problem& problem, const Discretisation& mesh, DenseMatrix& matrix,
               const NearSingularIntegrals* near)
        : problem_(problem),
          elements_(mesh.elements),
          lambdas_(mesh.lambdas),
          numbering_(mesh.numbering),
          matrix_(matrix),
          near_(near) {}

    /// The rows of one observation node, node j of element d, one NodeIntegral call per
    /// coefficient.
    void NodeRowsPlain(std::size_t d, int j);
    /// The rows of the observation nodes [first, last) from the quadratures of all source
    /// elements, evaluated by `kernel`.
    void NodeRowsShared(const NodeRef* first, const NodeRef* last, SourceQuadratures& sources,
                        KernelEvaluator& kernel);
    /// The current equation entry and conductor column of node k of element e;
    /// jacobians[c - 1] is the Jacobian at the node of potential unknown c.
    void ConductorEntries(std::size_t e, int k, const std::vector<double>& jacobians);

private:
    const Problem& problem_;
    const std::vector<BoundaryElement>& elements_;
    const std::vector<double>& lambdas_;
    const SystemNumbering& numbering_;
    DenseMatrix& matrix_;
    /// The near-singular corrections in high-order mode; null otherwise.
    const NearSingularIntegrals* near_;
};

void SystemRows::NodeRowsPlain(std::size_t d, int j) {
    const BoundaryElement& observer = elements_[d];
    KernelEvaluator kernel;
    kernel.symm = problem_.symm;
    kernel.obsX = observer.nodeX[static_cast<std::size_t>(j)];
    kernel.obsY = observer.nodeY[static_cast<std::size_t>(j)];
    const double t0 = observer.nodeT[static_cast<std::size_t>(j)];
    const int r1 = Row(numbering_.PotentialUnknown(d, j));
    const int r2 = r1 + 1;
    auto row1 = matrix_[r1];
    auto row2 = matrix_[r2];
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const BoundaryElement& source = elements_[i];
        kernel.sourceLambda = lambdas_[i];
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

void SystemRows::ConductorEntries(std::size_t e, int k, const std::vector<double>& jacobians) {
    const BoundaryElement& element = elements_[e];
    const int c = element.conductor;
    const int p = Row(numbering_.ConductorUnknown(c));
    const int w = Row(numbering_.DerivativeUnknown(e, k));
    const KernelEvaluator kernel;
    matrix_[p][w] = kernel.NodeIntegral(element, k, KernelKind::Unit, 0.0);
    // The conductor unknown is the constant the London equation subtracts from the
    // potential: minus the row's potential coefficients of a constant potential.
    const double* const row = matrix_[w].data();  // column c at row[c - 1]
    double sum = 0.0;
    for (const std::int32_t m : problem_.conductors[static_cast<std::size_t>(c)].elementIndices) {
        const auto member = static_cast<std::size_t>(m);
        const std::int64_t first = numbering_.ElementBase(member);  // column base + 1, 0-based
        const std::int64_t last = first + 2 * std::int64_t{elements_[member].ni};
        for (std::int64_t column = first; column < last; column += 2) {
            sum = sum - jacobians[static_cast<std::size_t>(column)] * row[column];
        }
    }
    matrix_[w][p] = sum;
}

void SystemRows::NodeRowsShared(const NodeRef* first, const NodeRef* last,
                                SourceQuadratures& sources, KernelEvaluator& kernel) {
    // Row r of the block: node (d, j), rows r1 and r1 + 1; column c at row[c - 1].
    auto exteriorRow = [this](const NodeRef& n) {
        return matrix_[Row(numbering_.PotentialUnknown(n.element, n.k))].data();
    };
    auto interiorRow = [this](const NodeRef& n) {
        return matrix_[Row(numbering_.DerivativeUnknown(n.element, n.k))].data();
    };
    // Source element by source element, so that its quadrature stays in the cache while
    // the block's rows use it.
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const BoundaryElement& source = elements_[i];
        kernel.sourceLambda = lambdas_[i];
        for (const NodeRef* n = first; n != last; ++n) {
            const BoundaryElement& observer = elements_[n->element];
            kernel.obsX = observer.nodeX[static_cast<std::size_t>(n->k)];
            kernel.obsY = observer.nodeY[static_cast<std::size_t>(n->k)];
            double* const exterior = exteriorRow(*n) + numbering_.ElementBase(i);
            double* const interior = interiorRow(*n) + numbering_.ElementBase(i);
            const bool sameConductor = source.conductor == observer.conductor;
            kernel.RowIntegrals(sources[i], exterior, sameConductor ? interior : nullptr);
            if (!sameConductor) std::fill(interior, interior + 2 * std::ptrdiff_t{source.ni}, 0.0);
        }
    }
    const std::int64_t systemSize = numbering_.SystemSize();
    for (const NodeRef* n = first; n != last; ++n) {
        const BoundaryElement& observer = elements_[n->element];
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
        kernel.sourceLambda = lambdas_[n->element];  // the source is the observer's element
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

}  // namespace

bool FillSystem(const Problem& problem, const Discretisation& mesh, FillMethod method,
                bool highOrder, DenseMatrix& matrix, const FillProgress& progress,
                const FillStop& stop) {
    const std::vector<BoundaryElement>& elements = mesh.elements;
    const SystemNumbering& numbering = mesh.numbering;
    const std::int64_t systemSize = numbering.SystemSize();
    const bool parallel = systemSize >= kParallelFillSize;
    // The calling thread is thread 0 of each parallel region: it alone reports, and asks
    // whether to stop; the others then skip their remaining rows.
    std::atomic<bool> stopped{false};
    auto report = [&progress, &stop, &stopped](double fraction) {
        if (omp_get_thread_num() != 0) return;
        if (progress) progress(fraction);
        if (stop && stop()) stopped.store(true, std::memory_order_relaxed);
    };
    std::vector<NodeRef> nodes;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (int k = 1; k <= elements[e].ni; ++k) nodes.push_back({e, k});
    }
    const long count = static_cast<long>(nodes.size());
    std::unique_ptr<NearSingularIntegrals> near;
    if (highOrder) {
        near = std::make_unique<NearSingularIntegrals>(elements, FindElementEnds(elements),
                                                       mesh.lambdas, problem.symm);
    }
    SystemRows rows(problem, mesh, matrix, near.get());
    if (method == FillMethod::Plain) {
        matrix.SetZero();
        // Each observation node writes only its own two rows.
#pragma omp parallel for schedule(dynamic, 4) if (parallel)
        for (long n = 0; n < count; ++n) {
            if (stopped.load(std::memory_order_relaxed)) continue;
            rows.NodeRowsPlain(nodes[static_cast<std::size_t>(n)].element,
                               nodes[static_cast<std::size_t>(n)].k);
            report(static_cast<double>(n + 1) / count);
        }
    } else {
        // The node rows are written whole; the conductor rows start at 0.
        for (std::int64_t row = numbering.NodeUnknowns() + 1; row <= systemSize; ++row) {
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
#pragma omp parallel if (parallel)
        {
            KernelEvaluator kernel;  // this thread's evaluation context
            kernel.symm = problem.symm;
#pragma omp for schedule(dynamic, 1)
            for (long b = 0; b < blocks; ++b) {
                if (stopped.load(std::memory_order_relaxed)) continue;
                // No exception may leave the parallel region: a quadrature that cannot be
                // allocated is recorded and thrown again after it.
                try {
                    const NodeRef* const first = nodes.data() + b * kBlock;
                    rows.NodeRowsShared(first, first + std::min(kBlock, count - b * kBlock),
                                        sources, kernel);
                } catch (const std::bad_alloc&) {
#pragma omp atomic write
                    outOfMemory = 1;
                }
                // Blocks are handed out in order, so the block index is the progress.
                report(static_cast<double>(b + 1) / blocks);
            }
        }
        if (outOfMemory != 0) throw std::bad_alloc();
    }
    if (stopped.load()) return false;
    // The conductor block reads the finished node rows; each node writes its own London
    // row and its own column of its conductor's current row. jacobians[c - 1] is the
    // Jacobian at the node of potential unknown c.
    std::vector<double> jacobians(static_cast<std::size_t>(numbering.NodeUnknowns()), 0.0);
    for (const NodeRef& n : nodes) {
        const BoundaryElement& element = elements[n.element];
        jacobians[static_cast<std::size_t>(numbering.PotentialUnknown(n.element, n.k) - 1)] =
            element.JacobianAt(element.nodeT[static_cast<std::size_t>(n.k)]);
    }
#pragma omp parallel for schedule(static) if (parallel)
    for (long n = 0; n < count; ++n) {
        rows.ConductorEntries(nodes[static_cast<std::size_t>(n)].element,
                              nodes[static_cast<std::size_t>(n)].k, jacobians);
    }
    return true;
}

}  // namespace quorl
