#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"
#include "numerics/LuDecomposition.h"

namespace quorl {
namespace {

DenseMatrix Matrix(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    DenseMatrix a(1, n, 1, n);
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) a[r][c] = rows[r - 1][c - 1];
    }
    return a;
}

void ExpectEntries(const DenseMatrix& a, const std::vector<std::vector<double>>& expected) {
    for (int r = 1; r <= a.rows(); ++r) {
        for (int c = 1; c <= a.columns(); ++c) {
            EXPECT_NEAR(a[r][c], expected[r - 1][c - 1], 1e-15) << "entry " << r << ", " << c;
        }
    }
}

// Hand-worked eliminations: each case lists the matrix, the factors and pivots the
// elimination must leave, and a right-hand side with its solution.
struct HandCase {
    const char* name;
    std::vector<std::vector<double>> matrix;
    std::vector<std::vector<double>> factors;
    std::vector<int> pivots;  // entries 1..n-1
    std::vector<double> rhs, solution;
};

TEST(LuDecompositionTest, HandWorkedCases) {
    const HandCase cases[] = {
        {"1x1 untouched", {{4.0}}, {{4.0}}, {}, {8.0}, {2.0}},
        {"2x2 picks the larger row",
         {{1, 2}, {3, 4}},
         {{3, 4}, {-1.0 / 3.0, 2.0 / 3.0}},
         {2},
         {5, 11},
         {1, 2}},
        {"tie keeps the earlier row", {{2, 1}, {-2, 3}}, {{2, 1}, {1, 4}}, {1}, {4, 4}, {1, 2}},
        {"small entry of the pivot row leaves its column alone",
         {{2, 1e-11}, {1, 3}},
         {{2, 1e-11}, {-0.5, 3}},
         {1},
         {},
         {}},
        {"zero pivot skips the step",
         {{0, 1, 2}, {0, 3, 4}, {0, 5, 7}},
         {{0, 1, 2}, {0, 5, 7}, {0, -0.6, -0.2}},
         {1, 3},
         {},
         {}},
        {"tiny pivot swaps only its own column",
         {{1e-12, 1, 2}, {-2e-12, 3, 4}, {0, 5, 7}},
         {{-2e-12, 1, 2}, {1e-12, 5, 7}, {0, -0.6, -0.2}},
         {2, 3},
         {},
         {}},
    };
    for (const HandCase& k : cases) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.matrix.size());
        DenseMatrix a = Matrix(k.matrix);
        std::vector<int> pivots(n + 1, 0);
        Decompose(a, pivots, n);
        ExpectEntries(a, k.factors);
        for (int i = 1; i <= n - 1; ++i) EXPECT_EQ(pivots[i], k.pivots[i - 1]) << "pivot " << i;
        if (k.rhs.empty()) continue;
        std::vector<double> b(n + 1, 0.0);
        for (int i = 1; i <= n; ++i) b[i] = k.rhs[i - 1];
        SolveSystem(a, b, pivots, n);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(b[i], k.solution[i - 1], 1e-15) << "x" << i;
    }
}

TEST(LuDecompositionTest, ZeroDiagonalIsNotGuardedBySolve) {
    DenseMatrix a = Matrix({{0, 1, 2}, {0, 3, 4}, {0, 5, 7}});
    std::vector<int> pivots(4, 0);
    Decompose(a, pivots, 3);
    std::vector<double> b = {0, 1, 1, 1};
    SolveSystem(a, b, pivots, 3);
    EXPECT_FALSE(std::isfinite(b[1]));
}

/// A random system that is well conditioned (diagonally weighted), with its solution.
struct RandomSystem {
    DenseMatrix a;
    std::vector<double> x, b;  // 1-based
};

RandomSystem MakeRandomSystem(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    RandomSystem s{DenseMatrix(1, n, 1, n), std::vector<double>(n + 1, 0.0),
                   std::vector<double>(n + 1, 0.0)};
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) s.a[r][c] = value(random) + (r == c ? 0.5 * n : 0.0);
    }
    for (int i = 1; i <= n; ++i) s.x[i] = value(random);
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) s.b[r] += s.a[r][c] * s.x[c];
    }
    return s;
}

TEST(LuDecompositionTest, OwnEliminationAndLapackSolveTheSameSystem) {
    for (const int n : {1, 2, 7, 40}) {
        SCOPED_TRACE(n);
        const RandomSystem s = MakeRandomSystem(n, 17u + n);

        DenseMatrix own = s.a;
        std::vector<int> pivots(n + 1, 0);
        Decompose(own, pivots, n);
        std::vector<double> ownX = s.b;
        SolveSystem(own, ownX, pivots, n);

        DenseMatrix lapack = s.a;
        std::vector<int> lapackPivots;
        ASSERT_TRUE(LapackFactorise(lapack, lapackPivots));
        std::vector<double> lapackX = s.b;
        LapackSolve(lapack, lapackPivots, lapackX.data() + 1);

        for (int i = 1; i <= n; ++i) {
            EXPECT_NEAR(ownX[i], s.x[i], 1e-13);
            EXPECT_NEAR(lapackX[i], s.x[i], 1e-13);
        }
    }
}

TEST(LuDecompositionTest, LapackSolvesTheRowMajorMatrixNotItsTranspose) {
    DenseMatrix a = Matrix({{1, 2}, {3, 4}});
    std::vector<int> pivots;
    ASSERT_TRUE(LapackFactorise(a, pivots));
    std::vector<double> b = {5, 11};
    LapackSolve(a, pivots, b.data());
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 2.0, 1e-15);
}

TEST(LuDecompositionTest, LapackReportsAnExactlySingularMatrix) {
    DenseMatrix a = Matrix({{1, 2, 3}, {0, 0, 0}, {4, 5, 7}});
    std::vector<int> pivots;
    EXPECT_FALSE(LapackFactorise(a, pivots));
    DenseMatrix empty;
    EXPECT_TRUE(LapackFactorise(empty, pivots));
}

}  // namespace
}  // namespace quorl
