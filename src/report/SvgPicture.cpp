#include "report/SvgPicture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report/CurrentPicture.h"
#include "report/DielectricPicture.h"
#include "report/PictureGeometry.h"

namespace quorl {

namespace {

// The page, in SVG user units (pixels at 96 dpi): the plot below a band for the title,
// the colour bar to its right.
constexpr double kPlotWidth = 800.0;
constexpr double kPlotHeight = 600.0;
constexpr double kTitleBand = 40.0;
constexpr double kBarBand = 160.0;
constexpr double kBarX = kPlotWidth + 24.0;
constexpr double kBarWidth = 20.0;
constexpr double kBarTop = kTitleBand + 100.0;
constexpr double kBarHeight = 400.0;
/// The plot's background colour.
constexpr Colour kPlotBackground{255, 255, 196};
/// The legend of the permittivities: at the top of the colour bar's band, its text
/// kLegendFont units high, an estimated kLegendCharWidth units a character.
constexpr double kLegendFont = 13.0;
constexpr double kLegendCharWidth = 0.6 * kLegendFont;
constexpr double kLegendTop = kTitleBand + 8.0;
/// The shortest colour bar that still reads, under a long legend.
constexpr double kLeastBarHeight = 100.0;

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Hex(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

/// Text as XML character data: markup characters escaped, control characters and
/// bytes that are not valid UTF-8 replaced (the comment is whatever the file held).
std::string XmlText(const std::string& text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&apos;";
                    break;
                default:
                    out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A multi-byte sequence: its length from the lead byte, then continuation bytes,
        // no overlong form, no surrogate, nothing above U+10FFFF.
        std::size_t length = 0;
        unsigned long code = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            code = c & 0x07;
        }
        bool valid = length > 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) &&
                !(length == 4 && (code < 0x10000 || code > 0x10ffff)) &&
                !(code == 0xfffe || code == 0xffff);
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

/// A dielectric fill in micrometres, with the region's description as its title.
std::string FillElement(const DielectricFill& fill, const std::string& description) {
    std::string svg;
    const std::string colour = Hex(fill.colour);
    switch (fill.shape) {
        case DielectricFill::Shape::Rectangle:
            svg = "<rect class=\"dielectric\" x=\"" + Number(fill.box.xMin) + "\" y=\"" +
                  Number(fill.box.yMin) + "\" width=\"" + Number(fill.box.xMax - fill.box.xMin) +
                  "\" height=\"" + Number(fill.box.yMax - fill.box.yMin) + "\" fill=\"" + colour +
                  "\">";
            return svg + "<title>" + XmlText(description) + "</title></rect>\n";
        case DielectricFill::Shape::Disk:
            svg = "<circle class=\"dielectric\" cx=\"" + Number(fill.xc) + "\" cy=\"" +
                  Number(fill.yc) + "\" r=\"" + Number(fill.radius) + "\" fill=\"" + colour + "\">";
            return svg + "<title>" + XmlText(description) + "</title></circle>\n";
        case DielectricFill::Shape::Polygon:
            svg = "<polygon class=\"dielectric\" points=\"";
            for (std::size_t i = 0; i < fill.vertices.size(); ++i) {
                if (i > 0) svg += ' ';
                svg += Number(fill.vertices[i].first) + "," + Number(fill.vertices[i].second);
            }
            svg += "\" fill=\"" + colour + "\">";
            return svg + "<title>" + XmlText(description) + "</title></polygon>\n";
    }
    return svg;
}

}  // namespace

std::string SvgPicture(const Problem& problem, const SolveResult& result,
                       const SvgOptions& options) {
    const CurrentPicture picture = MakeCurrentPicture(problem.elements, result);
    // The extent with its margins fills the plot in one direction and is centred in the
    // other; s units per micrometre, (x0, y1) at the plot's top left corner.
    const PictureFit fit = FitPicture(ProblemExtent(problem), kPlotWidth, kPlotHeight);
    const double s = fit.scale;
    const double x0 = fit.edges.xMin, x1 = fit.edges.xMax;
    const double y0 = fit.edges.yMin, y1 = fit.edges.yMax;
    const std::string px = Number(1.0 / s);  // one unit of the page, in micrometres
    const DielectricFills fills = MakeDielectricFills(problem, fit.edges);

    // The legend at the top of the colour bar's band, the bar below it; the page grows
    // when they need more room.
    const std::vector<LegendEntry> legend = DielectricLegend(problem, kPlotBackground);
    std::vector<double> labelWidths;
    labelWidths.reserve(legend.size());
    for (const LegendEntry& entry : legend)
        labelWidths.push_back(kLegendCharWidth * static_cast<double>(entry.label.size()));
    const LegendLayout legendLayout = LayOutLegend(labelWidths, kLegendFont + 2.0, 6.0);
    const double legendX = kBarX - 8;
    double barTop = kBarTop, barHeight = kBarHeight;
    double pageWidth = kPlotWidth + kBarBand;
    double pageHeight = kTitleBand + kPlotHeight;
    if (!legend.empty()) {
        barTop = std::max(kBarTop, kLegendTop + legendLayout.height + 54.0);
        barHeight = std::clamp(pageHeight - 60.0 - barTop, kLeastBarHeight, kBarHeight);
        pageWidth = std::max(pageWidth, legendX + legendLayout.width + 8.0);
        pageHeight = std::max(pageHeight, barTop + barHeight + 40.0);
    }
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           Number(pageWidth) + "\" height=\"" + Number(pageHeight) + "\" viewBox=\"0 0 " +
           Number(pageWidth) + " " + Number(pageHeight) + "\">\n";
    svg += "<title>" + XmlText(problem.comment) + "</title>\n";
    svg += "<defs>\n<clipPath id=\"plot\"><rect x=\"0\" y=\"" + Number(kTitleBand) + "\" width=\"" +
           Number(kPlotWidth) + "\" height=\"" + Number(kPlotHeight) + "\"/></clipPath>\n";
    if (!fills.empty()) {
        // In the plot's micrometres: the fills are clipped where they are drawn.
        const WorldBox& c = fills.clip;
        svg += "<clipPath id=\"dielectric\"><rect x=\"" + Number(c.xMin) + "\" y=\"" +
               Number(c.yMin) + "\" width=\"" + Number(c.xMax - c.xMin) + "\" height=\"" +
               Number(std::max(c.yMax - c.yMin, 0.0)) + "\"/></clipPath>\n";
    }
    svg += "<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    const std::vector<Colour>& stops = ScaleStops();
    for (std::size_t i = 0; i < stops.size(); ++i) {
        svg += "<stop offset=\"" + Number(static_cast<double>(i) / (stops.size() - 1)) +
               "\" stop-color=\"" + Hex(stops[i]) + "\"/>\n";
    }
    svg += "</linearGradient>\n</defs>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + Number(pageWidth) + "\" height=\"" +
           Number(pageHeight) + "\" fill=\"#ffffff\"/>\n";
    svg += "<rect x=\"0\" y=\"" + Number(kTitleBand) + "\" width=\"" + Number(kPlotWidth) +
           "\" height=\"" + Number(kPlotHeight) + "\" fill=\"#ffffc4\"/>\n";
    svg += "<text x=\"8\" y=\"26\" font-family=\"sans-serif\" font-size=\"15\">" +
           XmlText(problem.comment) + "</text>\n";

    // The plot in micrometres, y upwards.
    svg += "<g clip-path=\"url(#plot)\">\n<g transform=\"matrix(" + Number(s) + " 0 0 " +
           Number(-s) + " " + Number(-x0 * s) + " " + Number(kTitleBand + y1 * s) + ")\">\n";
    if (!fills.empty()) {
        // In input order: a later region paints over an earlier one, as it wins there.
        svg += "<g class=\"dielectrics\" stroke=\"none\" clip-path=\"url(#dielectric)\">\n";
        for (std::size_t i = 0; i < fills.fills.size(); ++i)
            svg += FillElement(fills.fills[i], problem.dielectrics[i].Description());
        svg += "</g>\n";
    }
    if (const GridLines grid = PictureGrid(fit); !grid.x.empty()) {
        std::string d;
        auto line = [&d](double x, double y, char direction, double to) {
            d.append(1, 'M').append(Number(x)).append(1, ' ').append(Number(y));
            d.append(1, direction).append(Number(to));
        };
        for (const double x : grid.x) line(x, y0, 'V', y1);
        for (const double y : grid.y) line(x0, y, 'H', x1);
        svg += "<path class=\"grid\" d=\"" + d +
               "\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"" + px +
               "\" stroke-dasharray=\"" + px + " " + Number(2.0 / s) + "\"/>\n";
    }
    const std::string dashed = "fill=\"none\" stroke=\"#646464\" stroke-width=\"" + px +
                               "\" stroke-dasharray=\"" + Number(8.0 / s) + " " + Number(4.0 / s) +
                               "\"";
    svg += "<path class=\"axis\" d=\"M0 " + Number(y0) + "V" + Number(y1) + "\" " + dashed + "/>\n";
    if (problem.symm != 0) {
        svg += "<path class=\"axis mirror\" d=\"M" + Number(x0) + " 0H" + Number(x1) +
               "\" fill=\"none\" stroke=\"#0000dc\" stroke-width=\"" + Number(3.0 / s) + "\"/>\n";
    } else {
        svg += "<path class=\"axis\" d=\"M" + Number(x0) + " 0H" + Number(x1) + "\" " + dashed +
               "/>\n";
    }
    // Four units wide, unless the narrowest feature is narrower: then that wide (at least
    // one unit), so that a strip and the ground across a thin gap stay apart.
    const double contour =
        ContourWidth(4.0, SmallestFeature(problem.elements, problem.symm != 0), s);
    svg += "<g fill=\"none\" stroke-width=\"" + Number(contour / s) +
           "\" stroke-linecap=\"butt\" stroke-linejoin=\"round\">\n";
    for (const BoundaryCell& cell : picture.cells) {
        svg +=
            "<polyline class=\"cell\" stroke=\"" + Hex(picture.CellColour(cell)) + "\" points=\"";
        for (std::size_t i = 0; i < cell.points.size(); ++i) {
            if (i > 0) svg += ' ';
            svg += Number(cell.points[i].first) + "," + Number(cell.points[i].second);
        }
        svg += "\"><title>E[" + std::to_string(cell.element) + "] node " +
               std::to_string(cell.node) + ": " + ScaleLabel(cell.magnitude) + " " +
               kCurrentDensityUnit + "</title></polyline>\n";
    }
    svg += "</g>\n";
    if (options.meshNodes) {
        svg += "<g class=\"nodes\" fill=\"#000000\" stroke=\"none\">\n";
        const std::string radius = Number(2.5 / s);
        for (const auto& [x, y] : MeshNodes(problem.elements, result)) {
            svg += "<circle class=\"node\" cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" +
                   radius + "\"/>\n";
        }
        svg += "</g>\n";
    }
    svg += "</g>\n</g>\n";
    svg += "<rect x=\"0\" y=\"" + Number(kTitleBand) + "\" width=\"" + Number(kPlotWidth) +
           "\" height=\"" + Number(kPlotHeight) + "\" fill=\"none\" stroke=\"#808080\"/>\n";

    if (!legend.empty()) {
        svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"" + Number(kLegendFont) +
               "\">\n";
        svg += "<rect x=\"" + Number(legendX) + "\" y=\"" + Number(kLegendTop) + "\" width=\"" +
               Number(legendLayout.width) + "\" height=\"" + Number(legendLayout.height) +
               "\" fill=\"#ffffff\" stroke=\"#808080\"/>\n";
        for (std::size_t i = 0; i < legend.size(); ++i) {
            const LegendLayout::Row& row = legendLayout.rows[i];
            svg += "<rect x=\"" + Number(legendX + row.swatchX) + "\" y=\"" +
                   Number(kLegendTop + row.swatchY) + "\" width=\"" + Number(row.swatchSize) +
                   "\" height=\"" + Number(row.swatchSize) + "\" fill=\"" + Hex(legend[i].colour) +
                   "\" stroke=\"#808080\"/>\n";
            // The baseline a font size below the text's top.
            svg += "<text x=\"" + Number(legendX + row.textX) + "\" y=\"" +
                   Number(kLegendTop + row.textY + kLegendFont) + "\">" + XmlText(legend[i].label) +
                   "</text>\n";
        }
        svg += "</g>\n";
    }
    // The colour bar: 0 at the bottom, the largest magnitude at the top.
    svg += "<g class=\"colourbar\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<text x=\"" + Number(kBarX - 8) + "\" y=\"" + Number(barTop - 36) + "\">|J| [" +
           std::string(kCurrentDensityUnit) + "]</text>\n";
    svg += "<text x=\"" + Number(kBarX - 8) + "\" y=\"" + Number(barTop - 18) + "\">" +
           (picture.aggressorMode ? "aggressor " : "conductor ") +
           std::to_string(picture.drivenConductor) + " driven</text>\n";
    svg += "<rect x=\"" + Number(kBarX) + "\" y=\"" + Number(barTop) + "\" width=\"" +
           Number(kBarWidth) + "\" height=\"" + Number(barHeight) +
           "\" fill=\"url(#scale)\" stroke=\"#000000\"/>\n";
    for (int i = 0; i <= 4; ++i) {
        const double y = barTop + barHeight * (1.0 - i / 4.0);
        svg += "<path d=\"M" + Number(kBarX + kBarWidth) + " " + Number(y) +
               "h5\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + Number(kBarX + kBarWidth + 8) + "\" y=\"" + Number(y + 4) + "\">" +
               ScaleLabel(picture.maxMagnitude * i / 4.0) + "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace quorl
