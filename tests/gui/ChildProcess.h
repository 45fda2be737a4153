#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorl::test {

/// A program started by a test, with its standard output and error in files. The
/// destructor kills it (SIGKILL) and reaps it if it is still running.
class ChildProcess {
public:
    /// Starts argv[0] (looked up in PATH) in `directory` with the test's environment
    /// changed by `environment` (an empty value removes the variable).
    ChildProcess(const std::vector<std::string>& argv, const std::string& directory,
                 const std::map<std::string, std::string>& environment,
                 const std::string& outputPath, const std::string& errorPath);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// The exit status once the process ended within `timeout`; nullopt otherwise (also
    /// when it died from a signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Kill();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

/// Runs a shell command to its end and returns its standard output.
std::string CommandOutput(const std::string& command);
/// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
/// A fresh empty directory under the build tree, named after the running test.
std::string FreshTestDirectory();

}  // namespace quorl::test
