/*
 * Runs programs by fork and exec with their output captured in files, and turns the way they ended
 * into a ProgramOutcome. The constructor forks, Wait polls for the end, and Kill ends and reaps
 * whatever is left; they share pid_, reaped_ and status_, and status_ counts only once reaped_ is
 * true. RunProgram joins these steps with a TempDir for the captured output, while RunQuorl and
 * CommandOutput just fill in a Launch for it.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace quorl::test {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

ChildProcess::ChildProcess(const Launch& launch, const std::string& outputPath,
                           const std::string& errorPath) {
    // Everything the child needs is prepared before fork: it only calls async-signal-safe
    // functions afterwards.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited entries that the launch names are left out here, so a changed variable does
        // not appear twice; {"DISPLAY", ""} thus drops DISPLAY and the next loop adds nothing
        // back.
        if (!launch.environment.count(entry.substr(0, entry.find('='))))
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : launch.environment) {
        if (!value.empty()) envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // These pointers lead into envStrings, which must not grow or change from here until exec.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = launch.argv;
    std::vector<char*> argp;
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    const bool dropToNobody = launch.asNobody && ::geteuid() == 0;

    // Opened before the child changes directory or user, so relative paths count from the test's
    // own directory. O_CLOEXEC closes these descriptors at exec, but the dup2 copies on 1 and 2
    // stay open.
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) throw std::runtime_error("cannot create " + outputPath);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) _exit(126);
        // setuid comes last: once the process is no longer root, it may not change its groups.
        if (dropToNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            _exit(kLaunchFailure);
        }
        ::execvpe(argp[0], argp.data(), envp.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(kLaunchFailure);
    }
    ::close(out);
    ::close(err);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() { Kill(); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Short sleeps first: most runs end within milliseconds.
    auto pause = std::chrono::microseconds(200);
    while (!reaped_) {
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            reaped_ = true;
            break;
        }
        // Checked after waitpid, so a timeout of 0 still polls once, which Running relies on.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(pause);
        // Pauses go 200, 400, 800 us and so on up to 12800, then stay at 20000.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    return std::nullopt;
}

bool ChildProcess::Running() {
    Wait(std::chrono::milliseconds(0));
    return !reaped_;
}

void ChildProcess::Kill() {
    // A pid of -1 would make kill signal every process it may reach, and a reaped pid may already
    // belong to another process.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    reaped_ = true;
}

int ChildProcess::Signal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

ProgramOutcome RunProgram(const Launch& launch, std::chrono::milliseconds timeout) {
    const TempDir capture;
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();
    ProgramOutcome outcome;
    {
        ChildProcess child(launch, outPath, errPath);
        const std::optional<int> status = child.Wait(timeout);
        outcome.timedOut = child.Running();
        child.Kill();
        if (status) {
            outcome.exited = true;
            outcome.exitStatus = *status;
            outcome.launchFailed = *status == kLaunchFailure;
        }
        // After a timeout the signal would be the SIGKILL sent by Kill above, so 0 is reported
        // instead.
        outcome.signal = outcome.timedOut ? 0 : child.Signal();
    }
    // Read while capture still exists, as its destructor removes both files.
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

ProgramOutcome RunQuorl(const std::vector<std::string>& args, const std::string& directory,
                        bool asNobody) {
    Launch launch;
    launch.argv = {QUORL_BINARY};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.directory = directory;
    launch.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    launch.asNobody = asNobody;
    return RunProgram(launch);
}

std::string CommandOutput(const std::string& command) {
    Launch launch;
    launch.argv = {"/bin/sh", "-c", command};
    return RunProgram(launch).out;
}

}  // namespace quorl::test
