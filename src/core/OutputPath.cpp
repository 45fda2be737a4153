#include "core/OutputPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quorl {

namespace {

namespace fs = std::filesystem;

std::string Refusal(const std::string& path, const std::string& reason) {
    return "Can not write file  " + path + ": " + reason;
}

std::string Reason(int error) { return std::strerror(error); }

/// Where the file really goes: `path` itself, or the final target of a symbolic link.
/// The folder of that target, and the target's mode when it exists.
struct Destination {
    fs::path file;
    fs::path folder;
    std::optional<mode_t> mode;  ///< the permissions of a file already there
};

/// Resolves `path` and checks that a regular file can be put there; "" or the reason.
std::string Resolve(const std::string& path, Destination& destination) {
    if (path.empty()) return "the path is empty";
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) return Reason(EISDIR);
        if (!S_ISREG(target.st_mode)) return "not a regular file";
        // A file the user could not write in place is not replaced by a new one either.
        if (target.st_uid != ::geteuid()) return "the file belongs to another user";
        if ((target.st_mode & S_IWUSR) == 0) return "the file is read-only";
        std::error_code error;
        destination.file = fs::canonical(path, error);
        if (error) return error.message();
        destination.mode = target.st_mode & 07777;
    } else if (errno == ENOENT) {
        // A dangling symbolic link: the file would be created at its target, which
        // may lie anywhere; refused like a missing folder.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0) return "a symbolic link to nothing";
        std::error_code error;
        destination.file = fs::absolute(fs::path(path), error);
        if (error) return error.message();
    } else {
        return Reason(errno);
    }
    destination.folder = destination.file.parent_path();
    struct stat folder {};
    if (::stat(destination.folder.c_str(), &folder) != 0) return Reason(errno);
    if (!S_ISDIR(folder.st_mode)) return Reason(ENOTDIR);
    return "";
}

/// The names of the temporary files that exist, for RemoveTemporaryFiles.
class TemporaryNames {
public:
    /// The slot that holds `name`, or -1 when none is free or the name is too long.
    int Add(const std::string& name) {
        if (name.size() >= PATH_MAX) return -1;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            int expected = kFree;
            if (!slots_[i].state.compare_exchange_strong(expected, kWriting)) continue;
            name.copy(slots_[i].name, name.size());
            slots_[i].name[name.size()] = '\0';
            slots_[i].state.store(kHeld);
            return static_cast<int>(i);
        }
        return -1;
    }
    void Remove(int slot) {
        if (slot >= 0) slots_[static_cast<std::size_t>(slot)].state.store(kFree);
    }
    /// Unlinks every name held; async-signal-safe.
    void UnlinkAll() {
        for (Slot& slot : slots_) {
            if (slot.state.load() == kHeld) ::unlink(slot.name);
        }
    }

private:
    static constexpr int kFree = 0, kWriting = 1, kHeld = 2;
    struct Slot {
        std::atomic<int> state{kFree};
        char name[PATH_MAX];
    };
    std::array<Slot, 16> slots_{};
};

/// Constant-initialised, so that a signal handler may use it at any moment.
constinit TemporaryNames temporaryNames;

TemporaryNames& Temporaries() { return temporaryNames; }

/// A new file beside the destination, created with the usual permissions (0666 less
/// the umask) and removed at scope end unless renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& folder) {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = (folder / (".quorl-" + std::to_string(::getpid()) + "-" +
                               std::to_string(serial++) + ".tmp"))
                        .string();
            fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) error_ = errno;
        if (fd_ >= 0) slot_ = Temporaries().Add(name_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (error_ == 0 && !renamed_) ::unlink(name_.c_str());
        Temporaries().Remove(slot_);
    }

    /// 0 when the file was created, otherwise the errno of its creation.
    int error() const { return error_; }

    /// Writes everything, gives the file `mode` when there is one, flushes it to the
    /// disk and closes it; 0 or the errno of the step that failed.
    int Finish(std::string_view content, std::optional<mode_t> mode) {
        while (!content.empty()) {
            const ssize_t written = ::write(fd_, content.data(), content.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            content.remove_prefix(static_cast<std::size_t>(written));
        }
        if ((mode && ::fchmod(fd_, *mode) != 0) || ::fsync(fd_) != 0) return errno;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) != 0 ? errno : 0;
    }

    /// Renames the finished file to `target`; 0 or the errno of the rename.
    int RenameTo(const fs::path& target) {
        if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
        renamed_ = true;
        return 0;
    }

private:
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    bool renamed_ = false;
    int slot_ = -1;  ///< in Temporaries()
};

}  // namespace

void RemoveTemporaryFiles() { Temporaries().UnlinkAll(); }

std::string CheckOutputPath(const std::string& path) {
    Destination destination;
    if (std::string reason = Resolve(path, destination); !reason.empty())
        return Refusal(path, reason);
    TemporaryFile probe(destination.folder);
    if (probe.error() != 0) return Refusal(path, Reason(probe.error()));
    return "";
}

std::string WriteFileWhole(const std::string& path, std::string_view content) {
    Destination destination;
    if (std::string reason = Resolve(path, destination); !reason.empty())
        return Refusal(path, reason);
    TemporaryFile file(destination.folder);
    if (file.error() != 0) return Refusal(path, Reason(file.error()));
    if (const int error = file.Finish(content, destination.mode))
        return Refusal(path, Reason(error));
    if (const int error = file.RenameTo(destination.file)) return Refusal(path, Reason(error));
    return "";
}

}  // namespace quorl
