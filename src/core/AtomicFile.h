#pragma once

#include <string>

namespace quorl {

/// Writes `content` to `path` whole or not at all: into a temporary file beside it, then
/// renamed over it (over the file a link names, when `path` is a link). "-" is standard
/// output; a path that names something other than a regular file (a terminal, a pipe,
/// /dev/null) is written in place. Returns an empty string on success, else a
/// one-line reason naming the path; a failed write leaves no file behind and an existing
/// file at `path` untouched.
std::string WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace quorl
