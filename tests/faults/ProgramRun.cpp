/*
 * Runs the quorl binary in a child process and gathers its output, its errors and the way it
 * ended. Arguments and environment are prepared before the fork, which leaves the child little
 * more than system calls before execve. The parent then drains both pipes in one poll loop, so
 * that a child filling one pipe is not stuck while the parent waits on the other. At the deadline
 * the child is killed; in either case waitpid collects it and its status fills the outcome.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace quorl::faults {

namespace {

/// Exit status of the child when it could not become "nobody" or start the binary.
constexpr int kLaunchFailure = 127;
constexpr uid_t kNobody = 65534;

}  // namespace

ProgramOutcome RunQuorl(const ProgramLaunch& launch) {
    ProgramOutcome outcome;
    std::vector<std::string> argStrings{QUORL_BINARY};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    // These pointers lead into argStrings, which must not change until execve has used them.
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec removes the original pipe ends from the started program; the copies made by
    // dup2 do not inherit the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        outcome.launchFailed = true;
        return outcome;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        if (launch.asNobody && geteuid() == 0) {
            // The user id goes last, because after it the process no longer has the right to
            // change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(kLaunchFailure);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(kLaunchFailure);
    }
    // While the parent kept a write end open, read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long>(launch.timeoutSeconds * 1000));
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            outcome.timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe is not watched again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        outcome.exited = !outcome.timedOut;
        outcome.exitStatus = WEXITSTATUS(status);
        outcome.launchFailed = outcome.exitStatus == kLaunchFailure;
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

}  // namespace quorl::faults
