#pragma once

#include <string>

#include "model/Problem.h"

namespace quorl {

/// What to do to compute without a window, after the start-up read of the command
/// line's input (`hasInput` false: none was named) ended with `read`: fix the rejected
/// line, name a file that can be opened, name a file at all, or ask for batch.
std::string WindowHint(bool hasInput, const ReadResult& read);

}  // namespace quorl
