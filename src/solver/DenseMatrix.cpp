#include "solver/DenseMatrix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace quorl {

namespace {

/// The machine's physical memory in bytes, or the largest size when it is unknown.
std::size_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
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
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) {
            return std::min<unsigned long long>(kib,
                                                std::numeric_limits<std::size_t>::max() / 1024) *
                   1024;
        }
    }
    return PhysicalMemory();
}
/// Blocks from this size on are mapped from the system directly.
constexpr std::size_t kMappedBytes = std::size_t{64} << 10;
/// The size of a transparent huge page on x86-64 and most 64-bit ARM kernels.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
/// Blocks from this size on are placed for huge pages.
constexpr std::size_t kHugePageBlockBytes = 2 * kHugePageBytes;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

#ifdef MADV_POPULATE_WRITE
/// Faults the pages of a mapped block in, a huge page's worth a call, on all threads.
/// The block is written whole anyway; one fault per page at the first writes costs far
/// more (on a virtual machine, twenty times more for small pages), and a page the threads
/// of the fill first touch together stalls them all while one zeroes it. Where the
/// machine must first back the pages (a virtual machine's memory given back to its host),
/// the threads fault them in about twice as fast as one. False when the system has no
/// memory for them; a kernel without populating (before Linux 5.14) leaves the faults to
/// the first writes.
bool Populate(void* block, std::size_t length) {
    const long chunks = static_cast<long>((length + kHugePageBytes - 1) / kHugePageBytes);
    int refused = 0;
#pragma omp parallel for schedule(static) reduction(+ : refused) if (chunks > 1)
    for (long c = 0; c < chunks; ++c) {
        const std::size_t offset = static_cast<std::size_t>(c) * kHugePageBytes;
        const std::size_t bytes = std::min(kHugePageBytes, length - offset);
        if (madvise(static_cast<char*>(block) + offset, bytes, MADV_POPULATE_WRITE) != 0 &&
            errno == ENOMEM) {
            ++refused;
        }
    }
    return refused == 0;
}
#endif

/// Zeroed pages from the system for at least `bytes` (at most the largest size less
/// three huge pages), all faulted in. A large block starts on a huge-page boundary and is
/// a whole number of huge pages long, so that all of it can be backed by huge pages
/// (where mmap places it, its first and last megabytes would be small pages). Returns the
/// block and its mapped length; null when the system refuses.
std::pair<void*, std::size_t> MapBlock(std::size_t bytes) {
    const bool huge = bytes >= kHugePageBlockBytes;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
    const std::size_t length = RoundUp(bytes, huge ? kHugePageBytes : page);
    const std::size_t reserved = huge ? length + kHugePageBytes : length;
    void* const mapped =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {nullptr, 0};
    void* block = mapped;
    if (huge) {
        // Keep [start, start + length) of the reservation; return the rest.
        const auto base = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t start = RoundUp(base, kHugePageBytes);
        const std::size_t head = start - base;
        if (head != 0) munmap(mapped, head);
        const std::size_t tail = reserved - head - length;
        block = static_cast<char*>(mapped) + head;
        if (tail != 0) munmap(static_cast<char*>(block) + length, tail);
#ifdef MADV_HUGEPAGE
        madvise(block, length, MADV_HUGEPAGE);  // a hint: refusal changes nothing
#endif
    }
#ifdef MADV_POPULATE_WRITE
    if (!Populate(block, length)) {
        munmap(block, length);
        return {nullptr, 0};
    }
#endif
    return {block, length};
}

}  // namespace

void DenseMatrix::Release::operator()(double* values) const {
    if (mappedBytes != 0) {
        munmap(values, mappedBytes);
    } else {
        std::free(values);
    }
}

bool DenseMatrix::CanHold(std::size_t rows, std::size_t columns) {
    constexpr std::size_t kMaxBytes = std::numeric_limits<std::size_t>::max();
    if (columns != 0 && rows > kMaxBytes / columns) return false;
    const std::size_t count = rows * columns;
    if (count > kMaxBytes / sizeof(double)) return false;
    return count * sizeof(double) <= UsableMemory();
}

DenseMatrix::DenseMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn)
    : firstRow_(firstRow), firstColumn_(firstColumn) {
    const long long rows = std::max(0LL, static_cast<long long>(lastRow) - firstRow + 1);
    const long long columns = std::max(0LL, static_cast<long long>(lastColumn) - firstColumn + 1);
    if (rows > std::numeric_limits<int>::max() || columns > std::numeric_limits<int>::max() ||
        !CanHold(static_cast<std::size_t>(rows), static_cast<std::size_t>(columns))) {
        throw std::bad_alloc();
    }
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const std::size_t bytes = size * sizeof(double);
    if (bytes >= kMappedBytes) {
        // Anonymous pages read as zero; huge pages make their first touch and the
        // factorisation's walks over the block cheaper.
        if (bytes > std::numeric_limits<std::size_t>::max() - 3 * kHugePageBytes)
            throw std::bad_alloc();
        const auto [block, length] = MapBlock(bytes);
        if (block == nullptr) throw std::bad_alloc();
        values_ = std::unique_ptr<double[], Release>(static_cast<double*>(block), Release{length});
    } else if (size != 0) {
        values_.reset(static_cast<double*>(std::calloc(size, sizeof(double))));
        if (!values_) throw std::bad_alloc();
    }
    rows_ = static_cast<int>(rows);
    columns_ = static_cast<int>(columns);
    size_ = size;
}

DenseMatrix::DenseMatrix(const DenseMatrix& other)
    : firstRow_(other.firstRow_),
      firstColumn_(other.firstColumn_),
      rows_(other.rows_),
      columns_(other.columns_),
      size_(other.size_) {
    if (size_ == 0) return;
    values_.reset(static_cast<double*>(std::malloc(size_ * sizeof(double))));
    if (!values_) throw std::bad_alloc();
    std::copy(other.values_.get(), other.values_.get() + size_, values_.get());
}

DenseMatrix& DenseMatrix::operator=(const DenseMatrix& other) {
    if (this != &other) *this = DenseMatrix(other);
    return *this;
}

DenseMatrix::DenseMatrix(DenseMatrix&& other) noexcept
    : firstRow_(other.firstRow_),
      firstColumn_(other.firstColumn_),
      rows_(std::exchange(other.rows_, 0)),
      columns_(std::exchange(other.columns_, 0)),
      values_(std::move(other.values_)),
      size_(std::exchange(other.size_, 0)) {}

DenseMatrix& DenseMatrix::operator=(DenseMatrix&& other) noexcept {
    firstRow_ = other.firstRow_;
    firstColumn_ = other.firstColumn_;
    rows_ = std::exchange(other.rows_, 0);
    columns_ = std::exchange(other.columns_, 0);
    values_ = std::move(other.values_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

void DenseMatrix::SetZero() { std::fill(values_.get(), values_.get() + size_, 0.0); }

DenseMatrix AllocMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    return DenseMatrix(firstRow, lastRow, firstColumn, lastColumn);
}

}  // namespace quorl
