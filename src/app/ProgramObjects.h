#pragma once

#include "model/Problem.h"
#include "solver/InductanceSolver.h"

namespace quorl {

/// The one problem model of the program: filled by the reader, copied by every
/// computation, shown by the window.
extern Problem theProblem;

/// How the program's computations run (the thread count of the command line).
extern SolverOptions theSolverOptions;

}  // namespace quorl
