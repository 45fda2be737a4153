#pragma once

#include <string>
#include <vector>

#include "model/Problem.h"

// The geometry of a picture of a cross-section, free of any toolkit and shared by the
// SVG writer and the window's geometry view: the extent a picture shows, its fit into a
// drawing area, the positions of the grid lines and axis ticks, and the width of the
// contours. World coordinates are
// micrometres with y growing upwards; the drawing area is measured in its own units
// (SVG user units, pixels).

namespace quorl {

/// An axis-parallel box in micrometres.
struct WorldBox {
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;

    bool operator==(const WorldBox&) const = default;
};

/// Grid lines closer than this many units of the drawing area are left out: they would
/// only paint the area grey, and a huge geometry would cost one line per micrometre.
inline constexpr double kMinGridSpacing = 2.0;

/// The box with every side of zero (or undefined) length widened to 1 um about its
/// centre, so that a single point or one horizontal segment can be drawn.
WorldBox AtLeastOneMicrometre(const WorldBox& box);

/// What a picture of `problem` shows in full: its bounding box widened to include its
/// finite dielectric regions (not the infinitely wide layers), in mirror mode (symm) only
/// their parts above the x axis, and the x axis, which is the ground plane; at least 1 um
/// in each direction.
WorldBox ProblemExtent(const Problem& problem);

/// A world box fitted into a drawing area.
struct PictureFit {
    /// The world coordinates at the area's edges: xMin/xMax left/right, yMin/yMax
    /// bottom/top.
    WorldBox edges;
    /// Units of the area per micrometre, the same on both axes.
    double scale = 0.0;
    /// The area's size in its units (at least 1 in each direction).
    double width = 1.0, height = 1.0;
};

/// `visible` in a width x height area with a margin of 5 % of its size on each side and
/// the same scale on both axes: the padded box fills the area in one direction and is
/// centred in the other. An area under one unit in a direction (a minimised window)
/// counts as one unit.
PictureFit FitPicture(const WorldBox& visible, double width, double height);

/// Room kept free at the edges of a drawing area (axis numbers, a colour bar), in its units.
struct PictureMargins {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
};

/// `visible` fitted as above into the area less `margins` (at least one unit is left in
/// each direction); the edges then reach over the margins at the same scale, so that they
/// still describe the whole width x height area.
PictureFit FitPicture(const WorldBox& visible, double width, double height,
                      const PictureMargins& margins);

/// The world positions of the lines of a 1 um grid over a fitted picture: x of the
/// vertical lines, y of the horizontal ones, from the whole micrometre at or before the
/// area's left (bottom) edge to the one at or after its right (top) edge.
struct GridLines {
    std::vector<double> x;
    std::vector<double> y;
};

/// The grid of `fit`; no lines at all when they would lie closer than kMinGridSpacing,
/// or when there would be more than the area holds at that spacing (a geometry so far
/// from the origin that its edges are rounded by more than a micrometre). The lines are
/// counted, not stepped: far from the origin x + 1 can equal x.
GridLines PictureGrid(const PictureFit& fit);

/// The same with lines at the multiples of `step` micrometres (step > 0), from the one at
/// or before each low edge to the one at or after each high edge; none when they would
/// lie closer than kMinGridSpacing. PictureGrid(fit) is PictureGrid(fit, 1.0).
GridLines PictureGrid(const PictureFit& fit, double step);

/// The smallest step of the series ..., 0.1, 0.2, 0.5, 1, 2, 5, 10, ... that is at least
/// `least`; 0 when `least` is not a positive finite number.
double NiceStep(double least);

/// The grid step under numbered ticks `tickStep` apart (a NiceStep): a fifth of it, a
/// quarter for the steps 2, 20, 0.2, ..., so that the grid is a 1-2-5 step too and every
/// tick stands on a grid line.
double MinorStep(double tickStep);

/// An axis number: `value` (a multiple of `step`, a NiceStep) with as many decimals as
/// the step needs, and "0" rather than "-0".
std::string TickLabel(double value, double step);

/// The narrowest thing a picture must keep apart, in micrometres: the smallest element
/// (a segment's length, a parabola's chord, a circle's diameter) and the smallest distance
/// between two elements that share no end (a strip's thickness, the gap between a strip
/// and its ground) or, with `mirror`, between an element and the x axis. +infinity without
/// elements. Distances between curved elements are measured on 32-piece polylines; past
/// 2000 elements only the elements' own sizes count.
double SmallestFeature(const std::vector<BoundaryElement>& elements, bool mirror);

/// The width of a contour line in units of a drawing area with `scale` units per
/// micrometre: `preferred` when the smallest feature (micrometres) is at least that wide,
/// otherwise the feature's width, but never under one unit.
double ContourWidth(double preferred, double smallestFeature, double scale);

}  // namespace quorl
