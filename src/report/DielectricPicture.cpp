/*
 * Prepares the dielectric regions for drawing: coloured shapes in world coordinates, the matching
 * legend entries and the legend's panel layout. Fills and legend each sort the distinct
 * permittivities and use the rank as colour index, which is what keeps a swatch and its regions in
 * the same colour, so a change to the ranking has to be made in both.
 */
#include "report/DielectricPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace quorl {

namespace {

/// The first fill colours: light tints of distinct hues.
constexpr Colour kPalette[] = {{204, 228, 255}, {208, 240, 200}, {255, 214, 190}, {228, 212, 248},
                               {196, 238, 236}, {250, 206, 222}, {236, 220, 206}, {214, 232, 182}};

/// A colour of hue h (0..1, 0 red), saturation s and value v (0..1).
Colour FromHsv(double h, double s, double v) {
    // The hue circle falls into six sectors, and f is the position within one. Hue 0.5 gives
    // sector 3 with f = 0, hence q = v and a colour with red low and green and blue high.
    const double sector = std::fmod(h, 1.0) * 6.0;
    const int i = static_cast<int>(sector) % 6;
    const double f = sector - std::floor(sector);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (i) {
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            break;
    }
    auto channel = [](double c) { return static_cast<std::uint8_t>(std::lround(c * 255.0)); };
    return {channel(r), channel(g), channel(b)};
}

std::string PermittivityText(double eps, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "eps %.*g", digits, eps);
    return text;
}

}  // namespace

Colour DielectricColour(std::size_t index) {
    constexpr std::size_t kPaletteSize = std::size(kPalette);
    if (index < kPaletteSize) return kPalette[index];
    // Further hues a golden angle apart, the pale yellows (near the background) skipped.
    double hue = std::fmod(static_cast<double>(index) * 0.6180339887498949, 1.0);
    // Hues between 0.09 and 0.27 move on to 0.27 to 0.45. Index 10 starts at hue 0.180 and ends at
    // 0.360.
    if (hue > 0.09 && hue < 0.27) hue += 0.18;
    // The saturation cycles through 0.20, 0.26 and 0.32, which helps to tell apart fills whose
    // hues lie close together.
    return FromHsv(hue, 0.20 + 0.06 * static_cast<double>(index % 3), 0.98);
}

DielectricFills MakeDielectricFills(const Problem& problem, const WorldBox& edges) {
    DielectricFills result;
    if (problem.dielectrics.empty()) return result;
    result.clip = edges;
    // The maximum leaves a picture that starts above the x axis as it is and cuts one that reaches
    // below it at y = 0.
    if (problem.symm != 0) result.clip.yMin = std::max(result.clip.yMin, 0.0);
    std::set<double> values;
    // The set sorts the values and merges equal ones, so regions with permittivities 4, 11 and 4
    // get the colour indices 0, 1 and 0.
    for (const DielectricRegion& region : problem.dielectrics) values.insert(region.eps);
    for (const DielectricRegion& region : problem.dielectrics) {
        DielectricFill fill;
        fill.eps = region.eps;
        fill.colour = DielectricColour(
            static_cast<std::size_t>(std::distance(values.begin(), values.find(region.eps))));
        switch (region.shape) {
            case DielectricRegion::Shape::Box:
                fill.box = {region.xa, region.xb, region.ya, region.yb};
                break;
            case DielectricRegion::Shape::Layer:
                // A layer has no sides of its own, so it takes them from the unclipped picture
                // edges.
                fill.box = {edges.xMin, edges.xMax, region.ya, region.yb};
                break;
            case DielectricRegion::Shape::Disk:
                fill.shape = DielectricFill::Shape::Disk;
                fill.xc = region.xc;
                fill.yc = region.yc;
                fill.radius = region.radius;
                break;
            case DielectricRegion::Shape::Polygon:
                fill.shape = DielectricFill::Shape::Polygon;
                for (const Point& p : region.vertices) fill.vertices.emplace_back(p.x, p.y);
                break;
        }
        result.fills.push_back(std::move(fill));
    }
    return result;
}

std::vector<LegendEntry> DielectricLegend(const Problem& problem, Colour background) {
    std::vector<LegendEntry> legend;
    if (problem.dielectrics.empty()) return legend;
    std::set<double> values;
    for (const DielectricRegion& region : problem.dielectrics) values.insert(region.eps);
    // A background permittivity that is not positive is shown as 1.
    const double outside = problem.eps > 0.0 ? problem.eps : 1.0;
    // Six significant digits, more when two values would read alike.
    int digits = 6;
    // Equal labels merge in the set, so a smaller count means two values still read alike. For 3.9
    // and 3.9000001 the loop stops at 8 digits; 17 digits distinguish any two doubles, so no check
    // is needed there.
    for (; digits < 17; ++digits) {
        std::set<std::string> labels;
        for (const double eps : values) labels.insert(PermittivityText(eps, digits));
        if (labels.size() == values.size()) break;
    }
    legend.push_back({background, PermittivityText(outside, digits) + " (background)"});
    std::size_t index = 0;
    // The set is walked in ascending order, so the running index equals the rank
    // MakeDielectricFills computes.
    for (const double eps : values)
        legend.push_back({DielectricColour(index++), PermittivityText(eps, digits)});
    return legend;
}

LegendLayout LayOutLegend(const std::vector<double>& labelWidths, double textHeight, double pad) {
    LegendLayout layout;
    if (labelWidths.empty()) return layout;
    double widest = 0.0;
    double y = pad;
    for (const double width : labelWidths) {
        widest = std::max(widest, width);
        LegendLayout::Row row;
        row.swatchX = pad;
        row.swatchY = y;
        row.swatchSize = textHeight;
        row.textX = pad + textHeight + pad;
        row.textY = y;
        layout.rows.push_back(row);
        y += textHeight + 0.5 * pad;
    }
    layout.width = pad + textHeight + pad + widest + pad;
    // After the last row y already includes the gap to a next one, which is taken back before the
    // bottom padding is added. Two rows of height 10 with pad 4 leave y at 28 and give a height of
    // 30.
    layout.height = y - 0.5 * pad + pad;
    return layout;
}

}  // namespace quorl
