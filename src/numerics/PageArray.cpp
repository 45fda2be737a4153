#include "numerics/PageArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace quorl::pages {

namespace {

/// Blocks from this size on are mapped from the system directly.
constexpr std::size_t kMappedBytes = std::size_t{64} << 10;
/// The size of a transparent huge page on x86-64 and most 64-bit ARM kernels.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
/// Blocks from this size on are placed for huge pages: a block of half a huge page or
/// more costs at most twice its size, and is as quick to write as a larger one.
constexpr std::size_t kHugePageBlockBytes = kHugePageBytes / 2;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

#ifdef MADV_POPULATE_WRITE
/// Faults the pages of a mapped block in, a huge page's worth a call, on all threads. A
/// page the threads of the fill first touch together stalls them all while one zeroes it;
/// where the machine must first back the pages (a virtual machine's memory given back to
/// its host), the threads fault them in about twice as fast as one. False when the system
/// has no memory for them; a kernel without populating (before Linux 5.14) leaves the
/// faults to the first writes.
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

/// Zeroed pages from the system for at least `bytes`, all faulted in. A block for huge
/// pages starts on a huge-page boundary and is a whole number of huge pages long, so that
/// all of it can be backed by huge pages (where mmap places it, its first and last
/// megabytes would be small pages). Returns the block and its mapped length; null when
/// the system refuses.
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

void* Allocate(std::size_t bytes, std::size_t& mappedBytes) {
    mappedBytes = 0;
    if (bytes < kMappedBytes) {
        void* const block = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    // Leave room for the rounding to huge pages and the alignment reserve.
    if (bytes > std::numeric_limits<std::size_t>::max() - 3 * kHugePageBytes) {
        throw std::bad_alloc();
    }
    const auto [block, length] = MapBlock(bytes);
    if (block == nullptr) throw std::bad_alloc();
    mappedBytes = length;
    return block;
}

void Release(void* block, std::size_t mappedBytes) {
    if (mappedBytes != 0) {
        munmap(block, mappedBytes);
    } else {
        std::free(block);
    }
}

}  // namespace quorl::pages
