/*
 * Gives the two program-wide objects their single definition and storage.
 */
#include "app/ProgramObjects.h"

namespace quorl {

Problem theProblem;
SolverOptions theSolverOptions;

}  // namespace quorl
