#include "numerics/GroupElimination.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace quorl {

namespace {

/// Kept rows gathered for one product with a group's solution.
constexpr int kRowBlock = 128;

}  // namespace

double GroupElimination::Operations(int n, const std::vector<EliminationGroup>& groups) {
    double grouped = 0.0;
    for (const EliminationGroup& group : groups)
        grouped += static_cast<double>(group.unknowns.size());
    const double m = n - grouped;
    double operations = 2.0 / 3.0 * m * m * m;
    for (const EliminationGroup& group : groups) {
        const auto p = static_cast<double>(group.unknowns.size());
        const auto r = static_cast<double>(group.coupled.size());
        operations += 2.0 / 3.0 * p * p * p + 2.0 * p * p * r + 2.0 * m * p * r;
    }
    return operations;
}

double GroupElimination::WorkBytes(const std::vector<EliminationGroup>& groups) {
    double solutions = 0.0, largest = 0.0, widest = 0.0;
    for (const EliminationGroup& group : groups) {
        const auto p = static_cast<double>(group.unknowns.size());
        const auto r = static_cast<double>(group.coupled.size());
        solutions += p * r;
        largest = std::max(largest, p);
        widest = std::max(widest, r);
    }
    return sizeof(double) * (solutions + largest * largest + kRowBlock * (largest + widest));
}

bool GroupElimination::Separates(const DenseMatrix& matrix,
                                 const std::vector<EliminationGroup>& groups) {
    const int n = matrix.rows();
    if (matrix.columns() != n || matrix.firstRow() != 1 || matrix.firstColumn() != 1) return false;
    const auto valid = [n](int unknown) { return unknown >= 1 && unknown <= n; };
    std::vector<char> grouped(static_cast<std::size_t>(n) + 1, 0);
    for (const EliminationGroup& group : groups) {
        for (const int u : group.unknowns) {
            if (!valid(u) || grouped[static_cast<std::size_t>(u)]) return false;
            grouped[static_cast<std::size_t>(u)] = 1;
        }
    }
    // allowed[c] == g + 1: column c may be nonzero in group g's rows.
    std::vector<std::size_t> allowed(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const int c : groups[g].coupled) {
            if (!valid(c) || grouped[static_cast<std::size_t>(c)]) return false;
            allowed[static_cast<std::size_t>(c)] = g + 1;
        }
        for (const int u : groups[g].unknowns) allowed[static_cast<std::size_t>(u)] = g + 1;
        for (const int u : groups[g].unknowns) {
            const double* const row = matrix[u].data();  // column c at row[c - 1]
            for (int c = 1; c <= n; ++c) {
                if (row[c - 1] != 0.0 && allowed[static_cast<std::size_t>(c)] != g + 1)
                    return false;
            }
        }
    }
    return true;
}

FactoriseOutcome GroupElimination::Factorise(DenseMatrix& matrix,
                                             std::vector<EliminationGroup> groups,
                                             const FactoriseStop& stop) {
    Clear();
    size_ = matrix.rows();
    groups_ = std::move(groups);
    Work work;
    try {
        std::vector<char> grouped(static_cast<std::size_t>(size_) + 1, 0);
        std::size_t largest = 0, widest = 0;
        solutions_.resize(groups_.size());
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const EliminationGroup& group = groups_[g];
            for (const int u : group.unknowns) grouped[static_cast<std::size_t>(u)] = 1;
            largest = std::max(largest, group.unknowns.size());
            widest = std::max(widest, group.coupled.size());
            solutions_[g].assign(group.unknowns.size() * group.coupled.size(), 0.0);
        }
        for (int u = 1; u <= size_; ++u) {
            if (!grouped[static_cast<std::size_t>(u)]) kept_.push_back(u);
        }
        work.block.assign(largest * largest, 0.0);
        work.gathered.assign(largest * kRowBlock, 0.0);
        work.product.assign(widest * kRowBlock, 0.0);
    } catch (const std::bad_alloc&) {
        Clear();
        throw;
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        bool singular = false;
        if (!Eliminate(matrix, g, work, stop, singular)) {
            return singular ? FactoriseOutcome::Singular : FactoriseOutcome::Stopped;
        }
    }
    matrix.KeepSquare(kept_);
    return LapackFactorise(matrix, pivots_, stop);
}

bool GroupElimination::Eliminate(DenseMatrix& matrix, std::size_t g, Work& work,
                                 const FactoriseStop& stop, bool& singular) {
    const EliminationGroup& group = groups_[g];
    const auto p = static_cast<int>(group.unknowns.size());
    const auto r = static_cast<int>(group.coupled.size());
    if (p == 0 || r == 0) return true;
    const auto column = [p](int i, int j) {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(p) * static_cast<std::size_t>(j);
    };
    // LapackSolveTransposed solves with the transpose of the block it is given, row after
    // row: the block holds D column after column. X starts as B.
    std::vector<double>& x = solutions_[g];
    for (int i = 0; i < p; ++i) {
        const auto row = matrix[group.unknowns[static_cast<std::size_t>(i)]];
        for (int j = 0; j < p; ++j)
            work.block[column(i, j)] = row[group.unknowns[static_cast<std::size_t>(j)]];
        for (int j = 0; j < r; ++j)
            x[column(i, j)] = row[group.coupled[static_cast<std::size_t>(j)]];
    }
    if (!LapackSolveTransposed(work.block.data(), p, x.data(), r)) {
        singular = true;
        return false;
    }
    // The kept rows' entries in the group's columns, a block of rows at a time (row after
    // row: for LAPACK the p x count transpose), times X into their coupled columns.
    const auto rows = static_cast<int>(kept_.size());
    for (int first = 0; first < rows; first += kRowBlock) {
        if (stop && stop()) return false;
        const int count = std::min(kRowBlock, rows - first);
        for (int b = 0; b < count; ++b) {
            const auto row =
                matrix[kept_[static_cast<std::size_t>(first) + static_cast<std::size_t>(b)]];
            double* const to =
                work.gathered.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(p);
            for (int i = 0; i < p; ++i) to[i] = row[group.unknowns[static_cast<std::size_t>(i)]];
        }
        // product (r x count) = t(X) (r x p) times the gathered rows (p x count).
        LapackMultiplyTransposed(r, count, p, x.data(), p, work.gathered.data(), p,
                                 work.product.data(), r);
        for (int b = 0; b < count; ++b) {
            const auto row =
                matrix[kept_[static_cast<std::size_t>(first) + static_cast<std::size_t>(b)]];
            const double* const from =
                work.product.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(r);
            for (int j = 0; j < r; ++j) row[group.coupled[static_cast<std::size_t>(j)]] -= from[j];
        }
    }
    return true;
}

void GroupElimination::Solve(const DenseMatrix& factors, std::vector<double>& rhs) const {
    if (rhs.size() != static_cast<std::size_t>(size_) + 1 ||
        factors.rows() != static_cast<int>(kept_.size())) {
        throw std::logic_error("GroupElimination::Solve: right-hand side of another system");
    }
    for (const EliminationGroup& group : groups_) {
        for (const int u : group.unknowns) {
            if (rhs[static_cast<std::size_t>(u)] != 0.0) {
                throw std::logic_error("GroupElimination::Solve: right-hand side in a group's row");
            }
        }
    }
    std::vector<double> kept(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i)
        kept[i] = rhs[static_cast<std::size_t>(kept_[i])];
    LapackSolve(factors, pivots_, kept.data());
    for (std::size_t i = 0; i < kept_.size(); ++i)
        rhs[static_cast<std::size_t>(kept_[i])] = kept[i];
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const EliminationGroup& group = groups_[g];
        const std::size_t p = group.unknowns.size();
        const std::vector<double>& x = solutions_[g];
        for (std::size_t i = 0; i < p; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < group.coupled.size(); ++j) {
                sum += x[i + p * j] * rhs[static_cast<std::size_t>(group.coupled[j])];
            }
            rhs[static_cast<std::size_t>(group.unknowns[i])] = -sum;
        }
    }
}

void GroupElimination::Clear() {
    size_ = 0;
    groups_ = std::vector<EliminationGroup>();
    solutions_ = std::vector<std::vector<double>>();
    kept_ = std::vector<int>();
    pivots_ = std::vector<int>();
}

}  // namespace quorl
