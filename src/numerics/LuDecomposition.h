#pragma once

#include <vector>

#include "numerics/DenseMatrix.h"

namespace quorl {

/// In-place LU decomposition of the n x n matrix a (rows and columns 1..n) by Gaussian
/// elimination with partial pivoting by rows: a receives U on and above the diagonal
/// and the negated multipliers below it; pivots[k] (1..n-1) is the row interchanged
/// with row k at step k (pivots needs n + 1 entries). A pivot of magnitude below 1e-10
/// skips its elimination step without a message. n <= 1 does nothing.
void Decompose(DenseMatrix& a, std::vector<int>& pivots, int n);

/// Solves a x = b with the output of Decompose: b (1..n, n + 1 entries) holds the
/// right-hand side on entry and the solution on return. No test for a zero diagonal.
void SolveSystem(const DenseMatrix& a, std::vector<double>& b, const std::vector<int>& pivots,
                 int n);

}  // namespace quorl
