#include "core/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/OutputPath.h"

namespace quorl {

namespace {

/// Writes all of `content` to the descriptor; false on the first failure (errno set).
bool WriteAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string Reason(const std::string& path, int error) {
    return "Can not write file  " + path + ": " + std::strerror(error);
}

/// True when `path` names an existing terminal, pipe, socket or device: such a thing
/// cannot be replaced by a new file, and must not be.
bool IsSpecialFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

}  // namespace

std::string WriteResultFile(const std::string& path, const std::string& content) {
    if (path == "-") {
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, content)) return Reason("standard output", errno);
        return {};
    }
    if (!IsSpecialFile(path)) return WriteFileWhole(path, content);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Reason(path, errno);
    const bool written = WriteAll(fd, content);
    const int writeError = errno;
    ::close(fd);
    return written ? std::string() : Reason(path, writeError);
}

std::string CheckResultPath(const std::string& path) {
    if (path == "-" || IsSpecialFile(path)) return {};
    return CheckOutputPath(path);
}

}  // namespace quorl
