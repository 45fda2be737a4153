#include "app/ProgramObjects.h"

namespace quorl {

Problem theProblem;

}  // namespace quorl
