/*
 * Factorises a matrix in place by LAPACK, by plain elimination or with groups of unknowns
 * eliminated first. The pivots or group state kept in the object decide how Solve runs, so a
 * successful factorisation must come first.
 */
#include "numerics/LuFactorisation.h"

#include <cmath>
#include <new>

#include "numerics/LapackLu.h"
#include "numerics/LuDecomposition.h"

namespace quorl {

bool LuFactorisation::Factorise(DenseMatrix& matrix) {
    // A group state left from an earlier call would send Solve down the wrong path.
    grouped_.reset();
    const int n = matrix.rows();
    pivots_.assign(static_cast<std::size_t>(n) + 1, 0);
    if (backend_ == Backend::Lapack) return LapackFactorise(matrix, pivots_);
    Decompose(matrix, pivots_, n);
    return true;
}

FactoriseOutcome LuFactorisation::Factorise(DenseMatrix& matrix, const FactoriseStop& stop) {
    grouped_.reset();
    if (backend_ != Backend::Lapack) {
        return Factorise(matrix) ? FactoriseOutcome::Done : FactoriseOutcome::Singular;
    }
    return LapackFactorise(matrix, pivots_, stop);
}

FactoriseOutcome LuFactorisation::Factorise(DenseMatrix& matrix, const FactoriseStop& stop,
                                            std::vector<EliminationGroup> groups) {
    const double whole = 2.0 / 3.0 * std::pow(static_cast<double>(matrix.rows()), 3);
    // For n = 1000 the whole costs about 6.7e8 operations, so groups may cost at most 5e8; the
    // check that reads the matrix comes last.
    if (backend_ != Backend::Lapack || groups.empty() ||
        GroupElimination::Operations(matrix.rows(), groups) > kGroupedShare * whole ||
        !GroupElimination::Separates(matrix, groups)) {
        return Factorise(matrix, stop);
    }
    pivots_ = std::vector<int>();
    grouped_.emplace();
    try {
        return grouped_->Factorise(matrix, std::move(groups), stop);
    } catch (const std::bad_alloc&) {
        // What it works in could not be held: while the matrix is as it was, one
        // factorisation of the whole may still go.
        if (grouped_->Reordered()) throw;
        // This call also resets grouped_, so Solve goes by the new pivots.
        return Factorise(matrix, stop);
    }
}

void LuFactorisation::Solve(const DenseMatrix& factors, std::vector<double>& rhs) const {
    if (grouped_) {
        grouped_->Solve(factors, rhs);
    } else if (backend_ == Backend::Lapack) {
        // Entry 0 of rhs is unused, so LAPACK gets the values from entry 1 on.
        LapackSolve(factors, pivots_, rhs.data() + 1);
    } else {
        SolveSystem(factors, rhs, pivots_, factors.rows());
    }
}

}  // namespace quorl
