#pragma once

#include <string>
#include <vector>

#include "model/Problem.h"
#include "solver/SolveResult.h"

// The warnings of a file's own mesh: elements whose node spacing is too coarse for their
// conductor's lambda to trust the result, and interval counts the mesher capped.

namespace quorl {

/// An element whose h_max/lmbd is above this gets a warning. On the shipped microstrip
/// meshed by `ah` alone the error against the converged value grows steadily from 0.2 %
/// at h_max/lmbd = 1 to 1.4 % at 10 and 1.6 % at 20, and turns erratic beyond (12 % at 30,
/// -14 % at 100); the shipped examples stay at 2.2 or below.
inline constexpr double kCoarseMeshRatio = 10.0;

/// The warnings of the mesh in `meshed` (its element listing) of `problem`'s elements,
/// one line each, "Warning: boundary element  E  (conductor  C): ...".
std::vector<std::string> MeshWarnings(const Problem& problem, const SolveResult& meshed);

}  // namespace quorl
