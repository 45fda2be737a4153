#pragma once

#include <optional>
#include <string>

#include "core/MessageChannel.h"
#include "model/Problem.h"

// The window's reads of an input, free of the toolkit: an input too large for the memory
// is a read that failed, whose message the window shows before it goes on.

namespace quorl {

/// The message of an input that does not fit in the memory.
inline constexpr const char* kInputTooLargeMessage = "Error memory allocation for main arrays;";

/// Problem::read of the file at `path` into `problem`. When the memory runs out the model
/// is left empty and the read ends as one of a file that cannot be opened, with
/// kInputTooLargeMessage.
ReadResult ReadInputFile(Problem& problem, const std::string& path,
                         const TextSink& report = ChannelSink());

/// Problem::readText of `text` (`name` standing for its path), as ReadInputFile.
ReadResult ReadInputText(Problem& problem, const std::string& text, const std::string& name,
                         const TextSink& report = ChannelSink());

/// The whole file at `path`, byte for byte; nullopt when it cannot be read or held.
std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace quorl
