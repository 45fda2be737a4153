#pragma once

#include <string>

namespace quorl {

/// Writes a result file: "-" is standard output; a path that names something other
/// than a regular file or a directory (a terminal, a pipe, /dev/null) is written in
/// place; anything else is written whole or not at all (WriteFileWhole). Returns an
/// empty string on success, else a one-line reason naming the path.
std::string WriteResultFile(const std::string& path, const std::string& content);

/// Why WriteResultFile could not write at `path`, checked before a computation; "" when
/// it can.
std::string CheckResultPath(const std::string& path);

}  // namespace quorl
