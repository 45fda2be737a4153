#pragma once

#include <cstdint>
#include <optional>

// What the process may still take from the system: the address space left under its
// limit (RLIMIT_AS), and whether a number of threads can run at once. The solver asks
// before it starts threads or calls LAPACK, whose OpenBLAS retries a failed buffer
// allocation for ever and whose OpenMP runtime ends the process when a thread cannot be
// created.

namespace quorl {

/// Bytes of address space left under RLIMIT_AS (the limit less the mapped size of the
/// process); nullopt when there is no limit.
std::optional<std::uint64_t> AddressSpaceLeft();

/// True when `threads` threads (the calling one and threads - 1 more, with the default
/// stack size that OpenMP's threads get) can exist at once. Starts the extra threads,
/// lets them end and joins them; a count that once succeeded is not tried again.
bool ThreadsCanStart(int threads);

}  // namespace quorl
