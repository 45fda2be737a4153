/*
 * Routes report text through one state shared by the whole process: to the window's sink when one
 * is installed, otherwise to standard output and the log. Each text ends in OutputText, which
 * picks the route at that moment, so a change of sink or log takes effect with the next text.
 */
#include "core/MessageChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorl {

namespace {

/// The one state of the channel: the window's sink once the window installed one, else
/// standard output (unless switched off) and the log file.
struct Channel {
    TextSink window;
    bool standardOutput = true;
    int log = -1;  ///< the log's descriptor, locked for this process; -1: none
    // Set by the first failed log write; later texts then skip the log until OpenLog or
    // CloseLogFile clears it.
    bool logWriteFailed = false;
};

/// Writes all of `size` bytes to the descriptor; false on a failure.
bool WriteAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only a part: after 40 of 100 bytes the loop goes on with the other 60.
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

Channel& TheChannel() {
    static Channel channel;
    return channel;
}

}  // namespace

TextSink ChannelSink() {
    return [](const std::string& text) { OutputMessage(text); };
}

void InstallWindowSink(TextSink appendText) { TheChannel().window = std::move(appendText); }

void SetStandardOutputEnabled(bool enabled) { TheChannel().standardOutput = enabled; }

void OutputText(const char* text) {
    Channel& channel = TheChannel();
    if (channel.window) {
        channel.window(text);
        return;
    }
    const std::size_t size = std::strlen(text);
    if (channel.standardOutput) std::fwrite(text, 1, size, stdout);
    if (channel.log >= 0 && !channel.logWriteFailed && !WriteAll(channel.log, text, size)) {
        channel.logWriteFailed = true;
    }
}

void OutputMessage(const std::string& text) { OutputText(text.c_str()); }

std::string LongToString(std::int64_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
    return buffer;
}

std::string OpenLogFile(const std::string& path) { return OpenLog(path).refusal; }

LogOpening OpenLog(const std::string& path) {
    Channel& channel = TheChannel();
    // Closing the old log first drops its lock; otherwise reopening the same file would be refused
    // as if another run were writing it.
    if (channel.log >= 0) ::close(channel.log);
    channel.log = -1;
    channel.logWriteFailed = false;
    // Not through a symbolic link at its name, and not a directory or a device.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return {"a symbolic link stands at its name"};
        struct stat existing {};
        // A file that exists but is write-protected gives EACCES too, so the folder is blamed only
        // when lstat finds nothing at the path.
        const bool creationRefused = (error == EACCES || error == EPERM || error == EROFS) &&
                                     ::lstat(path.c_str(), &existing) != 0 && errno == ENOENT;
        return {std::strerror(error), creationRefused};
    }
    struct stat status {};
    std::string refusal;
    const bool statFailed = ::fstat(fd, &status) != 0;
    // The file is opened without O_TRUNC and emptied only once the lock is held, so a refused
    // opening leaves another run's log intact.
    if (!statFailed && !S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
    } else if (!statFailed && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        refusal = errno == EWOULDBLOCK ? "another run is writing it" : std::strerror(errno);
    } else if (statFailed || ::ftruncate(fd, 0) != 0) {
        // After a failed fstat neither flock nor ftruncate has run, so errno still holds its
        // error.
        refusal = std::strerror(errno);
    }
    if (!refusal.empty()) {
        ::close(fd);
        return {refusal};
    }
    channel.log = fd;
    return {};
}

void CloseLogFile() {
    Channel& channel = TheChannel();
    if (channel.log >= 0) ::close(channel.log);
    channel.log = -1;
    channel.logWriteFailed = false;
}

bool LogWriteFailed() { return TheChannel().logWriteFailed; }

}  // namespace quorl
