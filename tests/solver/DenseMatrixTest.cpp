/*
 * Pins down the matrix's storage and limits: inclusive index ranges with any start, one zeroed
 * block behind them, independent copies, and std::bad_alloc for sizes that cannot be held.
 */
#include <gtest/gtest.h>

#include <new>

#include "solver/DenseMatrix.h"

namespace quorl {
namespace {

TEST(DenseMatrixTest, OneBlockRowAfterRowAddressedFromTheFirstIndices) {
    DenseMatrix m = AllocMatrix(1, 3, 1, 2);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.columns(), 2);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(m[r][c], 0.0);
            m[r][c] = 10 * r + c;
        }
    }
    const double expected[] = {11, 12, 21, 22, 31, 32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.data()[i], expected[i]);

    // Offsets count from each range's start: [1][6] lies at (1 - 0) * 2 + (6 - 5) = 3.
    DenseMatrix shifted = AllocMatrix(0, 1, 5, 6);
    shifted[0][5] = 1.0;
    shifted[1][6] = 4.0;
    EXPECT_EQ(shifted.data()[0], 1.0);
    EXPECT_EQ(shifted.data()[3], 4.0);

    const DenseMatrix copy = m;
    m[2][2] = -1.0;
    EXPECT_EQ(copy[2][2], 22.0);
}

TEST(DenseMatrixTest, EmptyRangesGiveAnEmptyMatrix) {
    // A last index one below the first means no elements, not an error.
    const DenseMatrix m = AllocMatrix(1, 0, 1, 0);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.rows(), 0);
}

TEST(DenseMatrixTest, BlocksThatCannotBeHeldAreAnAllocationFailure) {
    // 10^6 x 10^6 doubles are 8 TB; 2^31 x 2^31 overflows the byte count.
    EXPECT_FALSE(DenseMatrix::CanHold(1000000, 1000000));
    EXPECT_FALSE(DenseMatrix::CanHold(std::size_t{1} << 31, std::size_t{1} << 31));
    // 2^62 * 4 is 2^64, which wraps to 0 in a 64-bit size_t.
    EXPECT_FALSE(DenseMatrix::CanHold(std::size_t{1} << 62, 4));
    EXPECT_TRUE(DenseMatrix::CanHold(1000, 1000));
    EXPECT_THROW(AllocMatrix(1, 1000000, 1, 1000000), std::bad_alloc);
    // The range spans 4294967295 rows, more than an int can count.
    EXPECT_THROW(AllocMatrix(-2147483647, 2147483647, 1, 2), std::bad_alloc);
}

}  // namespace
}  // namespace quorl
