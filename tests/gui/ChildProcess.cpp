/*
 * Launches a program for a test with its output sent to files, and offers small helpers for shell
 * output, file content and a per-test directory. The constructor forks, and Wait, Running and Kill
 * then share the process id and the reaped flag. Once the child has been reaped its stored status
 * is final, so later calls answer from it without another waitpid.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorl::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& directory,
                           const std::map<std::string, std::string>& environment,
                           const std::string& outputPath, const std::string& errorPath) {
    // Everything the child needs is prepared before fork: it only calls async-signal-safe
    // functions afterwards.
    std::vector<std::string> envStrings;
    // Inherited variables that the caller overrides are left out here, so the child never gets
    // both the old and the new value of one name.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!environment.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty()) envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // These pointers refer into the strings of envStrings, so that vector must not grow or change
    // from here until the exec.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    // Opened before the fork, so relative output paths resolve against the test's directory, not
    // the child's, and a failure can still throw.
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) throw std::runtime_error("cannot create " + outputPath);
    pid_ = fork();
    if (pid_ == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A failed chdir or exec reaches Wait as an ordinary exit status, 126 or 127. _exit skips
        // the exit handlers and stdio buffers copied from the test process.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() { Kill(); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        // Polled before the deadline is checked, so even a zero timeout looks once; Running relies
        // on this.
        const pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A signal death returns nullopt just like a timeout; Running tells the two apart, being false
    // after the death.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    return std::nullopt;
}

bool ChildProcess::Running() {
    Wait(std::chrono::milliseconds(0));
    return !reaped_;
}

void ChildProcess::Kill() {
    // After reaping, the system may give the process id to another process, so it must not be
    // signalled again.
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
}

std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Needs a running test, since the path comes from its suite and name. Content left from an earlier
// run is deleted first. A slash in a parameterized name yields nested directories.
std::string FreshTestDirectory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::current_path() / "test-output" /
                                      (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace quorl::test
