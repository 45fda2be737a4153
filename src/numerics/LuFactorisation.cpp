#include "numerics/LuFactorisation.h"

#include "numerics/LapackLu.h"
#include "numerics/LuDecomposition.h"

namespace quorl {

bool LuFactorisation::Factorise(DenseMatrix& matrix) {
    const int n = matrix.rows();
    pivots_.assign(static_cast<std::size_t>(n) + 1, 0);
    if (backend_ == Backend::Lapack) return LapackFactorise(matrix, pivots_);
    Decompose(matrix, pivots_, n);
    return true;
}

FactoriseOutcome LuFactorisation::Factorise(DenseMatrix& matrix, const FactoriseStop& stop) {
    if (backend_ != Backend::Lapack) {
        return Factorise(matrix) ? FactoriseOutcome::Done : FactoriseOutcome::Singular;
    }
    return LapackFactorise(matrix, pivots_, stop);
}

void LuFactorisation::Solve(const DenseMatrix& factors, std::vector<double>& rhs) const {
    if (backend_ == Backend::Lapack) {
        LapackSolve(factors, pivots_, rhs.data() + 1);
    } else {
        SolveSystem(factors, rhs, pivots_, factors.rows());
    }
}

}  // namespace quorl
