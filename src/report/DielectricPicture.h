#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/Problem.h"
#include "report/CurrentPicture.h"
#include "report/PictureGeometry.h"

// The dielectric regions of a cross-section as a picture shows them, free of any drawing
// library: a light fill per region in the colour of its permittivity, drawn in input order
// under the contours, and a legend of the permittivities. The window and the SVG file
// draw the same fills in the same colours and lay their legends out alike.

namespace quorl {

/// One region as a picture fills it, in world coordinates (micrometres).
struct DielectricFill {
    enum class Shape { Rectangle, Disk, Polygon };
    Shape shape = Shape::Rectangle;
    /// Rectangle: a box region, or a layer across the picture's width.
    WorldBox box;
    /// Disk: centre and radius.
    double xc = 0.0, yc = 0.0, radius = 0.0;
    /// Polygon: the vertices, not closed.
    std::vector<std::pair<double, double>> vertices;
    double eps = 1.0;
    Colour colour;
};

/// The fills of a picture: one per region of the problem, in input order, so that a later
/// region paints over an earlier one where they overlap (the later one wins). Every fill is
/// drawn clipped to `clip`: the picture's area, in mirror mode only its part above the
/// x axis (the part the computation uses).
struct DielectricFills {
    std::vector<DielectricFill> fills;
    WorldBox clip;

    bool empty() const { return fills.empty(); }
};

/// The fills of `problem`'s regions in a picture whose edges are `edges` (a layer reaches
/// across them); none without regions.
DielectricFills MakeDielectricFills(const Problem& problem, const WorldBox& edges);

/// The fill colour of the `index`-th smallest distinct permittivity: light colours, none of
/// them grey, the view's light-yellow background or a colour of the current scale, and no
/// two alike.
Colour DielectricColour(std::size_t index);

/// One line of the legend: a swatch of `colour` and its text.
struct LegendEntry {
    Colour colour;
    std::string label;
};

/// The legend of `problem`'s regions: the background's permittivity ("eps 1 (background)",
/// in the picture's background colour `background`), then every distinct permittivity of
/// a region, smallest first, as "eps 11.45" in its fill colour. The values are given with
/// as many digits as it takes to tell them apart. Empty without regions.
std::vector<LegendEntry> DielectricLegend(const Problem& problem, Colour background);

/// A legend's panel in the units of a drawing area, origin at its top left corner, y
/// downwards: each row a square swatch as high as the text, then the text.
struct LegendLayout {
    struct Row {
        double swatchX = 0.0, swatchY = 0.0, swatchSize = 0.0;
        /// The top left corner of the row's text.
        double textX = 0.0, textY = 0.0;
    };
    double width = 0.0, height = 0.0;
    std::vector<Row> rows;
};

/// The panel for texts `labelWidths` wide and `textHeight` high, `pad` around its rows
/// and between the swatch and the text, half of it between rows. No rows: an empty panel
/// of size 0.
LegendLayout LayOutLegend(const std::vector<double>& labelWidths, double textHeight, double pad);

}  // namespace quorl
