#include "solver/CapacitanceSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "numerics/LapackLu.h"
#include "numerics/PageArray.h"

namespace quorl {

namespace {

/// Refinement steps before the double-precision fallback, as LAPACK's dsgesv allows.
constexpr int kMaxRefinements = 30;
/// Columns of the bordered system one thread multiplies at a time.
constexpr int kColumnChunk = 512;

/// Checks that the weights and conductors describe the same nodes, of known conductors.
void CheckParts(std::size_t weights, const std::vector<int>& conductors, int lastConductor,
                bool groundPresent) {
    if (weights != conductors.size()) {
        throw std::invalid_argument("CapacitanceSolver: sizes of the parts differ");
    }
    for (const int c : conductors) {
        if (c < (groundPresent ? 0 : 1) || c > lastConductor) {
            throw std::invalid_argument("CapacitanceSolver: node of an unknown conductor");
        }
    }
}

/// The largest magnitude of n values.
double LargestMagnitude(const double* values, int n) {
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(values[i]));
    return largest;
}

}  // namespace

CapacitanceSolver::CapacitanceSolver(DenseMatrix singleLayer, std::vector<double> chargeWeights,
                                     std::vector<int> nodeConductors, int lastConductor,
                                     bool groundPresent)
    : owned_(std::move(singleLayer)),
      chargeWeights_(std::move(chargeWeights)),
      nodeConductors_(std::move(nodeConductors)),
      lastConductor_(lastConductor),
      groundPresent_(groundPresent) {
    const int n = nodeCount();
    if (owned_.rows() != n || owned_.columns() != n) {
        throw std::invalid_argument("CapacitanceSolver: single-layer block is not n x n");
    }
    CheckParts(chargeWeights_.size(), nodeConductors_, lastConductor, groundPresent);
    // The block lives on the heap: moving the solver keeps it where the view points.
    view_ = BlockView{owned_.data(), static_cast<std::size_t>(n), 1, 1.0};
}

CapacitanceSolver::CapacitanceSolver(BlockView view, std::vector<double> chargeWeights,
                                     std::vector<int> nodeConductors, int lastConductor,
                                     bool groundPresent)
    : view_(view),
      chargeWeights_(std::move(chargeWeights)),
      nodeConductors_(std::move(nodeConductors)),
      lastConductor_(lastConductor),
      groundPresent_(groundPresent) {}

CapacitanceSolver CapacitanceSolver::FromInductanceSystem(const DenseMatrix& system,
                                                          std::vector<int> nodeConductors,
                                                          int lastConductor, bool groundPresent) {
    const int n = static_cast<int>(nodeConductors.size());
    const int g = groundPresent ? 1 : 0;
    if (system.rows() != 2 * n + g + lastConductor || system.columns() != system.rows()) {
        throw std::invalid_argument("CapacitanceSolver: not the inductance system of these nodes");
    }
    CheckParts(nodeConductors.size(), nodeConductors, lastConductor, groundPresent);
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
        const int conductor = nodeConductors[static_cast<std::size_t>(j - 1)];
        weights[static_cast<std::size_t>(j - 1)] = system[2 * n + g + conductor][2 * j];
    }
    // Entry (j, k) of the block is minus the system's entry (2j - 1, 2k).
    BlockView view;
    if (n > 0) {
        view = BlockView{&system[1][2], 2 * static_cast<std::size_t>(system.columns()), 2, -1.0};
    }
    return CapacitanceSolver(view, std::move(weights), std::move(nodeConductors), lastConductor,
                             groundPresent);
}

template <typename T>
void CapacitanceSolver::BorderedRow(int j, T* row) const {
    const int n = nodeCount();
    if (j <= n) {
        const double* const entries =
            view_.first + static_cast<std::size_t>(j - 1) * view_.rowStride;
        for (int k = 0; k < n; ++k) {
            row[k] = static_cast<T>(view_.sign *
                                    entries[static_cast<std::size_t>(k) * view_.columnStride]);
        }
        // Every node's potential is measured from the ground's, the common unknown in
        // column n + 1.
        if (groundPresent_) row[n] = T(-1);
        return;
    }
    // The ground's row: the charges sum to 0.
    for (int k = 0; k < n; ++k)
        row[k] = static_cast<T>(chargeWeights_[static_cast<std::size_t>(k)]);
    row[n] = T(0);
}

void CapacitanceSolver::MultiplyTransposed(const double* x, double* y, int count) const {
    const int n = nodeCount();
    const int size = SystemSize();
    const auto stride = static_cast<std::size_t>(size);
    std::fill(y, y + stride * static_cast<std::size_t>(count), 0.0);
    // (t(B) x)_k sums column k of B against x: the threads take the columns in chunks and
    // walk the rows, so that each reads its part of a row in order.
    const int chunks = (size + kColumnChunk - 1) / kColumnChunk;
#pragma omp parallel for schedule(static) if (chunks > 1)
    for (int chunk = 0; chunk < chunks; ++chunk) {
        const int first = chunk * kColumnChunk;
        const int end = std::min(size, first + kColumnChunk);
        const int nodesEnd = std::min(end, n);
        for (int j = 1; j <= size; ++j) {
            const double* const entries =
                j <= n ? view_.first + static_cast<std::size_t>(j - 1) * view_.rowStride : nullptr;
            for (int c = 0; c < count; ++c) {
                const double xj = x[static_cast<std::size_t>(c) * stride + (j - 1)];
                if (xj == 0.0) continue;
                double* const yc = y + static_cast<std::size_t>(c) * stride;
                if (entries != nullptr) {
                    const double scaled = view_.sign * xj;
                    for (int k = first; k < nodesEnd; ++k) {
                        yc[k] += entries[static_cast<std::size_t>(k) * view_.columnStride] * scaled;
                    }
                    if (groundPresent_ && end == size) yc[n] -= xj;
                } else {
                    for (int k = first; k < nodesEnd; ++k) {
                        yc[k] += chargeWeights_[static_cast<std::size_t>(k)] * xj;
                    }
                }
            }
        }
    }
}

bool CapacitanceSolver::SolveTransposedInDouble(double* rhs, int count) const {
    const int size = SystemSize();
    DenseMatrix block(1, size, 1, size);
    for (int j = 1; j <= size; ++j) BorderedRow(j, block[j].data());
    return LapackSolveTransposed(block, rhs, count);
}

bool CapacitanceSolver::SolveTransposed(double* rhs, int count) const {
    const int size = SystemSize();
    if (size == 0 || count <= 0) return true;
    const auto n = static_cast<std::size_t>(size);
    // The single-precision copy, n x n floats, is as large as n x n/2 doubles.
    if (!DenseMatrix::CanHold(n, (n + 1) / 2)) throw std::bad_alloc();
    PageArray<float> single(n * n);
    // The refinement's criterion takes the scale of the matrix solved, t(B), as dsgesv
    // does: its largest row sum, B's largest column sum.
    std::vector<double> columnSums(n, 0.0);
    double* const sums = columnSums.data();
#pragma omp parallel for schedule(static) reduction(+ : sums[:size]) if (size > 256)
    for (int j = 1; j <= size; ++j) {
        float* const row = single.data() + static_cast<std::size_t>(j - 1) * n;
        BorderedRow(j, row);
        for (int k = 0; k < size; ++k) sums[k] += std::fabs(static_cast<double>(row[k]));
    }
    const double norm = *std::max_element(columnSums.begin(), columnSums.end());
    std::vector<int> pivots;
    const FactoriseOutcome factorised = LapackFactoriseSingle(single.data(), size, pivots, stop_);
    if (factorised == FactoriseOutcome::Stopped) return false;
    if (factorised == FactoriseOutcome::Singular) return SolveTransposedInDouble(rhs, count);
    // Iterative refinement as LAPACK's dsgesv: solve for the residual in single precision,
    // add, and stop when every residual is within the double-precision rounding of the
    // product (largest residual <= largest solution value * norm * eps * sqrt(n)).
    const std::size_t values = n * static_cast<std::size_t>(count);
    const double threshold =
        norm * 0.5 * std::numeric_limits<double>::epsilon() * std::sqrt(static_cast<double>(size));
    std::vector<double> x(values, 0.0), product(values);
    std::vector<double> residual(rhs, rhs + values);
    std::vector<float> step(values);
    for (int refinement = 0; refinement <= kMaxRefinements; ++refinement) {
        std::transform(residual.begin(), residual.end(), step.begin(),
                       [](double r) { return static_cast<float>(r); });
        LapackSolveSingle(single.data(), size, pivots, step.data(), count);
        for (std::size_t i = 0; i < values; ++i) x[i] += static_cast<double>(step[i]);
        MultiplyTransposed(x.data(), product.data(), count);
        for (std::size_t i = 0; i < values; ++i) residual[i] = rhs[i] - product[i];
        bool converged = true;
        for (int c = 0; c < count && converged; ++c) {
            const std::size_t at = static_cast<std::size_t>(c) * n;
            converged = LargestMagnitude(residual.data() + at, size) <=
                        LargestMagnitude(x.data() + at, size) * threshold;
        }
        if (converged) {
            std::copy(x.begin(), x.end(), rhs);
            return true;
        }
    }
    return SolveTransposedInDouble(rhs, count);
}

void CapacitanceSolver::SolveOnce() {
    solved_ = true;
    const int n = nodeCount();
    const int size = SystemSize();
    const int count = lastConductor_;
    DenseMatrix capacitance = AllocMatrix(1, count, 1, count);
    if (count == 0) {
        vacuum_ = std::move(capacitance);
        return;
    }
    // With B the (bordered) system and e_j the unit potential on conductor j's nodes, the
    // charge on conductor i is w_i . B^-1 e_j, w_i the charge weights of i's nodes (0
    // elsewhere and in the ground's row). It is also e_j . B^-T w_i: one solve with the
    // transpose per conductor i gives row i.
    std::vector<double> z(static_cast<std::size_t>(size) * static_cast<std::size_t>(count), 0.0);
    for (int i = 1; i <= count; ++i) {
        double* const b = z.data() + static_cast<std::size_t>(i - 1) * size;
        for (int k = 0; k < n; ++k) {
            if (nodeConductors_[static_cast<std::size_t>(k)] == i) {
                b[k] = chargeWeights_[static_cast<std::size_t>(k)];
            }
        }
    }
    if (!SolveTransposed(z.data(), count)) return;
    // A unit right-hand side is a potential of 1 / (2 pi eps0).
    const double scale = 2.0 * std::numbers::pi * kVacuumPermittivity;
    for (int i = 1; i <= count; ++i) {
        const double* const zi = z.data() + static_cast<std::size_t>(i - 1) * size;
        for (int j = 1; j <= count; ++j) capacitance[i][j] = 0.0;
        for (int k = 0; k < n; ++k) {
            const int j = nodeConductors_[static_cast<std::size_t>(k)];
            if (j >= 1) capacitance[i][j] += scale * zi[k];
        }
        for (int j = 1; j <= count; ++j) {
            if (!std::isfinite(capacitance[i][j])) return;
        }
    }
    vacuum_ = std::move(capacitance);
}

std::optional<DenseMatrix> CapacitanceSolver::Capacitance(double eps) {
    if (!solved_) SolveOnce();
    if (!vacuum_) return std::nullopt;
    DenseMatrix result = *vacuum_;
    for (int i = 1; i <= lastConductor_; ++i) {
        for (int j = 1; j <= lastConductor_; ++j) result[i][j] *= eps;
    }
    return result;
}

}  // namespace quorl
