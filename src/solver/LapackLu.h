#pragma once

#include <vector>

#include "solver/DenseMatrix.h"

// LU factorisation by LAPACK (dgetrf / dgetrs), in place, without a copy. The block holds
// the matrix row after row, which LAPACK reads as its transpose: dgetrf pivots by rows of
// the transpose, that is by columns of the system matrix (Decompose pivots by rows), and
// the solve uses the transposed option.

namespace quorl {

/// Factorises the square matrix a in place; pivots receives n + 1 entries, LAPACK's
/// interchanges in 1..n. False when a pivot is exactly zero: the system is singular and
/// LapackSolve must not be used. Throws std::logic_error on an invalid argument.
bool LapackFactorise(DenseMatrix& a, std::vector<int>& pivots);

/// Solves a x = b with the factors and pivots of LapackFactorise; b holds n values
/// (the right-hand side on entry, the solution on return).
void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b);

}  // namespace quorl
