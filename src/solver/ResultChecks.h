#pragma once

#include <string>

#include "solver/SolveResult.h"

// The checks every computed result passes before it is reported: a matrix that is not
// finite, not symmetric or not positive definite, or a number a double cannot hold, is
// no result at all, whatever the run that gave it.

namespace quorl {

/// The largest asymmetry an inductance or capacitance matrix may show: |Mij - Mji| at
/// most this times sqrt(Mii Mjj). A conforming geometry on a trustworthy mesh stays far
/// below it (the asymmetry is a discretisation error).
inline constexpr double kSymmetryTolerance = 1e-3;

/// True for a finite double that is zero or normal (not subnormal).
bool IsRepresentable(double value);

/// What is wrong with the published numbers of a result that its run reports as Ok: the
/// inductance matrix (normal mode) or the aggressor table, the capacitance matrix and
/// the line parameters. One line naming the matrix, the entry and the failed property
/// ("Error: the inductance matrix is not symmetric: ..."), or empty when all hold.
std::string CheckResultValues(const SolveResult& result);

}  // namespace quorl
