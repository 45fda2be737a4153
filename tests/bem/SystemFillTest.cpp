/*
 * Compares the two ways of filling the linear system, Shared and Plain, on example problems. Fill
 * meshes a problem, prepares a matrix with a chosen starting value and has FillSystem write into
 * it; the tests then compare matrices or watch the progress calls. Shared results must match bit
 * for bit across thread counts, while Shared and Plain may differ by rounding. The OpenMP thread
 * count belongs to the whole process, so tests that change it put it back.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "bem/SystemFill.h"

namespace quorl {
namespace {

using test::ReadExample;

/// A problem's uniform discretisation and its system, filled by `method` into a matrix
/// that starts out holding `initial` everywhere.
struct FilledSystem {
    Discretisation mesh;
    DenseMatrix matrix;
};

// The matrix is sized from the mesh's numbering, so meshing has to come first. `initial` lets a
// caller plant a value that exposes entries the fill leaves untouched.
FilledSystem Fill(const Problem& problem, FillMethod method = FillMethod::Shared,
                  double initial = 0.0, const FillProgress& progress = {}) {
    FilledSystem system{MeshProblem(problem, {}), {}};
    const int n = static_cast<int>(system.mesh.numbering.SystemSize());
    // Rows and columns run from 1 to n, matching the numbering of the unknowns.
    system.matrix = DenseMatrix(1, n, 1, n);
    std::fill(system.matrix.data(), system.matrix.data() + system.matrix.rows() * n, initial);
    FillSystem(problem, system.mesh, method, false, system.matrix, progress);
    return system;
}

// The shapes are compared first, so that memcmp reads the same number of bytes from both. Unlike
// ==, a bit comparison tells 0.0 from -0.0 and accepts identical NaNs.
bool SameBits(const DenseMatrix& a, const DenseMatrix& b) {
    return a.rows() == b.rows() && a.columns() == b.columns() &&
           std::memcmp(a.data(), b.data(), sizeof(double) * a.rows() * a.columns()) == 0;
}

TEST(SystemFillTest, SharedFillDoesNotDependOnTheThreadCountAndWritesEveryEntry) {
    // Segments and a ground, circles, parabolas, the mirror. The shared fill does not
    // clear the matrix first: it must leave nothing of what was there before.
    for (const char* example : {"coupled-microstrips.quorlin", "coax.quorlin",
                                "parabolic-edges.quorlin", "wire-over-mirror.quorlin"}) {
        SCOPED_TRACE(example);
        const Problem problem = ReadExample(example);
        const int saved = omp_get_max_threads();
        omp_set_num_threads(1);
        const DenseMatrix single = Fill(problem).matrix;
        omp_set_num_threads(2);
        const DenseMatrix two = Fill(problem).matrix;
        // NaN survives any sum it enters, so an entry that was skipped, or added to without being
        // set first, differs from the run that began with zeros.
        const DenseMatrix overwritten =
            Fill(problem, FillMethod::Shared, std::numeric_limits<double>::quiet_NaN()).matrix;
        omp_set_num_threads(saved);
        EXPECT_TRUE(SameBits(single, two));
        EXPECT_TRUE(SameBits(single, overwritten));
    }
}

TEST(SystemFillTest, ProgressComesFromTheCallingThreadInOrder) {
    const Problem problem = ReadExample("coupled-microstrips.quorlin");
    const int saved = omp_get_max_threads();
    omp_set_num_threads(2);
    for (const FillMethod method : {FillMethod::Shared, FillMethod::Plain}) {
        std::vector<double> fractions;
        bool otherThread = false;
        const std::thread::id caller = std::this_thread::get_id();
        Fill(problem, method, 0.0, [&](double fraction) {
            // Only the calling thread may touch the receiver's state.
            if (std::this_thread::get_id() != caller) {
                otherThread = true;
                return;
            }
            fractions.push_back(fraction);
        });
        EXPECT_FALSE(otherThread);
        ASSERT_FALSE(fractions.empty());
        // Equal neighbours pass too. Being sorted, the list lies wholly in (0, 1] once its first
        // and last values do.
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_GT(fractions.front(), 0.0);
        EXPECT_LE(fractions.back(), 1.0);
    }
    omp_set_num_threads(saved);
}

class FillExampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FillExampleTest, SharedFillGivesThePlainFillsSystem) {
    const Problem problem = ReadExample(GetParam());
    const DenseMatrix shared = Fill(problem).matrix;
    // Starting from NaN also tests the plain fill: a leftover NaN makes the comparison below
    // false, and the assertion fails.
    const DenseMatrix plain =
        Fill(problem, FillMethod::Plain, std::numeric_limits<double>::quiet_NaN()).matrix;
    ASSERT_EQ(shared.rows(), plain.rows());
    // Entry by entry, against the largest entry of the row: only rounding differs.
    for (int r = 1; r <= plain.rows(); ++r) {
        // The tolerance scales with the row, so small entries that come from cancelling larger
        // terms are not held to their own size. A largest entry of 2 allows a difference of 2e-14;
        // a row of zeros must match exactly.
        double largest = 0.0;
        for (int c = 1; c <= plain.columns(); ++c)
            largest = std::max(largest, std::fabs(plain[r][c]));
        for (int c = 1; c <= plain.columns(); ++c) {
            ASSERT_LE(std::fabs(shared[r][c] - plain[r][c]), 1e-14 * largest)
                << "row " << r << ", column " << c;
        }
    }
}

// Each shipped example becomes a test of its own, so a failure names the example.
INSTANTIATE_TEST_SUITE_P(Examples, FillExampleTest, ::testing::ValuesIn(test::kShippedExamples),
                         test::ExampleTestName);

}  // namespace
}  // namespace quorl
