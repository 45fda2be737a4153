#pragma once

// Small helpers shared by the tests: temporary directories, files, the channel's
// output captured, and running the quorl program.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/MessageChannel.h"

namespace quorl::test {

/// A fresh directory under the system's temporary directory, removed at scope end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorl-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Writes `content` to a file in this directory and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Captures everything the message channel reports while alive.
class ChannelCapture {
public:
    ChannelCapture() {
        InstallWindowSink([this](const std::string& text) { text_ += text; });
    }
    ~ChannelCapture() { InstallWindowSink({}); }
    ChannelCapture(const ChannelCapture&) = delete;
    ChannelCapture& operator=(const ChannelCapture&) = delete;

    const std::string& text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

/// The outcome of one run of the quorl program.
struct ProgramRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

/// Runs the quorl program with `arguments` (already quoted for the shell) in `dir`,
/// with the display unset unless `keepDisplay`.
inline ProgramRun RunQuorl(const std::filesystem::path& dir, const std::string& arguments,
                           bool keepDisplay = false) {
    const std::string outFile = (dir / "run.stdout").string();
    const std::string errFile = (dir / "run.stderr").string();
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of string +.
    std::string command = "cd '";
    command += dir.string();
    command += "' && ";
    if (!keepDisplay) command += "env -u DISPLAY -u WAYLAND_DISPLAY ";
    command += "'";
    command += QUORL_BINARY;
    command += "' ";
    command += arguments;
    command += " > '";
    command += outFile;
    command += "' 2> '";
    command += errFile;
    command += "' < /dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}

}  // namespace quorl::test
