#include "app/ProcessSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "core/OutputPath.h"

namespace quorl {

namespace {

/// Spins of an idle OpenMP thread before it sleeps (GOMP_SPINCOUNT): a few
/// microseconds. Measured with one core busy elsewhere (N about 2000): 20000 spins made
/// the two-thread run 1.2 times slower than one thread, 1000 or fewer as fast; on the
/// quiet machine the count from 0 to 20000 changes nothing measurable.
constexpr const char* kSpinCount = "1000";

/// A closed standard descriptor gets /dev/null, opened for reading only: a file opened
/// later (the log) cannot take its number, and writes to it fail as they should.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

/// Removes the temporary result files, then ends the process as the signal would.
void EndOnSignal(int signal) {
    RemoveTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallSignalHandlers() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal ignored when the program started (nohup, a background job) stays so.
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void SetUpProcess(char** argv) {
    OpenStandardDescriptors();
    const bool waitChosen =
        std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr;
    if (!waitChosen && std::getenv(kProcessSetupMarker) == nullptr && argv != nullptr) {
        ::setenv("GOMP_SPINCOUNT", kSpinCount, 1);
        ::setenv(kProcessSetupMarker, "1", 1);
        ::execv("/proc/self/exe", argv);
        // Not executed again: the runtime keeps its defaults; the variables go.
        ::unsetenv("GOMP_SPINCOUNT");
    }
    InstallSignalHandlers();
}

}  // namespace quorl
