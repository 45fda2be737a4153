#pragma once

#include <string>
#include <vector>

namespace quorl::faults {

/// How to start the program under test.
struct ProgramLaunch {
    std::vector<std::string> args;  ///< the arguments after the program name
    /// When running as root, drop to the unprivileged user "nobody" first, so that
    /// write bits on directories count.
    bool asNobody = false;
    double timeoutSeconds = 60.0;
};

/// What the program did: its exit, and everything it wrote.
struct ProgramOutcome {
    bool exited = false;  ///< ended by exit (not by a signal, not killed for time)
    int exitStatus = -1;
    int signal = 0;  ///< the signal that ended it, if any
    bool timedOut = false;
    bool launchFailed = false;  ///< could not be started (as nobody: binary not reachable)
    std::string out, err;
};

/// Runs the quorl binary with DISPLAY and WAYLAND_DISPLAY removed from its
/// environment, collecting its standard output and standard error.
ProgramOutcome RunQuorl(const ProgramLaunch& launch);

}  // namespace quorl::faults
