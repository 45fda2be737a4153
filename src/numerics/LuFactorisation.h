#pragma once

#include <optional>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/GroupElimination.h"
#include "numerics/LapackLu.h"

namespace quorl {

/// LU factorisation of the system matrix in place, with partial pivoting, and solves
/// with its factors. Two backends behind one interface: LAPACK's dgetrf/dgetrs
/// from OpenBLAS (the program's), and the hand-written Decompose/SolveSystem (the
/// reference the tests compare against). With LAPACK, groups of unknowns that can be
/// eliminated first may be (GroupElimination).
class LuFactorisation {
public:
    enum class Backend { Lapack, Elimination };

    /// The largest share of the whole factorisation's operations at which groups are
    /// eliminated first: below it the saving outweighs the passes over the matrix that
    /// check and reorder it.
    static constexpr double kGroupedShare = 0.75;

    explicit LuFactorisation(Backend backend = Backend::Lapack) : backend_(backend) {}

    /// Factorises the n x n matrix (rows and columns 1..n) in place. False when LAPACK
    /// meets an exactly zero pivot (the elimination passes over tiny pivots and always
    /// succeeds); Solve must not be used then.
    bool Factorise(DenseMatrix& matrix);
    /// Factorise that asks `stop` between column panels (LAPACK; the elimination never
    /// asks). After Stopped the matrix is partly factorised and Solve must not be used.
    FactoriseOutcome Factorise(DenseMatrix& matrix, const FactoriseStop& stop);
    /// Factorise(matrix, stop) that eliminates `groups` first when LAPACK is the backend,
    /// the matrix separates them, that takes at most kGroupedShare of the operations and
    /// its buffers can be held. Then the factors are the kept unknowns' (the matrix
    /// shrinks to them, its block holding what the groups' unknowns are solved from), and
    /// Solve needs this matrix itself, not a copy, and right-hand sides that vanish in
    /// the groups' rows.
    FactoriseOutcome Factorise(DenseMatrix& matrix, const FactoriseStop& stop,
                               std::vector<EliminationGroup> groups);
    /// True when the last factorisation eliminated groups first.
    bool Grouped() const { return grouped_.has_value(); }
    /// Solves with the factors: rhs (entries 1..n, n + 1 entries) holds the right-hand
    /// side on entry and the solution on return.
    void Solve(const DenseMatrix& factors, std::vector<double>& rhs) const;
    /// Drops the pivots (and the groups).
    void Clear() {
        pivots_ = std::vector<int>();
        grouped_.reset();
    }

private:
    Backend backend_;
    std::vector<int> pivots_;
    std::optional<GroupElimination> grouped_;
};

}  // namespace quorl
