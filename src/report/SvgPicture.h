#pragma once

#include <string>

#include "model/Problem.h"
#include "solver/SolveResult.h"

namespace quorl {

/// What an SVG picture shows beyond the contours.
struct SvgOptions {
    /// A dot on every node of the final mesh.
    bool meshNodes = false;
};

/// The picture of a computed cross-section as an SVG document: the contours in
/// micrometre coordinates (y upwards) over a 1 um grid and the axes (the x axis thick
/// and blue in mirror mode, where the fitted extent always includes it), every node's
/// cell of the boundary a stroke coloured by the magnitude of its surface current
/// density, the colour bar with its unit, and the comment as the title. Dielectric
/// regions are filled under the grid and the contours (DielectricFills), with their
/// legend above the colour bar. `problem` is the one that was computed; `result` must hold
/// its current density.
std::string SvgPicture(const Problem& problem, const SolveResult& result,
                       const SvgOptions& options = {});

}  // namespace quorl
