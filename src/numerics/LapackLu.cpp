#include "numerics/LapackLu.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, std::size_t transLength);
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

bool LapackSolveTransposed(DenseMatrix& a, double* b, int count) {
    if (a.rows() != a.columns()) throw std::logic_error("LapackSolveTransposed: not square");
    const int n = a.rows();
    if (n == 0 || count <= 0) return true;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
    if (info < 0) throw std::logic_error("dgetrf: invalid argument " + std::to_string(-info));
    if (info > 0) return false;
    const char trans = 'N';
    dgetrs_(&trans, &n, &count, a.data(), &n, pivots.data(), b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
    return true;
}

bool LapackFactoriseSingle(float* a, int n, std::vector<int>& pivots) {
    pivots.assign(static_cast<std::size_t>(n), 0);
    if (n == 0) return true;
    int info = 0;
    sgetrf_(&n, &n, a, &n, pivots.data(), &info);
    if (info < 0) throw std::logic_error("sgetrf: invalid argument " + std::to_string(-info));
    return info == 0;
}

void LapackSolveSingle(const float* a, int n, const std::vector<int>& pivots, float* b, int count) {
    if (n == 0 || count <= 0) return;
    if (pivots.size() != static_cast<std::size_t>(n)) {
        throw std::logic_error("LapackSolveSingle: pivots of another matrix");
    }
    const char trans = 'N';
    int info = 0;
    sgetrs_(&trans, &n, &count, a, &n, pivots.data(), b, &n, &info, 1);
    if (info < 0) throw std::logic_error("sgetrs: invalid argument " + std::to_string(-info));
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
    const char uplo = 'U';
    int info = 0;
    int lwork = -1;
    double optimal = 0.0;
    dsyev_(&jobz, &uplo, &n, a.data(), &n, values.data(), &optimal, &lwork, &info, 1, 1);
    lwork = std::max(3 * n, static_cast<int>(optimal));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_(&jobz, &uplo, &n, a.data(), &n, values.data(), work.data(), &lwork, &info, 1, 1);
    if (info < 0) throw std::logic_error("dsyev: invalid argument " + std::to_string(-info));
    return info == 0;
}

}  // namespace quorl
