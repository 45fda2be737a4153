#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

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
    return "cannot write " + path + ": " + std::strerror(error);
}

/// Writes straight into something that is not a regular file (a terminal, a pipe,
/// /dev/null): it cannot be replaced, and must not be.
std::string WriteInPlace(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Reason(path, errno);
    const bool written = WriteAll(fd, content);
    const int writeError = errno;
    ::close(fd);
    return written ? std::string() : Reason(path, writeError);
}

}  // namespace

std::string WriteFileAtomically(const std::string& requested, const std::string& content) {
    if (requested == "-") {
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, content)) return Reason("standard output", errno);
        return {};
    }
    if (requested.empty()) return "cannot write an empty path";
    std::string path = requested;
    struct stat status {};
    if (::stat(requested.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return Reason(requested, EISDIR);
        if (!S_ISREG(status.st_mode)) return WriteInPlace(requested, content);
        // A link to a file: the file is replaced, the link stays.
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(requested, error);
        if (error) return Reason(requested, error.value());
        path = resolved.string();
    } else if (errno != ENOENT) {
        return Reason(requested, errno);  // a link loop, a folder that cannot be searched
    }

    const std::filesystem::path target(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern =
        (folder / (std::string(".").append(target.filename().string()).append(".XXXXXX"))).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Reason(requested, errno);
    const std::string temporary(name.data());
    // A new file gets the usual permissions (mkstemp makes it private to the owner).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return Reason(requested, written ? errno : writeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return Reason(requested, renameError);
    }
    return {};
}

}  // namespace quorl
