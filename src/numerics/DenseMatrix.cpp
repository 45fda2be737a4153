/*
 * Stores a dense block of doubles row by row, addressed through inclusive row and column ranges
 * that need not start at 0. Construction weighs the requested size against the memory the system
 * reports and throws before allocating when it does not fit. Copies own separate storage, while
 * moves hand the storage over. A square matrix can also be reduced in place to a chosen set of its
 * indices.
 */
#include "numerics/DenseMatrix.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorl {

namespace {

/// The machine's physical memory in bytes, or the largest size when it is unknown.
std::size_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot supply, which must not reach the unsigned casts
    // below.
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::size_t>::max();
    const auto p = static_cast<std::size_t>(pages), s = static_cast<std::size_t>(pageSize);
    if (p > std::numeric_limits<std::size_t>::max() / s)
        return std::numeric_limits<std::size_t>::max();
    return p * s;
}

/// The bytes a new block can fill without driving the machine out of memory: the
/// kernel's estimate of available memory (MemAvailable), else the physical memory.
/// A block is filled entirely, so all of it becomes resident.
std::size_t UsableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        unsigned long long kib = 0;
        // The result is 1 only on the line with this label and a number; other lines give 0 and
        // the loop goes on.
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) {
            // Capping the count first keeps the multiplication by 1024 from wrapping around.
            return std::min<unsigned long long>(kib,
                                                std::numeric_limits<std::size_t>::max() / 1024) *
                   1024;
        }
    }
    // Reached when the file cannot be opened or has no such line.
    return PhysicalMemory();
}

}  // namespace

bool DenseMatrix::operator==(const DenseMatrix& other) const {
    // The shapes are compared first, so std::equal runs only over blocks of equal size. Values
    // compare as doubles: a NaN makes a matrix unequal even to its own copy.
    return firstRow_ == other.firstRow_ && firstColumn_ == other.firstColumn_ &&
           rows_ == other.rows_ && columns_ == other.columns_ &&
           std::equal(values_.data(), values_.data() + Count(), other.values_.data());
}

bool DenseMatrix::CanHold(std::size_t rows, std::size_t columns) {
    constexpr std::size_t kMaxBytes = std::numeric_limits<std::size_t>::max();
    // Dividing instead of multiplying detects the overflow before it happens; the test for 0
    // columns avoids a division by zero.
    if (columns != 0 && rows > kMaxBytes / columns) return false;
    const std::size_t count = rows * columns;
    if (count > kMaxBytes / sizeof(double)) return false;
    // For example, 10000 by 10000 entries need 800,000,000 bytes.
    return count * sizeof(double) <= UsableMemory();
}

DenseMatrix::DenseMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn)
    : firstRow_(firstRow), firstColumn_(firstColumn) {
    // Widened before subtracting, since the span of two ints can exceed int. The range 1 to 3
    // gives 3 rows, and 1 to 0 gives none.
    const long long rows = std::max(0LL, static_cast<long long>(lastRow) - firstRow + 1);
    const long long columns = std::max(0LL, static_cast<long long>(lastColumn) - firstColumn + 1);
    if (rows > std::numeric_limits<int>::max() || columns > std::numeric_limits<int>::max() ||
        !CanHold(static_cast<std::size_t>(rows), static_cast<std::size_t>(columns))) {
        throw std::bad_alloc();
    }
    values_ = PageArray<double>(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    rows_ = static_cast<int>(rows);
    columns_ = static_cast<int>(columns);
}

DenseMatrix::DenseMatrix(const DenseMatrix& other)
    : firstRow_(other.firstRow_),
      firstColumn_(other.firstColumn_),
      rows_(other.rows_),
      columns_(other.columns_),
      values_(other.Count()) {
    std::copy(other.values_.data(), other.values_.data() + other.Count(), values_.data());
}

DenseMatrix& DenseMatrix::operator=(const DenseMatrix& other) {
    // The copy is complete before the move assignment touches this matrix, so a failed allocation
    // leaves the old contents intact.
    if (this != &other) *this = DenseMatrix(other);
    return *this;
}

DenseMatrix::DenseMatrix(DenseMatrix&& other) noexcept
    : firstRow_(other.firstRow_),
      firstColumn_(other.firstColumn_),
      rows_(std::exchange(other.rows_, 0)),
      columns_(std::exchange(other.columns_, 0)),
      values_(std::move(other.values_)) {}

DenseMatrix& DenseMatrix::operator=(DenseMatrix&& other) noexcept {
    firstRow_ = other.firstRow_;
    firstColumn_ = other.firstColumn_;
    rows_ = std::exchange(other.rows_, 0);
    columns_ = std::exchange(other.columns_, 0);
    values_ = std::move(other.values_);
    return *this;
}

void DenseMatrix::SetZero() { std::fill(values_.data(), values_.data() + Count(), 0.0); }

// Compacts to the rows and columns listed in kept, without a second block. With indices 1 to 4 and
// kept = {2, 4}, the entries at positions 5, 7, 13 and 15 move to positions 0 to 3.
void DenseMatrix::KeepSquare(const std::vector<int>& kept) {
    if (rows_ != columns_ || firstRow_ != firstColumn_) {
        throw std::logic_error("DenseMatrix::KeepSquare: not square");
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Strictly increasing order also rules out duplicates, and the forward copy below relies
        // on it: otherwise a write could overwrite an entry still to be read.
        if (kept[i] < firstRow_ || kept[i] >= firstRow_ + rows_ ||
            (i > 0 && kept[i] <= kept[i - 1])) {
            throw std::logic_error(
                "DenseMatrix::KeepSquare: indices not increasing within the matrix");
        }
    }
    // Kept row i moves to the block's row i of kept.size() entries: at or before where it
    // was, and each entry at or before the entries of its row still to be read.
    const std::size_t count = kept.size();
    double* const values = values_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double* const from = values + Offset(kept[i]);
        double* const to = values + i * count;
        for (std::size_t j = 0; j < count; ++j) to[j] = from[kept[j] - firstColumn_];
    }
    // Numbering restarts at 1 whatever the first index was, so callers must map old indices
    // through kept. An empty list leaves a 0 by 0 matrix.
    rows_ = columns_ = static_cast<int>(count);
    firstRow_ = firstColumn_ = 1;
}

// The bounds are inclusive: 1, 3, 0, 4 gives 3 rows of 5 columns.
DenseMatrix AllocMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    return DenseMatrix(firstRow, lastRow, firstColumn, lastColumn);
}

}  // namespace quorl
