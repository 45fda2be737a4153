#pragma once

#include <functional>
#include <vector>

#include "numerics/DenseMatrix.h"

// LU factorisation by LAPACK (dgetrf / dgetrs), in place, without a copy. The block holds
// the matrix row after row, which LAPACK reads as its transpose: dgetrf pivots by rows of
// the transpose, that is by columns of the system matrix (Decompose pivots by rows), and
// the solve uses the transposed option.

namespace quorl {

/// How the LAPACK in use runs its threads (loading it first, which may throw
/// std::bad_alloc or std::runtime_error): OpenBLAS's openblas_get_parallel (0
/// sequential, 1 its own threads, 2 OpenMP), or -1 for a LAPACK other than OpenBLAS.
int LapackParallelMode();

/// Factorises the square matrix a in place; pivots receives n + 1 entries, LAPACK's
/// interchanges in 1..n. False when a pivot is exactly zero: the system is singular and
/// LapackSolve must not be used. Throws std::logic_error on an invalid argument.
bool LapackFactorise(DenseMatrix& a, std::vector<int>& pivots);

/// Asked between the column panels of a factorisation (on the calling thread): true
/// stops it, leaving the matrix partly factorised.
using FactoriseStop = std::function<bool()>;

/// How a factorisation that may be stopped ended.
enum class FactoriseOutcome { Done, Singular, Stopped };

/// The floating-point operations of a panel's update of the columns to its right in the
/// factorisation that may be stopped: about half a second on one core.
inline constexpr double kPanelOperations = 2e10;
/// The fewest columns of such a panel (m rows left: 2 m^2 kFactorisePanel operations,
/// about a second on one core at m = 8000).
inline constexpr int kFactorisePanel = 256;

/// The columns of the panel of the factorisation that may be stopped when m rows and
/// columns are left: all m when their factorisation costs no more than `operations`,
/// else as many as keep the panel's update within it (a multiple of 64, at least
/// kFactorisePanel).
int FactorisePanelWidth(int m, double operations = kPanelOperations);

/// LapackFactorise that asks `stop` between column panels of FactorisePanelWidth (a
/// blocked right-looking factorisation: dgetrf on the panel, its interchanges applied
/// to the other columns, dtrsm and dgemm for the rest); the factors and pivots are those
/// of one dgetrf call to rounding, at the same cost. Without a stop, one dgetrf.
/// `panelOperations` bounds the work between two questions (FactorisePanelWidth).
FactoriseOutcome LapackFactorise(DenseMatrix& a, std::vector<int>& pivots,
                                 const FactoriseStop& stop,
                                 double panelOperations = kPanelOperations);

/// Solves a x = b with the factors and pivots of LapackFactorise; b holds n values
/// (the right-hand side on entry, the solution on return).
void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b);

/// Solves a x = b for `count` right-hand sides at once; b holds them one after another,
/// n values each, and receives the solutions in their place.
void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b, int count);

/// Solves t(a) x = b, where t(a) is the transpose of the square matrix a (the matrix
/// LAPACK sees in a's row-after-row block), for `count` right-hand sides at once (n values
/// each, one after another; replaced by the solutions). a is overwritten by its factors.
/// False when the matrix is singular.
bool LapackSolveTransposed(DenseMatrix& a, double* b, int count);

/// Factorises in place the n x n block LAPACK sees at a (column after column, leading
/// dimension lda; dgetrf); pivots receives its n interchanges (1-based, as dgetrf's). With
/// a stop, in panels as LapackFactorise. Singular when a pivot is exactly zero.
FactoriseOutcome LapackFactoriseBlock(double* a, int n, int lda, std::vector<int>& pivots,
                                      const FactoriseStop& stop,
                                      double panelOperations = kPanelOperations);

/// Solves x t(a) = b for the m x n block x, t(a) the transpose of a, with the factors and
/// pivots of LapackFactoriseBlock (n x n, leading dimension lda); b (m x n, leading
/// dimension ldb) receives x. Column after column, as LAPACK sees the blocks.
void LapackSolveTransposedFromRight(const double* factors, int n, int lda,
                                    const std::vector<int>& pivots, double* b, int m, int ldb);

/// c -= a b for column-after-column blocks (dgemm): a is m x k, b is k x n, c is m x n,
/// with their leading dimensions.
void LapackMultiplySubtract(int m, int n, int k, const double* a, int lda, const double* b, int ldb,
                            double* c, int ldc);

/// Factorises in place the n x n single-precision matrix LAPACK sees in a (column after
/// column; sgetrf); pivots receives its n interchanges. False when a pivot is exactly
/// zero.
bool LapackFactoriseSingle(float* a, int n, std::vector<int>& pivots);
/// LapackFactoriseSingle asking `stop` between panels, as LapackFactorise does.
FactoriseOutcome LapackFactoriseSingle(float* a, int n, std::vector<int>& pivots,
                                       const FactoriseStop& stop,
                                       double panelOperations = kPanelOperations);

/// Solves with the factors of LapackFactoriseSingle (sgetrs, not transposed) for `count`
/// right-hand sides of n values each, one after another, replaced by the solutions.
void LapackSolveSingle(const float* a, int n, const std::vector<int>& pivots, float* b, int count);

/// Eigenvalues and orthonormal eigenvectors of the symmetric n x n matrix a (row after
/// row; dsyev). On return values holds the n eigenvalues in ascending order and row k
/// of a the eigenvector of values[k]. False when the iteration does not converge.
bool LapackSymmetricEigen(std::vector<double>& a, int n, std::vector<double>& values);

}  // namespace quorl
