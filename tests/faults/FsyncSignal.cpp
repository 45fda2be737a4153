// Preloaded into the quorl program by the fault tests: when the program flushes one of
// its temporary result files to the disk (the last step before the rename), SIGTERM
// arrives, always in the middle of that final write.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length > 0) {
        target[length] = '\0';
        if (std::strstr(target, "/.quorl-") != nullptr && std::strstr(target, ".tmp") != nullptr) {
            std::raise(SIGTERM);
        }
    }
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real != nullptr ? real(fd) : 0;
}
