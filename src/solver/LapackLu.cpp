/*
 * Wraps LAPACK's dense routines for matrices stored row after row: LU factorisation and solution,
 * a one-call solve with refinement, and the eigen decomposition of a symmetric matrix.
 * LapackFactorise overwrites the matrix with its factors and fills the pivots; LapackSolve needs
 * both exactly as they were left. LapackSolveTransposedMixed does its own factorisation and keeps
 * no pivots for later. A negative info from a factorisation or solve becomes std::logic_error,
 * while a numerical failure comes back as false.
 */
#include "solver/LapackLu.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "solver/PageArray.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Fortran takes its arguments by address; the length of a character argument follows the ordinary
// ones by value, hence the trailing 1 in the calls.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength);
void dsgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
             const int* ldb, double* x, const int* ldx, double* work, float* swork, int* iter,
             int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobzLength,
            std::size_t uploLength);
}

namespace quorl {

// The block holds the matrix row after row, which LAPACK reads as its transpose
// (column after column). dgetrf therefore factorises the transpose, and dgetrs solves
// with the transposed option: (A^T)^T x = b.

bool LapackFactorise(DenseMatrix& a, std::vector<int>& pivots) {
    if (a.rows() != a.columns()) throw std::logic_error("LapackFactorise: matrix not square");
    const int n = a.rows();
    // Slot 0 is a filler: LAPACK is handed data() + 1, so interchange i lands in pivots[i]. For n
    // = 3 the vector has 4 entries, the size LapackSolve checks.
    pivots.assign(static_cast<std::size_t>(n) + 1, 0);
    if (n == 0) return true;
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, pivots.data() + 1, &info);
    if (info < 0) throw std::logic_error("dgetrf: invalid argument " + std::to_string(-info));
    return info == 0;
}

void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b) {
    LapackSolve(a, pivots, b, 1);
}

// b holds count right-hand sides of n values, one after another, and is overwritten with the
// solutions in the same layout.
void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b, int count) {
    const int n = a.rows();
    if (n == 0) return;
    if (pivots.size() != static_cast<std::size_t>(n) + 1) {
        throw std::logic_error("LapackSolve: pivots of another matrix");
    }
    if (count <= 0) return;
    const char trans = 'T';
    const int nrhs = count;
    int info = 0;
    dgetrs_(&trans, &n, &nrhs, a.data(), &n, pivots.data() + 1, b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
}

// Solves A^T x = b: the option 'N' applies to the matrix as LAPACK reads it, which is the
// transpose of the row-major block. The solutions replace b; a may be overwritten by factors, so
// its contents must not be used afterwards. False means an exactly zero pivot.
bool LapackSolveTransposedMixed(DenseMatrix& a, double* b, int count) {
    if (a.rows() != a.columns()) throw std::logic_error("LapackSolveTransposedMixed: not square");
    const int n = a.rows();
    if (n == 0 || count <= 0) return true;
    const std::size_t values = static_cast<std::size_t>(n) * static_cast<std::size_t>(count);
    std::vector<int> pivots(static_cast<std::size_t>(n));
    int info = 0;
    try {
        // The single-precision copy is as large as half a block of n x (n + count) doubles.
        if (!DenseMatrix::CanHold(static_cast<std::size_t>(n),
                                  (static_cast<std::size_t>(n) + count + 1) / 2)) {
            // Takes the same way out as a failed allocation. For n = 1000 and count = 1, the
            // 1,001,000 floats need 4,004,000 bytes, and the block tested is 1000 x 501 doubles,
            // 4,008,000 bytes.
            throw std::bad_alloc();
        }
        PageArray<float> single(static_cast<std::size_t>(n) *
                                (static_cast<std::size_t>(n) + static_cast<std::size_t>(count)));
        // The buffers are allocated before dsgesv runs, so a and b are still untouched if the
        // catch below is taken.
        PageArray<double> x(values), work(values);
        int iterations = 0;
        dsgesv_(&n, &count, a.data(), &n, pivots.data(), b, &n, x.data(), &n, work.data(),
                single.data(), &iterations, &info);
        if (info < 0) throw std::logic_error("dsgesv: invalid argument " + std::to_string(-info));
        if (info > 0) return false;
        // dsgesv puts the solution in x and leaves b as it was, so the copy is what delivers the
        // result.
        std::copy(x.data(), x.data() + values, b);
        return true;
    } catch (const std::bad_alloc&) {
        // No room for the single-precision copy: factorise in double precision.
    }
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
    if (info < 0) throw std::logic_error("dgetrf: invalid argument " + std::to_string(-info));
    if (info > 0) return false;
    const char trans = 'N';
    dgetrs_(&trans, &n, &count, a.data(), &n, pivots.data(), b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
    return true;
}

// A symmetric matrix is its own transpose, so the row-major block is what dsyev reads;
// the eigenvectors it returns as columns are the rows of the row-major block.
bool LapackSymmetricEigen(std::vector<double>& a, int n, std::vector<double>& values) {
    if (n < 0 || a.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        throw std::logic_error("LapackSymmetricEigen: matrix size");
    }
    values.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return true;
    const char jobz = 'V';
    // LAPACK's upper triangle is the lower triangle of the row-major block.
    const char uplo = 'U';
    int info = 0;
    int lwork = -1;
    double optimal = 0.0;
    // With lwork = -1 dsyev computes nothing but the best workspace size, which it stores in
    // optimal.
    dsyev_(&jobz, &uplo, &n, a.data(), &n, values.data(), &optimal, &lwork, &info, 1, 1);
    // dsyev requires at least 3n - 1 values; 3n keeps the size above that for n = 1 too.
    lwork = std::max(3 * n, static_cast<int>(optimal));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_(&jobz, &uplo, &n, a.data(), &n, values.data(), work.data(), &lwork, &info, 1, 1);
    if (info < 0) throw std::logic_error("dsyev: invalid argument " + std::to_string(-info));
    // A positive info means the iteration did not converge; on success a holds the eigenvectors
    // and values the eigenvalues in ascending order.
    return info == 0;
}

}  // namespace quorl
