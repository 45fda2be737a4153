/*
 * Gives a path a comparable text: device and inode when stat succeeds, else the resolved absolute
 * path, with different prefixes so that the two forms never match.
 */
#include "core/FileIdentity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quorl {

std::string FileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    if (error) return {};
    return "path " + resolved.string();
}

}  // namespace quorl
