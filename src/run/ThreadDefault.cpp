/*
 * Works out a thread count from the CPUs in the affinity mask, lowered to the tightest cgroup
 * quota found. The process's group memberships lead to the limit files, and CpuQuotaOf turns each
 * limit into whole CPUs. An unreadable limit counts as none, and an unreadable mask as one CPU.
 */
#include "run/ThreadDefault.h"

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorl {

namespace {

/// The CPUs in the process's affinity mask; 0 when it cannot be read.
int AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

// A file that is empty or cannot be opened gives an empty string, which CpuQuotaOf reads as no
// quota.
std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The smallest quota of the process's cgroup (version 2) and the groups above it; for
/// version 1, the quota of its cpu controller's group.
std::optional<int> CgroupQuota() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::optional<int> smallest;
    auto take = [&smallest](std::optional<int> quota) {
        if (quota && (!smallest || *quota < *smallest)) smallest = quota;
    };
    while (std::getline(membership, line)) {
        // A line reads ID:CONTROLLERS:PATH. Only the first two colons split it, so the path may
        // contain more.
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::filesystem::path group = line.substr(second + 1);
        if (controllers.empty()) {  // version 2
            // A parent's limit binds its children too, so /a/b is followed by /a and then /. The
            // root is its own parent, which ends the loop.
            for (std::filesystem::path at = group;; at = at.parent_path()) {
                // relative_path drops the leading slash; joining an absolute path would discard
                // /sys/fs/cgroup.
                take(CpuQuotaOf(FirstLine("/sys/fs/cgroup" / at.relative_path() / "cpu.max")));
                if (at == at.parent_path() || at.empty()) break;
            }
        } else if (controllers.find("cpu") != std::string::npos) {
            for (const char* root : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                const std::filesystem::path dir = root / group.relative_path();
                const std::string quota = FirstLine(dir / "cpu.cfs_quota_us");
                if (quota.empty()) continue;
                // Version 1 keeps quota and period in two files; joined, they have the form of
                // cpu.max. A quota of -1, meaning none, is dropped by CpuQuotaOf.
                take(CpuQuotaOf(quota + " " + FirstLine(dir / "cpu.cfs_period_us")));
                break;
            }
        }
    }
    return smallest;
}

}  // namespace

std::optional<int> CpuQuotaOf(const std::string& cpuMax) {
    std::istringstream fields(cpuMax);
    long long quota = 0;
    long long period = 0;
    // The word "max" does not parse as a number, so it ends here as no quota.
    if (!(fields >> quota >> period) || quota <= 0 || period <= 0) return std::nullopt;
    // Rounds up in integers: "150000 100000" gives 249999 / 100000 = 2, and "50000 100000" gives
    // 1.
    return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

int DefaultThreadCount() {
    int threads = AffinityCpus();
    if (threads <= 0) threads = 1;
    if (const std::optional<int> quota = CgroupQuota()) threads = std::min(threads, *quota);
    return std::max(threads, 1);
}

}  // namespace quorl
