#include "numerics/LuDecomposition.h"

#include <cmath>
#include <utility>

#include "model/BoundaryElement.h"

namespace quorl {

void Decompose(DenseMatrix& a, std::vector<int>& pivots, int n) {
    if (n <= 1) return;
    for (int k = 1; k <= n - 1; ++k) {
        int m = k;
        for (int i = k + 1; i <= n; ++i) {
            if (std::fabs(a[i][k]) > std::fabs(a[m][k])) m = i;
        }
        pivots[k] = m;
        const double t = a[m][k];
        a[m][k] = a[k][k];
        a[k][k] = t;
        if (std::fabs(t) < kSmall) continue;
        for (int i = k + 1; i <= n; ++i) a[i][k] = -(a[i][k] / t);

        // The column-by-column update with its loops interchanged: rows m and k trade
        // columns k+1..n, then every row below k adds its multiplier times row k, and
        // a column whose row-k entry is below 1e-10 is left alone. Every entry sees the
        // same operations in the same order as column by column, and rows stay
        // contiguous in memory.
        double* rowK = a[k].data();
        if (m != k) {
            double* rowM = a[m].data();
            for (int j = k + 1; j <= n; ++j) std::swap(rowM[j - 1], rowK[j - 1]);
        }
        for (int i = k + 1; i <= n; ++i) {
            double* rowI = a[i].data();
            const double multiplier = rowI[k - 1];
            for (int j = k + 1; j <= n; ++j) {
                const double pivotRow = rowK[j - 1];
                if (std::fabs(pivotRow) >= kSmall)
                    rowI[j - 1] = rowI[j - 1] + pivotRow * multiplier;
            }
        }
    }
}

void SolveSystem(const DenseMatrix& a, std::vector<double>& b, const std::vector<int>& pivots,
                 int n) {
    for (int k = 1; k <= n - 1; ++k) {
        const int m = pivots[k];
        const double t = b[m];
        b[m] = b[k];
        b[k] = t;
        for (int i = k + 1; i <= n; ++i) b[i] = b[i] + t * a[i][k];
    }
    for (int k = n; k >= 2; --k) {
        b[k] = b[k] / a[k][k];
        const double t = -b[k];
        for (int i = 1; i <= k - 1; ++i) b[i] = b[i] + t * a[i][k];
    }
    if (n >= 1) b[1] = b[1] / a[1][1];
}

}  // namespace quorl
