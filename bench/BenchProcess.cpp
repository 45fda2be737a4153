/*
 * Runs a program as a child process and measures its wall time and peak memory, with small helpers
 * that read the executable's path and the machine's load from /proc. A run goes through fork,
 * output redirection and exec in the child, while the parent drains the pipe and then reaps the
 * child.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace quorl::bench {

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  bool captureOutput) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into `words`, which must stay unchanged until the exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (captureOutput && pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (captureOutput) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
        }
        execv(program.c_str(), argv.data());
        // _exit skips the stdio buffers copied from the parent, which exit would write a second
        // time. Status 127 leaves `ok` false.
        _exit(127);
    }
    ChildRun run;
    if (captureOutput) {
        // While the parent holds a write end, read never reports end of file.
        close(pipeEnds[1]);
        char buffer[4096];
        // Drained before the wait, since a child blocked on a full pipe would never exit.
        for (;;) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0) {
                run.out.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports this child's usage alone, not a maximum over earlier children.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // ru_maxrss in KiB
    return run;
}

std::string SelfPath() {
    char path[4096];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find the running executable");
    return std::string(path, static_cast<std::size_t>(length));
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace quorl::bench
