// quorl on a machine doing other work: the default run (all its threads) against the
// run on one thread while another process keeps one core busy, and two quorl processes
// started together on one input against the same two one after the other. Prints the
// medians and their ratios; the targets are at most 1.1 and 1.15.
//
//   quorl_busy_bench [QUORL_PROGRAM] [REPETITIONS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchProcess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool WaitFor(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// Seconds of running the commands together (started at once, all awaited).
double Together(const std::vector<std::vector<std::string>>& commands) {
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> pids;
    for (const auto& command : commands) pids.push_back(Spawn(command));
    bool ok = true;
    for (pid_t pid : pids) ok = WaitFor(pid) && ok;
    if (!ok) std::fprintf(stderr, "a run failed\n");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// A process that keeps one core busy until it is killed.
class BusyCore {
public:
    BusyCore() {
        pid_ = fork();
        if (pid_ == 0) {
            volatile unsigned long spin = 0;
            while (true) spin = spin + 1;
        }
    }
    ~BusyCore() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t pid_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string quorl = argc > 1 ? argv[1] : QUORL_PROGRAM;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorl-busy-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* label;
        int ground, strip;
    };
    const Case cases[] = {{"N ~ 2000", 330, 120}, {"N ~ 4000", 500, 480}};
    std::printf("load average before: %s\n", quorl::bench::LoadAverage().c_str());
    for (const Case& c : cases) {
        const std::string input = (dir / (std::to_string(c.ground) + ".quorlin")).string();
        std::ofstream(input) << "cc busy machine bench\nbox -20 20 -0.3 0 0 " << c.ground
                             << " 6\nbox -2 2 0.2 0.4 1 " << c.strip
                             << " 8\nlambda 0.09 0.09\ninvisible\n";
        // The second process reads a copy: two runs of one file would share its log,
        // which the program refuses.
        const std::string copy = input + ".copy.quorlin";
        std::filesystem::copy_file(input, copy, std::filesystem::copy_options::overwrite_existing);
        const std::vector<std::string> byDefault = {quorl, "--quiet", input};
        const std::vector<std::string> second = {quorl, "--quiet", copy};
        const std::vector<std::string> oneThread = {quorl, "--quiet", "--threads", "1", input};
        std::vector<double> busyDefault, busyOne, alone, pair;
        {
            const BusyCore busy;
            for (int r = 0; r < repetitions; ++r) {
                busyDefault.push_back(Together({byDefault}));
                busyOne.push_back(Together({oneThread}));
            }
        }
        for (int r = 0; r < repetitions; ++r) {
            alone.push_back(Together({byDefault}) + Together({second}));
            pair.push_back(Together({byDefault, second}));
        }
        std::printf(
            "%s, one core busy: default %.3f s, --threads 1 %.3f s, ratio %.2f "
            "(target <= 1.1)\n",
            c.label, Median(busyDefault), Median(busyOne), Median(busyDefault) / Median(busyOne));
        std::printf(
            "%s, two at once: together %.3f s, one after the other %.3f s, ratio %.2f "
            "(target <= 1.15)\n",
            c.label, Median(pair), Median(alone), Median(pair) / Median(alone));
    }
    std::printf("load average after: %s\n", quorl::bench::LoadAverage().c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
