#pragma once

#include "model/Problem.h"

namespace quorl {

/// The one problem model of the program: filled by the reader, copied by every
/// computation, shown by the window.
extern Problem theProblem;

}  // namespace quorl
