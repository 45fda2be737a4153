#pragma once

#include <optional>
#include <string>

// The thread count of a run that names none (the command line without --threads, the
// window, Python without threads=): the CPUs this process may run on (its CPU affinity)
// and, when a cgroup CPU quota allows fewer, the quota rounded up. One place for the
// command line, the window and Python.

namespace quorl {

/// The default thread count of a run, 1 or more.
int DefaultThreadCount();

/// The CPU quota of a cgroup's cpu.max ("QUOTA PERIOD", or "max PERIOD" for none) in
/// whole CPUs, rounded up; nullopt when it sets none or cannot be read.
std::optional<int> CpuQuotaOf(const std::string& cpuMax);

}  // namespace quorl
