#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace quorl {

namespace pages {

/// Zeroed memory for at least `bytes` (see PageArray). Sets mappedBytes to the length
/// mapped from the system, or to 0 when the block came from calloc. Throws
/// std::bad_alloc when the system refuses.
void* Allocate(std::size_t bytes, std::size_t& mappedBytes);
/// Returns a block of Allocate to where it came from.
void Release(void* block, std::size_t mappedBytes);

}  // namespace pages

/// A zeroed array of numbers for the solver's large blocks. From a few pages on it comes
/// from the system's zeroed pages, from a megabyte on placed for huge pages (where the
/// system grants them), all faulted in at allocation by all threads, a huge page's worth
/// a call. The block is written whole anyway; one fault per page at the first writes
/// costs far more (on a virtual machine, twenty times more for small pages, and a block
/// of small pages stays slow to write for its first touch even when faulted in).
/// Smaller arrays come from calloc. Move-only.
template <typename T>
class PageArray {
public:
    PageArray() = default;
    /// count values, all zero bits. Throws std::bad_alloc when they cannot be held.
    explicit PageArray(std::size_t count) {
        if (count == 0) return;
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        std::size_t mapped = 0;
        void* const block = pages::Allocate(count * sizeof(T), mapped);
        values_ = std::unique_ptr<T[], Release>(static_cast<T*>(block), Release{mapped});
        size_ = count;
    }
    PageArray(PageArray&& other) noexcept
        : values_(std::move(other.values_)), size_(std::exchange(other.size_, 0)) {}
    PageArray& operator=(PageArray&& other) noexcept {
        values_ = std::move(other.values_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;
    ~PageArray() = default;

    T* data() { return values_.get(); }
    const T* data() const { return values_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Release {
        std::size_t mappedBytes;  ///< 0 (as value-initialised): from calloc
        void operator()(T* values) const { pages::Release(values, mappedBytes); }
    };
    std::unique_ptr<T[], Release> values_;
    std::size_t size_ = 0;
};

}  // namespace quorl
