#include "solver/InductanceSolver.h"

namespace quorl {

// The computation arrives with the solver; until then a run reports nothing.
bool InductanceSolver::Run() { return true; }

}  // namespace quorl
