#pragma once

#include <string>

namespace quorl {

/// What a path names, for telling whether two paths name one file whatever their
/// spelling: an existing file's device and inode (through symbolic links), otherwise
/// the absolute path with its folder resolved ("" when even that fails).
std::string FileIdentity(const std::string& path);

}  // namespace quorl
