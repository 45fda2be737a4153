/*
 * Checks a matrix that keeps its entries in one block, row after row, while callers address it by
 * index ranges of their own choosing. The tests write through the two indices and read back
 * through the raw block, so that both views are held to the same layout. They also cover zeroed
 * and aligned storage, copies and moves, sizes that must be refused, and the in-place reduction to
 * chosen rows and columns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "numerics/DenseMatrix.h"

namespace quorl {
namespace {

TEST(DenseMatrixTest, OneBlockRowAfterRowAddressedFromTheFirstIndices) {
    DenseMatrix m = AllocMatrix(1, 3, 1, 2);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.columns(), 2);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(m[r][c], 0.0);
            // The value spells out its place, so 21 is row 2, column 1, and a swapped or shifted
            // entry shows at once.
            m[r][c] = 10 * r + c;
        }
    }
    const double expected[] = {11, 12, 21, 22, 31, 32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.data()[i], expected[i]);

    // Rows 0 to 1 and columns 5 to 6: entry [1][6] lies one row of two plus one column in, at
    // offset 3.
    DenseMatrix shifted = AllocMatrix(0, 1, 5, 6);
    shifted[0][5] = 1.0;
    shifted[1][6] = 4.0;
    EXPECT_EQ(shifted.data()[0], 1.0);
    EXPECT_EQ(shifted.data()[3], 4.0);

    const DenseMatrix copy = m;
    // Changing the original after the copy shows that the copy has a block of its own.
    m[2][2] = -1.0;
    EXPECT_EQ(copy[2][2], 22.0);
}

TEST(DenseMatrixTest, BlocksOfEverySizeStartAtZeroAndHoldTheirLastEntry) {
    // From the heap, from small pages, and placed for huge pages (a length that is not a
    // whole number of them).
    struct Case {
        int rows, columns;
    };
    // The last case takes 2 x 1048577 x 8 = 16777232 bytes, 16 more than eight pages of 2 MiB.
    for (const Case c :
         {Case{3, 5}, Case{100, 100}, Case{400, 400}, Case{1000, 700}, Case{2, 1048577}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        DenseMatrix m = AllocMatrix(1, c.rows, 1, c.columns);
        const std::size_t size = static_cast<std::size_t>(c.rows) * c.columns;
        std::size_t nonZero = 0;
        // Counts the entries that are not zero, so a bad block gives one failure instead of up to
        // two million.
        for (std::size_t i = 0; i < size; ++i) nonZero += m.data()[i] != 0.0;
        EXPECT_EQ(nonZero, 0u);
        m[c.rows][c.columns] = 7.0;
        DenseMatrix moved = std::move(m);
        EXPECT_EQ(moved.data()[size - 1], 7.0);
        const DenseMatrix copy = moved;
        EXPECT_EQ(copy[c.rows][c.columns], 7.0);
        // From 1 MiB on, the block must start on a 2 MiB boundary, and a copy's block as well; 400
        // x 400 (1280000 bytes) is the smallest case here to reach that.
        if (size * sizeof(double) >= (std::size_t{1} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved.data()) % (std::size_t{2} << 20), 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.data()) % (std::size_t{2} << 20), 0u);
        }
    }
}

TEST(DenseMatrixTest, EmptyRangesGiveAnEmptyMatrix) {
    const DenseMatrix m = AllocMatrix(1, 0, 1, 0);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.rows(), 0);
}

TEST(DenseMatrixTest, BlocksThatCannotBeHeldAreAnAllocationFailure) {
    // 10^6 x 10^6 doubles are 8 TB; 2^31 x 2^31 overflows the byte count.
    EXPECT_FALSE(DenseMatrix::CanHold(1000000, 1000000));
    EXPECT_FALSE(DenseMatrix::CanHold(std::size_t{1} << 31, std::size_t{1} << 31));
    // 2^62 x 4 is 2^64, so the count of entries already wraps to 0 in 64 bits, before any size in
    // bytes is formed.
    EXPECT_FALSE(DenseMatrix::CanHold(std::size_t{1} << 62, 4));
    EXPECT_TRUE(DenseMatrix::CanHold(1000, 1000));
    EXPECT_THROW(AllocMatrix(1, 1000000, 1, 1000000), std::bad_alloc);
    // The range spans 4294967295 rows, more than a 32-bit int can count.
    EXPECT_THROW(AllocMatrix(-2147483647, 2147483647, 1, 2), std::bad_alloc);
}

TEST(DenseMatrixTest, KeepSquareCompactsTheKeptRowsAndColumnsInPlace) {
    DenseMatrix a(1, 6, 1, 6);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 6; ++c) a[r][c] = 10 * r + c;
    }
    const std::vector<int> kept = {1, 2, 4, 6};
    a.KeepSquare(kept);
    ASSERT_EQ(a.rows(), 4);
    ASSERT_EQ(a.columns(), 4);
    for (int i = 1; i <= 4; ++i) {
        // For example, new entry [3][4] is the old row 4, column 6, which held 46.
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(a[i][j], 10 * kept[i - 1] + kept[j - 1]) << i << j;
    }
    // Copies and comparisons see the kept matrix only.
    DenseMatrix copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.data()[15], 66.0);

    DenseMatrix b(1, 3, 1, 3);
    // The kept indices must ascend and lie within the matrix, which must be square; otherwise the
    // call throws.
    EXPECT_THROW(b.KeepSquare({2, 1}), std::logic_error);
    EXPECT_THROW(b.KeepSquare({1, 4}), std::logic_error);
    DenseMatrix rectangular(1, 2, 1, 3);
    EXPECT_THROW(rectangular.KeepSquare({1}), std::logic_error);
    b.KeepSquare({});
    EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace quorl
