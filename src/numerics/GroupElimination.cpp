#include "numerics/GroupElimination.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

// The block holds the matrix row after row, which LAPACK reads as its transpose. After
// the reordering, with m kept unknowns and a group's coupled unknowns at c.. and its own
// at u.., LAPACK sees at (c, u) the group's B transposed (r x p), at (u, u) its D
// transposed (turned back to D for its factorisation), at (u, 0) the kept rows' entries in
// its columns, E, transposed (p x m), and at (c, 0) the kept system's rows of its coupled
// unknowns, transposed. So X^T = B^T D^-T replaces B^T in place, and the kept system's
// transpose takes -X^T E^T.

namespace quorl {

namespace {

/// Rows of X^T solved, and columns of the kept system updated, between two questions to
/// stop.
constexpr int kChunk = 512;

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

bool GroupElimination::Separates(const DenseMatrix& matrix,
                                 const std::vector<EliminationGroup>& groups) {
    const int n = matrix.rows();
    if (matrix.columns() != n || matrix.firstRow() != 1 || matrix.firstColumn() != 1) return false;
    // owner[c] == g + 1: unknown c is group g's or coupled to it.
    std::vector<std::size_t> owner(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const std::vector<int>* set : {&groups[g].unknowns, &groups[g].coupled}) {
            for (const int u : *set) {
                if (u < 1 || u > n || owner[static_cast<std::size_t>(u)] != 0) return false;
                owner[static_cast<std::size_t>(u)] = g + 1;
            }
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const int u : groups[g].unknowns) {
            const double* const row = matrix[u].data();  // column c at row[c - 1]
            for (int c = 1; c <= n; ++c) {
                if (row[c - 1] != 0.0 && owner[static_cast<std::size_t>(c)] != g + 1) return false;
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
    std::vector<char> placed(static_cast<std::size_t>(size_) + 1, 0);
    for (const EliminationGroup& group : groups) {
        Place place;
        place.coupledFirst = static_cast<int>(order_.size());
        place.coupled = static_cast<int>(group.coupled.size());
        place.size = static_cast<int>(group.unknowns.size());
        places_.push_back(place);
        for (const int c : group.coupled) {
            order_.push_back(c);
            placed[static_cast<std::size_t>(c)] = 1;
        }
        for (const int u : group.unknowns) placed[static_cast<std::size_t>(u)] = 1;
    }
    for (int u = 1; u <= size_; ++u) {
        if (!placed[static_cast<std::size_t>(u)]) order_.push_back(u);
    }
    kept_ = static_cast<int>(order_.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        places_[g].first = static_cast<int>(order_.size());
        order_.insert(order_.end(), groups[g].unknowns.begin(), groups[g].unknowns.end());
    }
    // Everything the work takes is taken before the matrix changes: the reordering's
    // buffers, the pivots, the kept system's indices and LAPACK's own buffers (held once
    // a call has taken them).
    std::vector<double> buffers(static_cast<std::size_t>(size_) *
                                static_cast<std::size_t>(std::max(1, omp_get_max_threads())));
    std::vector<char> done(static_cast<std::size_t>(size_), 0);
    int largest = 0;
    for (const Place& place : places_) largest = std::max(largest, place.size);
    std::vector<int> pivots;
    pivots.reserve(static_cast<std::size_t>(largest));
    pivots_.reserve(static_cast<std::size_t>(kept_) + 1);
    std::vector<int> kept(static_cast<std::size_t>(kept_));
    for (int k = 0; k < kept_; ++k) kept[static_cast<std::size_t>(k)] = k + 1;
    LapackParallelMode();
    reordered_ = true;
    Reorder(matrix, buffers, done);
    for (const Place& place : places_) {
        if (stop && stop()) return FactoriseOutcome::Stopped;
        bool singular = false;
        if (!Eliminate(matrix, place, pivots, stop, singular)) {
            return singular ? FactoriseOutcome::Singular : FactoriseOutcome::Stopped;
        }
    }
    matrix.KeepSquare(kept);
    return LapackFactorise(matrix, pivots_, stop);
}

void GroupElimination::Reorder(DenseMatrix& matrix, std::vector<double>& buffers,
                               std::vector<char>& done) const {
    const auto n = static_cast<std::size_t>(size_);
    double* const block = matrix.data();
    const auto row = [block, n](std::size_t k) { return block + k * n; };
    // Rows: along each cycle of the order, place k takes the row of unknown order_[k].
    double* const held = buffers.data();
    for (std::size_t start = 0; start < n; ++start) {
        if (done[start]) continue;
        std::copy(row(start), row(start) + n, held);
        for (std::size_t k = start;;) {
            done[k] = 1;
            const auto from = static_cast<std::size_t>(order_[k] - 1);
            if (from == start) {
                std::copy(held, held + n, row(k));
                break;
            }
            std::copy(row(from), row(from) + n, row(k));
            k = from;
        }
    }
    // Columns, within each row; each thread in its own buffer.
    const int threads = static_cast<int>(buffers.size() / std::max<std::size_t>(n, 1));
#pragma omp parallel num_threads(threads)
    {
        double* const reordered =
            buffers.data() + static_cast<std::size_t>(omp_get_thread_num()) * n;
#pragma omp for schedule(static)
        for (int r = 0; r < size_; ++r) {
            double* const values = row(static_cast<std::size_t>(r));
            for (std::size_t k = 0; k < n; ++k) {
                reordered[k] = values[static_cast<std::size_t>(order_[k] - 1)];
            }
            std::copy(reordered, reordered + n, values);
        }
    }
}

bool GroupElimination::Eliminate(DenseMatrix& matrix, const Place& place, std::vector<int>& pivots,
                                 const FactoriseStop& stop, bool& singular) const {
    const int n = size_;
    const int p = place.size;
    const int r = place.coupled;
    if (p == 0) return true;
    double* const block = matrix.data();
    // LAPACK's view: entry (row, column) of the transpose.
    const auto at = [block, n](int row, int column) {
        return block + static_cast<std::size_t>(column) * static_cast<std::size_t>(n) +
               static_cast<std::size_t>(row);
    };
    // D is factorised with its rows interchanged (LAPACK sees its transpose here, so the
    // block is transposed first): on a graded mesh, interchanging its columns instead can
    // let the factors grow by twenty orders of magnitude.
    for (int j = 0; j < p; ++j) {
        for (int i = 0; i < j; ++i)
            std::swap(*at(place.first + i, place.first + j), *at(place.first + j, place.first + i));
    }
    const FactoriseOutcome factorised =
        LapackFactoriseBlock(at(place.first, place.first), p, n, pivots, stop);
    if (factorised != FactoriseOutcome::Done) {
        singular = factorised == FactoriseOutcome::Singular;
        return false;
    }
    if (r == 0) return true;  // q = 0: nothing reaches the kept rows
    for (int first = 0; first < r; first += kChunk) {
        if (stop && stop()) return false;
        LapackSolveTransposedFromRight(at(place.first, place.first), p, n, pivots,
                                       at(place.coupledFirst + first, place.first),
                                       std::min(kChunk, r - first), n);
    }
    for (int first = 0; first < kept_; first += kChunk) {
        if (stop && stop()) return false;
        LapackMultiplySubtract(r, std::min(kChunk, kept_ - first), p,
                               at(place.coupledFirst, place.first), n, at(place.first, first), n,
                               at(place.coupledFirst, first), n);
    }
    return true;
}

void GroupElimination::Solve(const DenseMatrix& factors, std::vector<double>& rhs) const {
    if (rhs.size() != static_cast<std::size_t>(size_) + 1 || factors.rows() != kept_) {
        throw std::logic_error("GroupElimination::Solve: right-hand side of another system");
    }
    for (std::size_t k = static_cast<std::size_t>(kept_); k < order_.size(); ++k) {
        if (rhs[static_cast<std::size_t>(order_[k])] != 0.0) {
            throw std::logic_error("GroupElimination::Solve: right-hand side in a group's row");
        }
    }
    std::vector<double> kept(static_cast<std::size_t>(kept_));
    for (std::size_t k = 0; k < kept.size(); ++k)
        kept[k] = rhs[static_cast<std::size_t>(order_[k])];
    LapackSolve(factors, pivots_, kept.data());
    for (std::size_t k = 0; k < kept.size(); ++k)
        rhs[static_cast<std::size_t>(order_[k])] = kept[k];
    // q = -X y: row i of X is the column of X^T at the group's unknown i, held in the
    // block past the kept system.
    const double* const block = factors.data();
    const auto n = static_cast<std::size_t>(size_);
    for (const Place& place : places_) {
        const double* const y = kept.data() + place.coupledFirst;
        for (int i = 0; i < place.size; ++i) {
            const std::size_t u =
                static_cast<std::size_t>(place.first) + static_cast<std::size_t>(i);
            const double* const x = block + u * n + static_cast<std::size_t>(place.coupledFirst);
            double sum = 0.0;
            for (int j = 0; j < place.coupled; ++j) sum += x[j] * y[j];
            rhs[static_cast<std::size_t>(order_[u])] = -sum;
        }
    }
}

void GroupElimination::Clear() {
    reordered_ = false;
    size_ = 0;
    kept_ = 0;
    order_ = std::vector<int>();
    places_ = std::vector<Place>();
    pivots_ = std::vector<int>();
}

}  // namespace quorl
