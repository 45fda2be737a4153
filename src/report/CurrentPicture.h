#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/BoundaryElement.h"
#include "solver/SolveResult.h"

// What a picture of a computed cross-section shows, free of any drawing library: every
// node's cell of the boundary as a polyline in micrometres with the magnitude of its
// surface current density, the colour scale, and the extent to show. The window and the
// SVG file draw the same cells in the same colours.

namespace quorl {

/// An 8-bit colour.
struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

/// The stretch of boundary one node's unknown stands for, with its current density.
struct BoundaryCell {
    std::size_t element = 0;
    int node = 0;  ///< 1..ni
    /// World points (micrometres) along the cell, at least two.
    std::vector<std::pair<double, double>> points;
    /// |surface current density| in A/um per A of drive.
    double magnitude = 0.0;
};

/// The coloured boundary of one computation.
struct CurrentPicture {
    int drivenConductor = 0;
    bool aggressorMode = false;
    /// The largest magnitude of all cells (the top of the colour bar); 0 when all are 0.
    double maxMagnitude = 0.0;
    std::vector<BoundaryCell> cells;

    bool empty() const { return cells.empty(); }
    /// The colour of a cell: its magnitude on the scale 0..maxMagnitude.
    Colour CellColour(const BoundaryCell& cell) const;
};

/// The unit of the colour bar's values.
inline constexpr const char* kCurrentDensityUnit = "A/um per A";

/// The parameter interval [a, b] of each node's cell, entries 0..ni-1 for nodes 1..ni:
/// on an open element the nodes are the cells' midpoints (cells meet half-way between
/// nodes, the end cells reach t = -1 and 1), on a circle their right ends.
std::vector<std::pair<double, double>> NodeCells(bool open, const std::vector<double>& nodeT);

/// The cells of every element of `elements` (as given to the solver) with the current
/// density of `result`; empty when the result holds none or does not fit the elements.
CurrentPicture MakeCurrentPicture(const std::vector<BoundaryElement>& elements,
                                  const SolveResult& result);

/// The position (micrometres) of every node of `result`'s final mesh, element after
/// element in node order, from its node parameters (nodeT) on `elements` (as given to the
/// solver); empty when the result holds none or does not fit the elements.
std::vector<std::pair<double, double>> MeshNodes(const std::vector<BoundaryElement>& elements,
                                                 const SolveResult& result);

/// The colour scale, blue (no current) over cyan, green and orange to red (the
/// largest); `fraction` is clamped to 0..1. No colour of it is grey, black, the view's
/// light-yellow background or the mirror axis's blue.
Colour ScaleColour(double fraction);
/// The stops of ScaleColour at fractions 0, 0.25, 0.5, 0.75, 1.
const std::vector<Colour>& ScaleStops();

/// A value of the colour bar: "%.3g".
std::string ScaleLabel(double value);

/// The caption of the colour bar: what is driven and the unit.
std::string ScaleCaption(const CurrentPicture& picture);

}  // namespace quorl
