#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorl::test {

/// How to start a program.
struct Launch {
    /// The program and its arguments; a program name without '/' is looked up in PATH.
    std::vector<std::string> argv;
    std::string directory;  ///< the working directory; "" keeps the test's own
    /// Changes to the test's environment: an empty value removes the variable.
    std::map<std::string, std::string> environment;
    /// When running as root, become the unprivileged user "nobody" first, so that write
    /// bits on files and folders count.
    bool asNobody = false;
};

/// A started program with its standard output and error going to files and its
/// standard input from /dev/null. The destructor kills it (SIGKILL) and reaps it if it
/// is still running.
class ChildProcess {
public:
    ChildProcess(const Launch& launch, const std::string& outputPath, const std::string& errorPath);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// Waits up to `timeout` for the end; the exit status once the process has ended by
    /// exit, nullopt while it runs or when a signal ended it.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Kill();
    /// The signal that ended it, 0 if none.
    int Signal() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

/// Exit status of a child that could not become "nobody" or start its program.
constexpr int kLaunchFailure = 127;

/// What a program did when run to its end: its exit, and everything it wrote.
struct ProgramOutcome {
    bool exited = false;  ///< ended by exit (not by a signal, not killed for time)
    int exitStatus = -1;
    int signal = 0;  ///< the signal that ended it, if any
    bool timedOut = false;
    bool launchFailed = false;  ///< could not be started (status 127)
    std::string out, err;
};

/// Runs a program to its end (killed after `timeout`), collecting its output.
ProgramOutcome RunProgram(const Launch& launch,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// Runs the quorl program under test with `args`, without DISPLAY and
/// WAYLAND_DISPLAY, in `directory` ("" for the test's own).
ProgramOutcome RunQuorl(const std::vector<std::string>& args, const std::string& directory = "",
                        bool asNobody = false);

/// Runs a shell command to its end and returns its standard output.
std::string CommandOutput(const std::string& command);

}  // namespace quorl::test
