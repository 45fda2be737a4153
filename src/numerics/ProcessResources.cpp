#include "numerics/ProcessResources.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace quorl {

namespace {

/// The mapped size of the process in bytes (/proc/self/statm), 0 when unknown.
std::uint64_t MappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

/// Held by the caller while the trial threads exist: each waits for it, then ends.
void* WaitFor(void* gate) {
    auto* mutex = static_cast<pthread_mutex_t*>(gate);
    ::pthread_mutex_lock(mutex);
    ::pthread_mutex_unlock(mutex);
    return nullptr;
}

/// The largest thread count that was started once; threads of OpenMP's pool stay.
std::atomic<int> provenThreads{1};

}  // namespace

std::optional<std::uint64_t> AddressSpaceLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::uint64_t mapped = MappedBytes();
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

bool ThreadsCanStart(int threads) {
    if (threads <= provenThreads.load()) return true;
    std::vector<pthread_t> started;
    started.reserve(static_cast<std::size_t>(threads - 1));
    bool all = true;
    pthread_mutex_t gate = PTHREAD_MUTEX_INITIALIZER;
    ::pthread_mutex_lock(&gate);
    for (int i = 1; i < threads; ++i) {
        pthread_t thread{};
        if (::pthread_create(&thread, nullptr, WaitFor, &gate) != 0) {
            all = false;
            break;
        }
        started.push_back(thread);
    }
    ::pthread_mutex_unlock(&gate);
    for (pthread_t thread : started) ::pthread_join(thread, nullptr);
    if (!all) return false;
    int proven = provenThreads.load();
    while (proven < threads && !provenThreads.compare_exchange_weak(proven, threads)) {
    }
    return true;
}

}  // namespace quorl
