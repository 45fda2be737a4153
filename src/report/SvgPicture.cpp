#include "report/SvgPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "report/CurrentPicture.h"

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
/// Grid lines closer than this many units are left out.
constexpr double kMinGridSpacing = 2.0;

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

struct Box {
    double xMin, xMax, yMin, yMax;
};

/// The problem's bounding box (with y = 0 in mirror mode), each side at least 1 um.
Box Extent(const Problem& problem) {
    Box box{problem.xMin, problem.xMax, problem.yMin, problem.yMax};
    if (problem.symm != 0) {
        box.yMin = std::min(box.yMin, 0.0);
        box.yMax = std::max(box.yMax, 0.0);
    }
    auto widen = [](double& low, double& high) {
        if (high - low > 0.0) return;
        const double centre = 0.5 * (low + high);
        low = centre - 0.5;
        high = centre + 0.5;
    };
    widen(box.xMin, box.xMax);
    widen(box.yMin, box.yMax);
    return box;
}

}  // namespace

std::string SvgPicture(const Problem& problem, const SolveResult& result) {
    const CurrentPicture picture = MakeCurrentPicture(problem.elements, result);
    // The extent with 5 % margins fills the plot in one direction and is centred in the
    // other; s units per micrometre, (x0, y1) at the plot's top left corner.
    const Box extent = Extent(problem);
    const double mx = 0.05 * (extent.xMax - extent.xMin);
    const double my = 0.05 * (extent.yMax - extent.yMin);
    const double s = std::min(kPlotWidth / (extent.xMax - extent.xMin + 2 * mx),
                              kPlotHeight / (extent.yMax - extent.yMin + 2 * my));
    const double x0 = 0.5 * (extent.xMin + extent.xMax) - 0.5 * kPlotWidth / s;
    const double x1 = x0 + kPlotWidth / s;
    const double y1 = 0.5 * (extent.yMin + extent.yMax) + 0.5 * kPlotHeight / s;
    const double y0 = y1 - kPlotHeight / s;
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
    if (s * 1.0 >= kMinGridSpacing) {
        std::string grid;
        auto line = [&grid](double x, double y, char direction, double to) {
            grid.append(1, 'M').append(Number(x)).append(1, ' ').append(Number(y));
            grid.append(1, direction).append(Number(to));
        };
        // Counted lines: far from the origin x + 1 can equal x, and a loop stepping by 1
        // would not end. The plot holds at most kPlotWidth / kMinGridSpacing of them.
        const double xLines = std::ceil(x1) - std::floor(x0);
        const double yLines = std::ceil(y1) - std::floor(y0);
        const double most = kPlotWidth / kMinGridSpacing + 2;
        if (xLines >= 0 && xLines <= most && yLines >= 0 && yLines <= most) {
            for (int i = 0; i <= static_cast<int>(xLines); ++i) {
                line(std::floor(x0) + i, y0, 'V', y1);
            }
            for (int i = 0; i <= static_cast<int>(yLines); ++i) {
                line(x0, std::floor(y0) + i, 'H', x1);
            }
        }
        svg += "<path class=\"grid\" d=\"" + grid +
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
    svg += "<g fill=\"none\" stroke-width=\"" + Number(4.0 / s) +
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
