#pragma once

#include <cstddef>
#include <vector>

#include "numerics/PageArray.h"

namespace quorl {

/// A dense matrix in one contiguous block, row after row, addressed from a first row
/// and a first column index (1 for the solver's matrices): m[r][c] is row r, column c.
/// A plain value type: copies are deep. Entries start at 0; the block is a PageArray.
class DenseMatrix {
public:
    /// One row, addressed by column index.
    template <typename T>
    class Row {
    public:
        Row(T* first, int firstColumn) : first_(first), firstColumn_(firstColumn) {}
        T& operator[](int column) const { return first_[column - firstColumn_]; }
        /// The entry of the first column; the others follow it.
        T* data() const { return first_; }

    private:
        T* first_;
        int firstColumn_;
    };

    /// The empty matrix (no rows, no columns).
    DenseMatrix() = default;
    /// Rows firstRow..lastRow and columns firstColumn..lastColumn, all 0. An empty range
    /// gives no rows or no columns. Throws std::bad_alloc when the block cannot be held:
    /// its size overflows, or it is larger than the memory the machine has available.
    DenseMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn);
    DenseMatrix(const DenseMatrix& other);
    DenseMatrix& operator=(const DenseMatrix& other);
    DenseMatrix(DenseMatrix&& other) noexcept;
    DenseMatrix& operator=(DenseMatrix&& other) noexcept;
    ~DenseMatrix() = default;

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int firstRow() const { return firstRow_; }
    int firstColumn() const { return firstColumn_; }
    bool empty() const { return Count() == 0; }

    Row<double> operator[](int row) {
        return Row<double>(values_.data() + Offset(row), firstColumn_);
    }
    Row<const double> operator[](int row) const {
        return Row<const double>(values_.data() + Offset(row), firstColumn_);
    }

    /// The whole block, row after row (rows() * columns() values).
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }

    void SetZero();

    /// Keeps the rows and columns `kept` of a square matrix whose rows and columns share
    /// their indices (increasing indices, each once) and renumbers them from 1 in that
    /// order, in place: the block keeps its size, and what lies past the kept entries is
    /// no longer part of the matrix.
    void KeepSquare(const std::vector<int>& kept);

    /// Same index ranges and the same entries (compared as doubles: NaN differs).
    bool operator==(const DenseMatrix& other) const;

    /// True when a block of rows x columns doubles can be addressed and is not larger
    /// than the memory the machine has available (MemAvailable, else its physical memory).
    static bool CanHold(std::size_t rows, std::size_t columns);

private:
    /// rows() * columns(): the entries in use at the block's start.
    std::size_t Count() const {
        return static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_);
    }
    std::size_t Offset(int row) const {
        return static_cast<std::size_t>(row - firstRow_) * static_cast<std::size_t>(columns_);
    }

    int firstRow_ = 1;
    int firstColumn_ = 1;
    int rows_ = 0;
    int columns_ = 0;
    /// At least rows_ * columns_ values (more after KeepSquare); none when empty.
    PageArray<double> values_;
};

/// The solver's allocation of a matrix with rows firstRow..lastRow and columns
/// firstColumn..lastColumn. Throws std::bad_alloc as the constructor does.
DenseMatrix AllocMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn);

}  // namespace quorl
