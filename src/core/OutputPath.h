#pragma once

#include <string>
#include <string_view>

// Output files of a run (results as data, drawings): the path is checked before the
// computation, and the file is written whole or not at all. Both answer with an error
// text instead of throwing, so a caller reports one clear line and chooses its status.

namespace quorl {

/// Why no file can be written at `path`, as one line naming the path and the reason
/// ("Can not write file  PATH: Is a directory"); "" when it can. The folder must exist
/// and accept a new file, and the path must not name a directory, a device or a loop
/// of symbolic links. A symbolic link to a regular file is followed. Creates and
/// removes a probe file in the folder; leaves an existing file at `path` alone.
std::string CheckOutputPath(const std::string& path);

/// Writes `content` to `path` whole or not at all: into a new file in the same folder,
/// flushed to the disk, then renamed over `path` (a symbolic link to a regular file is
/// followed, and its target replaced). An existing file keeps its permissions, a new
/// one gets the usual ones (0666 less the umask). On any failure (the checks above, a
/// full disk, a file size limit) the new file is removed, whatever stood at `path`
/// stays as it was, and the error text of CheckOutputPath is returned; "" on success.
std::string WriteFileWhole(const std::string& path, std::string_view content);

/// Removes the temporary files of WriteFileWhole and CheckOutputPath that exist at this
/// moment. Async-signal-safe: for a handler of SIGINT or SIGTERM, before the process
/// ends.
void RemoveTemporaryFiles();

}  // namespace quorl
