#pragma once

#include <filesystem>
#include <string>

namespace quorl::test {

/// A fresh directory under the system's temporary directory, readable by everyone,
/// removed with everything in it at scope end (read-only folders inside included).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Writes `content` to `name` in this directory (its folders created) and returns
    /// the file's path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

/// The whole content of a file, bytes unchanged; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace quorl::test
