#pragma once

#include <string>

#include "model/Problem.h"
#include "solver/SolveResult.h"

namespace quorl {

/// The picture of a computed cross-section as an SVG document: the contours in
/// micrometre coordinates (y upwards) over a 1 um grid and the axes (the x axis thick
/// and blue in mirror mode, where the fitted extent always includes it), every node's
/// cell of the boundary a stroke coloured by the magnitude of its surface current
/// density, the colour bar with its unit, and the comment as the title. `problem` is
/// the one that was computed; `result` must hold its current density.
std::string SvgPicture(const Problem& problem, const SolveResult& result);

}  // namespace quorl
