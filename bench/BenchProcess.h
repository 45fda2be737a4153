#pragma once

#include <string>
#include <vector>

namespace quorl::bench {

/// The outcome of one child process.
struct ChildRun {
    bool ok = false;       ///< exited normally with status 0
    double seconds = 0.0;  ///< wall clock from before the fork to after the wait
    double peakMb = 0.0;   ///< its peak resident set (ru_maxrss), 10^6 bytes
    std::string out;       ///< its standard output (when captured)
};

/// Runs `program` with `arguments` in a child process and waits for it. With
/// captureOutput its standard output is returned, otherwise it goes to /dev/null; its
/// standard error is the caller's. The peak memory is the child's alone: measure from
/// a parent that holds little memory, since a child starts as a copy of it.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  bool captureOutput);

/// The path of the running executable.
std::string SelfPath();

/// The load averages of the machine (1, 5 and 15 minutes) as /proc/loadavg gives them.
std::string LoadAverage();

}  // namespace quorl::bench
