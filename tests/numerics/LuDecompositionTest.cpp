/*
 * Checks two LU solvers, the elimination behind Decompose and the LAPACK one, against hand-worked
 * factors and known solutions. The first works on 1-based data, so its vectors carry an unused
 * element 0, while the LAPACK calls take 0-based right-hand sides. Both factorise in place, and a
 * solve needs the factors and pivots of the same call, so a test that still needs its matrix
 * factorises a copy. The later tests split the LAPACK factorisation into panels and judge it by
 * its pivots, factors and backward error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"
#include "numerics/LuDecomposition.h"

namespace quorl {
namespace {

// Builds a square 1-based matrix from 0-based rows. The size comes from the number of rows, so
// each row must hold at least that many entries.
DenseMatrix Matrix(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    DenseMatrix a(1, n, 1, n);
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) a[r][c] = rows[r - 1][c - 1];
    }
    return a;
}

// The tolerance is absolute, yet 1e-15 still tells apart the entries near 1e-12 of the tiny-pivot
// case.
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
    // The upper factor lies on and above the diagonal, the negated multipliers below it. For {{1,
    // 2}, {3, 4}} the rows swap, the multiplier is stored as -1/3, and 2 - 4/3 leaves 2/3.
    std::vector<std::vector<double>> factors;
    std::vector<int> pivots;  // entries 1..n-1
    // Both stay empty in a case that checks the factors alone.
    std::vector<double> rhs, solution;
};

TEST(LuDecompositionTest, HandWorkedCases) {
    // Numbers separate the threshold cases. With 1e-11 in the pivot row, a full update would leave
    // 3 - 0.5e-11, which the 1e-15 tolerance rejects; a plain 3 is wanted. With the tiny pivot,
    // column 1 is swapped but its rows' other entries stay put. Step 2 then picks 5 over 3, stores
    // -0.6 and leaves 4 - 0.6 * 7 = -0.2, while column 1 keeps its order.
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

// Pins the outcome for factors whose first diagonal entry is 0: the solve yields a non-finite
// value. By hand, x3 = -2 and x2 = 3, which leaves x1 = 2 / 0.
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

// The solution is drawn first and b computed from it, so a solver can be compared with known
// values. The diagonal gains 0.5 * n, which is 20 for n = 40, against other entries of magnitude
// at most 1. The fixed seed repeats the same system on every run.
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
        // Skips the unused element 0, so the solve writes x1 to xn where the comparison below
        // reads them.
        LapackSolve(lapack, lapackPivots, lapackX.data() + 1);

        for (int i = 1; i <= n; ++i) {
            EXPECT_NEAR(ownX[i], s.x[i], 1e-13);
            EXPECT_NEAR(lapackX[i], s.x[i], 1e-13);
        }
    }
}

// The right-hand side tells the two readings apart: the matrix as written gives (1, 2), its
// transpose would give (6.5, -0.5).
TEST(LuDecompositionTest, LapackSolvesTheRowMajorMatrixNotItsTranspose) {
    DenseMatrix a = Matrix({{1, 2}, {3, 4}});
    std::vector<int> pivots;
    ASSERT_TRUE(LapackFactorise(a, pivots));
    std::vector<double> b = {5, 11};
    LapackSolve(a, pivots, b.data());
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 2.0, 1e-15);
}

// The zero row makes a pivot exactly 0 with no rounding involved, so the result doesn't hang on a
// tolerance. An empty matrix counts as factorised.
TEST(LuDecompositionTest, LapackReportsAnExactlySingularMatrix) {
    DenseMatrix a = Matrix({{1, 2, 3}, {0, 0, 0}, {4, 5, 7}});
    std::vector<int> pivots;
    EXPECT_FALSE(LapackFactorise(a, pivots));
    DenseMatrix empty;
    EXPECT_TRUE(LapackFactorise(empty, pivots));
}

/// The largest |b - a x| over the largest |a| |x|: the backward error of a solve of the
/// n x n system a, stored row after row or column after column.
template <typename T>
double BackwardError(const T* a, bool rowMajor, int n, const std::vector<T>& x,
                     const std::vector<T>& b) {
    // Reads either storage order through one index: for n = 3, entry (1, 2) is element 5 row after
    // row and element 7 column after column. The cast to double keeps the residual of a float
    // solve from being lost in float rounding.
    const auto entry = [a, rowMajor, n](int r, int c) {
        const auto [outer, inner] = rowMajor ? std::pair{r, c} : std::pair{c, r};
        return static_cast<double>(a[static_cast<std::size_t>(outer) * n + inner]);
    };
    double residual = 0.0, scale = 0.0;
    for (int r = 0; r < n; ++r) {
        double sum = b[r], size = 0.0;
        for (int c = 0; c < n; ++c) {
            const double term = entry(r, c) * x[c];
            sum -= term;
            size += std::fabs(term);
        }
        residual = std::max(residual, std::fabs(sum));
        scale = std::max(scale, size);
    }
    // A NaN in x makes each row's sums NaN; std::max then keeps its first argument, so this
    // becomes 0 / 0, and the NaN fails the callers' EXPECT_LT.
    return residual / scale;
}

// A size and a bound on the work between two questions that make three panels (of
// 256, 256 and 188 columns), with entries of one scale, so that rows are interchanged
// across the panels' borders.
constexpr int kPanelled = 700;
constexpr double kSmallPanels = 1e6;

// Unlike MakeRandomSystem, adds nothing to the diagonal, which would favour pivots that need no
// interchange.
DenseMatrix RandomMatrix(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    DenseMatrix a(1, kPanelled, 1, kPanelled);
    for (int r = 1; r <= kPanelled; ++r) {
        for (int c = 1; c <= kPanelled; ++c) a[r][c] = value(random);
    }
    return a;
}

TEST(PanelFactorisationTest, MatchesOneCallAndAsksBetweenPanels) {
    // The production bound splits only systems of more than about 2150 unknowns.
    EXPECT_EQ(FactorisePanelWidth(2000), 2000);
    EXPECT_EQ(FactorisePanelWidth(8000), kFactorisePanel);
    EXPECT_EQ(FactorisePanelWidth(4000), 576);
    EXPECT_EQ(FactorisePanelWidth(kPanelled, kSmallPanels), kFactorisePanel);
    const DenseMatrix a = RandomMatrix(5u);
    DenseMatrix plain = a;
    std::vector<int> plainPivots;
    ASSERT_TRUE(LapackFactorise(plain, plainPivots));
    DenseMatrix panelled = a;
    std::vector<int> pivots;
    // The callback's answer is true to stop. This one counts its calls and always answers false;
    // three panels give two questions, as none follows the last panel.
    int questions = 0;
    ASSERT_EQ(LapackFactorise(
                  panelled, pivots, [&questions] { return ++questions < 0; }, kSmallPanels),
              FactoriseOutcome::Done);
    EXPECT_EQ(questions, 2);
    // Equal pivots come first because the factors can be compared entry by entry only when their
    // rows are in the same order. The entries themselves may differ by rounding, hence a bound
    // relative to the largest.
    EXPECT_EQ(pivots, plainPivots);
    double difference = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < std::size_t{kPanelled} * kPanelled; ++i) {
        difference = std::max(difference, std::fabs(panelled.data()[i] - plain.data()[i]));
        largest = std::max(largest, std::fabs(plain.data()[i]));
    }
    EXPECT_LT(difference, 1e-12 * largest);
    std::mt19937 random(6u);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(kPanelled), b(kPanelled, 0.0);
    for (double& v : x) v = value(random);
    for (int r = 0; r < kPanelled; ++r) {
        for (int c = 0; c < kPanelled; ++c) b[r] += a[r + 1][c + 1] * x[c];
    }
    // Indexed by split: 0 holds the error of the single call, 1 that of the panels.
    double errors[2] = {};
    for (const bool split : {false, true}) {
        std::vector<double> solved = b;
        LapackSolve(split ? panelled : plain, split ? pivots : plainPivots, solved.data());
        errors[split] = BackwardError(a.data(), true, kPanelled, solved, b);
    }
    EXPECT_LT(errors[1], 1e-13);
    // The small absolute term keeps the bound usable when the single call's error is close to 0.
    EXPECT_LT(errors[1], 4.0 * errors[0] + 1e-16);
}

TEST(PanelFactorisationTest, StopsSingularAndSinglePrecision) {
    const DenseMatrix a = RandomMatrix(9u);
    std::vector<int> pivots;
    {
        DenseMatrix stopped = a;
        int questions = 0;
        EXPECT_EQ(LapackFactorise(
                      stopped, pivots, [&questions] { return ++questions > 0; }, kSmallPanels),
                  FactoriseOutcome::Stopped);
        EXPECT_EQ(questions, 1);
    }
    {
        // A zero row of the row-major block is a zero column of LAPACK's matrix, met in
        // the last panel.
        DenseMatrix singular = a;
        // Row 697 is LAPACK's 0-based column 696, and the last panel starts at 512. Elimination
        // keeps a zero column exactly zero, so the first two panels finish before the singular
        // pivot is met.
        for (int c = 1; c <= kPanelled; ++c) singular[kPanelled - 3][c] = 0.0;
        EXPECT_EQ(LapackFactorise(
                      singular, pivots, [] { return false; }, kSmallPanels),
                  FactoriseOutcome::Singular);
    }
    // Single precision: the panels' factors solve as well as one sgetrf's do.
    const std::vector<float> single(a.data(), a.data() + std::size_t{kPanelled} * kPanelled);
    std::mt19937 random(10u);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(kPanelled), b(kPanelled, 0.0f);
    for (float& v : x) v = value(random);
    for (int r = 0; r < kPanelled; ++r) {
        // Summed in double, so that each entry of b is rounded to float just once. The index reads
        // the block column after column, which makes this system the transpose of a.
        double sum = 0.0;
        for (int c = 0; c < kPanelled; ++c)
            sum += static_cast<double>(single[static_cast<std::size_t>(c) * kPanelled + r]) * x[c];
        b[r] = static_cast<float>(sum);
    }
    double errors[2] = {};
    for (const bool split : {false, true}) {
        std::vector<float> factors = single;
        int questions = 0;
        // The overload without a callback returns a bool, mapped here to an outcome so that both
        // paths share the checks below.
        const FactoriseOutcome outcome =
            split ? LapackFactoriseSingle(
                        factors.data(), kPanelled, pivots, [&questions] { return ++questions < 0; },
                        kSmallPanels)
                  : (LapackFactoriseSingle(factors.data(), kPanelled, pivots)
                         ? FactoriseOutcome::Done
                         : FactoriseOutcome::Singular);
        ASSERT_EQ(outcome, FactoriseOutcome::Done);
        EXPECT_EQ(questions, split ? 2 : 0);
        std::vector<float> solved = b;
        LapackSolveSingle(factors.data(), kPanelled, pivots, solved.data(), 1);
        errors[split] = BackwardError(single.data(), false, kPanelled, solved, b);
    }
    EXPECT_LT(errors[1], 1e-5);
    EXPECT_LT(errors[1], 4.0 * errors[0] + 1e-7);
    std::vector<float> stopped = single;
    EXPECT_EQ(LapackFactoriseSingle(
                  stopped.data(), kPanelled, pivots, [] { return true; }, kSmallPanels),
              FactoriseOutcome::Stopped);
}

}  // namespace
}  // namespace quorl
