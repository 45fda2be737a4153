#include "solver/LapackLu.h"

#include <cstddef>
#include <stdexcept>
#include <string>

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength);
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
    const int n = a.rows();
    if (n == 0) return;
    if (pivots.size() != static_cast<std::size_t>(n) + 1) {
        throw std::logic_error("LapackSolve: pivots of another matrix");
    }
    const char trans = 'T';
    const int nrhs = 1;
    int info = 0;
    dgetrs_(&trans, &n, &nrhs, a.data(), &n, pivots.data() + 1, b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
}

}  // namespace quorl
