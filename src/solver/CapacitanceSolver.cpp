#include "solver/CapacitanceSolver.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "solver/LapackLu.h"

namespace quorl {

namespace {

/// Checks that the parts describe one system of n nodes.
void CheckSizes(int rows, std::size_t weights, const std::vector<int>& conductors, int n,
                int lastConductor, bool groundPresent) {
    if (weights != static_cast<std::size_t>(n) ||
        conductors.size() != static_cast<std::size_t>(n) || rows != n + (groundPresent ? 1 : 0)) {
        throw std::invalid_argument("CapacitanceSolver: sizes of the parts differ");
    }
    for (const int c : conductors) {
        if (c < (groundPresent ? 0 : 1) || c > lastConductor) {
            throw std::invalid_argument("CapacitanceSolver: node of an unknown conductor");
        }
    }
}

}  // namespace

CapacitanceSolver::CapacitanceSolver(DenseMatrix singleLayer, std::vector<double> chargeWeights,
                                     std::vector<int> nodeConductors, int lastConductor,
                                     bool groundPresent)
    : lastConductor_(lastConductor), groundPresent_(groundPresent) {
    const int n = static_cast<int>(nodeConductors.size());
    if (singleLayer.rows() != n || singleLayer.columns() != n) {
        throw std::invalid_argument("CapacitanceSolver: single-layer block is not n x n");
    }
    if (groundPresent) {
        DenseMatrix bordered(1, n + 1, 1, n + 1);
        for (int j = 1; j <= n; ++j) {
            for (int k = 1; k <= n; ++k) bordered[j][k] = singleLayer[j][k];
        }
        singleLayer = std::move(bordered);
    }
    CheckSizes(singleLayer.rows(), chargeWeights.size(), nodeConductors, n, lastConductor,
               groundPresent);
    system_ = std::move(singleLayer);
    chargeWeights_ = std::move(chargeWeights);
    nodeConductors_ = std::move(nodeConductors);
    Border();
}

CapacitanceSolver::CapacitanceSolver(Bordered, DenseMatrix system,
                                     std::vector<double> chargeWeights,
                                     std::vector<int> nodeConductors, int lastConductor,
                                     bool groundPresent)
    : system_(std::move(system)),
      chargeWeights_(std::move(chargeWeights)),
      nodeConductors_(std::move(nodeConductors)),
      lastConductor_(lastConductor),
      groundPresent_(groundPresent) {
    CheckSizes(system_.rows(), chargeWeights_.size(), nodeConductors_, nodeCount(), lastConductor,
               groundPresent);
    Border();
}

CapacitanceSolver CapacitanceSolver::FromInductanceSystem(const DenseMatrix& system,
                                                          std::vector<int> nodeConductors,
                                                          int lastConductor, bool groundPresent) {
    const int n = static_cast<int>(nodeConductors.size());
    const int g = groundPresent ? 1 : 0;
    if (system.rows() != 2 * n + g + lastConductor || system.columns() != system.rows()) {
        throw std::invalid_argument("CapacitanceSolver: not the inductance system of these nodes");
    }
    DenseMatrix singleLayer(1, n + g, 1, n + g);
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
        const auto exterior = system[2 * j - 1];
        const auto row = singleLayer[j];
        for (int k = 1; k <= n; ++k) row[k] = -exterior[2 * k];
        const int conductor = nodeConductors[static_cast<std::size_t>(j - 1)];
        weights[static_cast<std::size_t>(j - 1)] = system[2 * n + g + conductor][2 * j];
    }
    return CapacitanceSolver(Bordered{}, std::move(singleLayer), std::move(weights),
                             std::move(nodeConductors), lastConductor, groundPresent);
}

void CapacitanceSolver::Border() {
    if (!groundPresent_) return;
    const int n = nodeCount();
    // Every node's potential is measured from the ground's, the common unknown in column
    // n + 1; the last row states that the charges sum to 0.
    for (int j = 1; j <= n; ++j) system_[j][n + 1] = -1.0;
    for (int k = 1; k <= n; ++k)
        system_[n + 1][k] = chargeWeights_[static_cast<std::size_t>(k - 1)];
    system_[n + 1][n + 1] = 0.0;
}

void CapacitanceSolver::SolveOnce() {
    solved_ = true;
    const int n = nodeCount();
    const int size = system_.rows();
    const int count = lastConductor_;
    DenseMatrix capacitance = AllocMatrix(1, count, 1, count);
    if (count == 0) {
        vacuum_ = std::move(capacitance);
        return;
    }
    // With B the (bordered) system and e_j the unit potential on conductor j's nodes, the
    // charge on conductor i is w_i . B^-1 e_j, w_i the charge weights of i's nodes (0
    // elsewhere and in the ground's row). It is also e_j . B^-T w_i: one solve with the
    // transpose per conductor i gives row i. LAPACK reads the row-major block as B^T.
    std::vector<double> z(static_cast<std::size_t>(size) * static_cast<std::size_t>(count), 0.0);
    for (int i = 1; i <= count; ++i) {
        double* const b = z.data() + static_cast<std::size_t>(i - 1) * size;
        for (int k = 0; k < n; ++k) {
            if (nodeConductors_[static_cast<std::size_t>(k)] == i) {
                b[k] = chargeWeights_[static_cast<std::size_t>(k)];
            }
        }
    }
    if (!LapackSolveTransposedMixed(system_, z.data(), count)) return;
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
