#pragma once

#include "solver/SolveResult.h"

namespace quorl {

/// With dielectric regions, what a result derives from its inductance, capacitance and
/// vacuum capacitance matrices: per mode the effective permittivity (the mode's 1/v^2
/// over that of the same conductors in vacuum, modes in the order of the line
/// parameters; C/C0 for one conductor) and per conductor the kinetic inductance fraction
/// 1 - Lm_ii / L_ii, Lm = mu0 eps0 C0^-1 the inductance of the field alone. Clears both
/// when a matrix is missing or not positive definite. The refinement loop calls it again
/// after extrapolating the matrices.
void ComputeDielectricLineValues(SolveResult& result);

}  // namespace quorl
