#pragma once

#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"

namespace quorl {

/// LU factorisation of the system matrix in place, with partial pivoting, and solves
/// with its factors. Two backends behind one interface: LAPACK's dgetrf/dgetrs
/// from OpenBLAS (the program's), and the hand-written Decompose/SolveSystem (the
/// reference the tests compare against).
class LuFactorisation {
public:
    enum class Backend { Lapack, Elimination };

    explicit LuFactorisation(Backend backend = Backend::Lapack) : backend_(backend) {}

    /// Factorises the n x n matrix (rows and columns 1..n) in place. False when LAPACK
    /// meets an exactly zero pivot (the elimination passes over tiny pivots and always
    /// succeeds); Solve must not be used then.
    bool Factorise(DenseMatrix& matrix);
    /// Factorise that asks `stop` between column panels (LAPACK; the elimination never
    /// asks). After Stopped the matrix is partly factorised and Solve must not be used.
    FactoriseOutcome Factorise(DenseMatrix& matrix, const FactoriseStop& stop);
    /// Solves with the factors: rhs (entries 1..n, n + 1 entries) holds the right-hand
    /// side on entry and the solution on return.
    void Solve(const DenseMatrix& factors, std::vector<double>& rhs) const;
    /// Drops the pivots.
    void Clear() { pivots_ = std::vector<int>(); }

private:
    Backend backend_;
    std::vector<int> pivots_;
};

}  // namespace quorl
