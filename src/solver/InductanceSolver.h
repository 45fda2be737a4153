#pragma once

#include "model/Problem.h"

namespace quorl {

/// The computation: built from a copy of a Problem, Run meshes, fills and
/// factorises the boundary-integral system and reports the inductances.
class InductanceSolver : public Problem {
public:
    explicit InductanceSolver(Problem problem) : Problem(std::move(problem)) {}

    /// The whole computation. True when results were computed and reported.
    bool Run();
};

}  // namespace quorl
