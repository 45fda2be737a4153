#include "report/SvgPicture.h"

#include <cstdio>
#include <string>

#include "report/CurrentPicture.h"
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

}  // namespace

std::string SvgPicture(const Problem& problem, const SolveResult& result) {
    const CurrentPicture picture = MakeCurrentPicture(problem.elements, result);
    // The extent with its margins fills the plot in one direction and is centred in the
    // other; s units per micrometre, (x0, y1) at the plot's top left corner.
    const PictureFit fit = FitPicture(ProblemExtent(problem), kPlotWidth, kPlotHeight);
    const double s = fit.scale;
    const double x0 = fit.edges.xMin, x1 = fit.edges.xMax;
    const double y0 = fit.edges.yMin, y1 = fit.edges.yMax;
    const std::string px = Number(1.0 / s);  // one unit of the page, in micrometres

    const double pageWidth = kPlotWidth + kBarBand;
    const double pageHeight = kTitleBand + kPlotHeight;
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           Number(pageWidth) + "\" height=\"" + Number(pageHeight) + "\" viewBox=\"0 0 " +
           Number(pageWidth) + " " + Number(pageHeight) + "\">\n";
    svg += "<title>" + XmlText(problem.comment) + "</title>\n";
    svg += "<defs>\n<clipPath id=\"plot\"><rect x=\"0\" y=\"" + Number(kTitleBand) + "\" width=\"" +
           Number(kPlotWidth) + "\" height=\"" + Number(kPlotHeight) + "\"/></clipPath>\n";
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
    svg += "</g>\n</g>\n</g>\n";
    svg += "<rect x=\"0\" y=\"" + Number(kTitleBand) + "\" width=\"" + Number(kPlotWidth) +
           "\" height=\"" + Number(kPlotHeight) + "\" fill=\"none\" stroke=\"#808080\"/>\n";

    // The colour bar: 0 at the bottom, the largest magnitude at the top.
    svg += "<g class=\"colourbar\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<text x=\"" + Number(kBarX - 8) + "\" y=\"" + Number(kBarTop - 36) + "\">|J| [" +
           std::string(kCurrentDensityUnit) + "]</text>\n";
    svg += "<text x=\"" + Number(kBarX - 8) + "\" y=\"" + Number(kBarTop - 18) + "\">" +
           (picture.aggressorMode ? "aggressor " : "conductor ") +
           std::to_string(picture.drivenConductor) + " driven</text>\n";
    svg += "<rect x=\"" + Number(kBarX) + "\" y=\"" + Number(kBarTop) + "\" width=\"" +
           Number(kBarWidth) + "\" height=\"" + Number(kBarHeight) +
           "\" fill=\"url(#scale)\" stroke=\"#000000\"/>\n";
    for (int i = 0; i <= 4; ++i) {
        const double y = kBarTop + kBarHeight * (1.0 - i / 4.0);
        svg += "<path d=\"M" + Number(kBarX + kBarWidth) + " " + Number(y) +
               "h5\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + Number(kBarX + kBarWidth + 8) + "\" y=\"" + Number(y + 4) + "\">" +
               ScaleLabel(picture.maxMagnitude * i / 4.0) + "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace quorl
