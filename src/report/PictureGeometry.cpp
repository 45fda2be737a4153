/*
 * Computes the geometry behind a picture: the extent of a problem, the fit of that extent into a
 * drawing area, grid and tick steps with their labels, and a contour width that does not hide
 * small details. ProblemExtent supplies the world box, FitPicture turns it into a scale and edges,
 * and PictureGrid places lines from that fit. SmallestFeature measures the elements as polylines,
 * and ContourWidth combines its result with the scale.
 */
#include "report/PictureGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorl {

namespace {

void WidenToOne(double& low, double& high) {
    if (high - low > 0.0) return;
    const double centre = 0.5 * (low + high);
    low = centre - 0.5;
    high = centre + 0.5;
}

/// first, first + 1, ..., first + count.
std::vector<double> CountedLines(double first, double count) {
    // The caller must have bounded the count, since it sets the reserved size and is cast to int.
    // A first value of -2 and a count of 3 give the four entries -2, -1, 0 and 1.
    std::vector<double> lines;
    lines.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= static_cast<int>(count); ++i) lines.push_back(first + i);
    return lines;
}

using Polyline = std::vector<std::pair<double, double>>;

/// Pieces of the polylines that stand for parabolas and circles.
constexpr int kFeaturePieces = 32;
/// Past this many elements the distances between them are not measured.
constexpr std::size_t kMostFeatureElements = 2000;

// A segment is exact with one piece; curves become 32 chords, so distances measured on them are
// approximate.
Polyline ElementPolyline(const BoundaryElement& element) {
    const int pieces = element.kind == Segment ? 1 : kFeaturePieces;
    Polyline points;
    points.reserve(static_cast<std::size_t>(pieces) + 1);
    for (int i = 0; i <= pieces; ++i) {
        double x = 0.0, y = 0.0;
        element.PointAt(-1.0 + 2.0 * i / pieces, x, y);
        points.emplace_back(x, y);
    }
    return points;
}

double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // t is where the perpendicular from the point meets the line, as a fraction from a to b.
    // Clamping it picks the nearer end when the foot lies outside, and a segment of zero length is
    // treated as the point a.
    double t = length2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Twice the signed area of the triangle abc: positive when c lies to the left of the direction
// from a to b, zero when the three are in line.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

double SegmentDistance(const std::pair<double, double>& a, const std::pair<double, double>& b,
                       const std::pair<double, double>& c, const std::pair<double, double>& d) {
    const double abc = Cross(a.first, a.second, b.first, b.second, c.first, c.second);
    const double abd = Cross(a.first, a.second, b.first, b.second, d.first, d.second);
    const double cda = Cross(c.first, c.second, d.first, d.second, a.first, a.second);
    const double cdb = Cross(c.first, c.second, d.first, d.second, b.first, b.second);
    // Each segment must have the other's ends strictly on opposite sides. Touching or collinear
    // segments fail this test and get their distance from the end points below, which also
    // suffices for segments that do not cross.
    if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) &&
        ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0)))
        return 0.0;  // they cross
    return std::min(
        {PointSegmentDistance(a.first, a.second, c.first, c.second, d.first, d.second),
         PointSegmentDistance(b.first, b.second, c.first, c.second, d.first, d.second),
         PointSegmentDistance(c.first, c.second, a.first, a.second, b.first, b.second),
         PointSegmentDistance(d.first, d.second, a.first, a.second, b.first, b.second)});
}

WorldBox PolylineBox(const Polyline& line) {
    // The box starts from the first point, so the polyline must not be empty.
    WorldBox box{line.front().first, line.front().first, line.front().second, line.front().second};
    for (const auto& [x, y] : line) {
        box.xMin = std::min(box.xMin, x);
        box.xMax = std::max(box.xMax, x);
        box.yMin = std::min(box.yMin, y);
        box.yMax = std::max(box.yMax, y);
    }
    return box;
}

double BoxDistance(const WorldBox& a, const WorldBox& b) {
    // On each axis at most one difference is positive, and only when the boxes are apart there;
    // overlap counts as 0. The result is a lower bound for the distance between the contents.
    const double dx = std::max({0.0, a.xMin - b.xMax, b.xMin - a.xMax});
    const double dy = std::max({0.0, a.yMin - b.yMax, b.yMin - a.yMax});
    return std::hypot(dx, dy);
}

/// The distance between two polylines, or `bound` when it is no smaller.
double PolylineDistance(const Polyline& a, const Polyline& b, double bound) {
    double best = bound;
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        for (std::size_t j = 0; j + 1 < b.size(); ++j)
            best = std::min(best, SegmentDistance(a[i], a[i + 1], b[j], b[j + 1]));
    return best;
}

}  // namespace

WorldBox AtLeastOneMicrometre(const WorldBox& box) {
    WorldBox result = box;
    WidenToOne(result.xMin, result.xMax);
    WidenToOne(result.yMin, result.yMax);
    return result;
}

WorldBox ProblemExtent(const Problem& problem) {
    WorldBox box{problem.xMin, problem.xMax, problem.yMin, problem.yMax};
    for (const DielectricRegion& region : problem.dielectrics) {
        WorldBox r;
        switch (region.shape) {
            case DielectricRegion::Shape::Layer:
                // This continues the loop over the regions, so a layer adds nothing to the extent,
                // not even its height.
                continue;  // infinitely wide: a picture shows the part across its extent
            case DielectricRegion::Shape::Box:
                r = {region.xa, region.xb, region.ya, region.yb};
                break;
            case DielectricRegion::Shape::Disk:
                r = {region.xc - region.radius, region.xc + region.radius,
                     region.yc - region.radius, region.yc + region.radius};
                break;
            case DielectricRegion::Shape::Polygon: {
                if (region.vertices.empty()) continue;
                Polyline ring;
                for (const Point& p : region.vertices) ring.emplace_back(p.x, p.y);
                r = PolylineBox(ring);
                break;
            }
        }
        // In mirror mode only the part above the x axis counts.
        if (problem.symm != 0) {
            // A region wholly below the axis is left out; one that straddles it counts from y = 0
            // upwards.
            if (!(r.yMax > 0.0)) continue;
            r.yMin = std::max(r.yMin, 0.0);
        }
        box = {std::min(box.xMin, r.xMin), std::max(box.xMax, r.xMax), std::min(box.yMin, r.yMin),
               std::max(box.yMax, r.yMax)};
    }
    if (problem.symm != 0) {
        // The mirror axis itself stays within the extent even when everything lies above it.
        box.yMin = std::min(box.yMin, 0.0);
        box.yMax = std::max(box.yMax, 0.0);
    }
    return AtLeastOneMicrometre(box);
}

PictureFit FitPicture(const WorldBox& visible, double width, double height) {
    PictureFit fit;
    fit.width = std::max(width, 1.0);
    fit.height = std::max(height, 1.0);
    const double mx = 0.05 * std::fabs(visible.xMax - visible.xMin);
    const double my = 0.05 * std::fabs(visible.yMax - visible.yMin);
    const double paddedWidth = visible.xMax - visible.xMin + 2 * mx;
    const double paddedHeight = visible.yMax - visible.yMin + 2 * my;
    // The smaller ratio lets both directions fit. A 10 by 10 box padded to 11 by 11 in an area of
    // 400 by 200 gets the scale 200 / 11, about 18.2.
    fit.scale = std::min(fit.width / paddedWidth, fit.height / paddedHeight);
    WorldBox& edges = fit.edges;
    // The direction that limits the scale takes the padded extent, and the other is widened about
    // its centre to fill the area. In the example of 400 by 200, a box from 0 to 10 gets y edges
    // -0.5 and 10.5 and x edges -6 and 16.
    if (fit.width / fit.height < paddedWidth / paddedHeight) {
        edges.xMin = visible.xMin - mx;
        edges.xMax = visible.xMax + mx;
        const double yc = (visible.yMin + visible.yMax) / 2.0;
        const double half = (edges.xMax - edges.xMin) * fit.height * 0.5 / fit.width;
        edges.yMin = yc - half;
        edges.yMax = yc + half;
    } else {
        edges.yMin = visible.yMin - my;
        edges.yMax = visible.yMax + my;
        const double xc = (visible.xMin + visible.xMax) / 2.0;
        const double half = (edges.yMax - edges.yMin) * fit.width * 0.5 / fit.height;
        edges.xMin = xc - half;
        edges.xMax = xc + half;
    }
    return fit;
}

PictureFit FitPicture(const WorldBox& visible, double width, double height,
                      const PictureMargins& margins) {
    const double innerWidth = std::max(width - margins.left - margins.right, 1.0);
    const double innerHeight = std::max(height - margins.top - margins.bottom, 1.0);
    PictureFit fit = FitPicture(visible, innerWidth, innerHeight);
    // Without a positive finite scale the margins cannot be converted into world lengths, so the
    // inner fit is returned as it is.
    if (!(fit.scale > 0.0) || !std::isfinite(fit.scale)) return fit;
    // Dividing by the scale turns margins from drawing units into world lengths. The scale stays
    // that of the inner area while the edges grow to cover the whole one; y points upwards in the
    // world, so the bottom margin lowers yMin.
    fit.edges.xMin -= margins.left / fit.scale;
    fit.edges.xMax += margins.right / fit.scale;
    fit.edges.yMin -= margins.bottom / fit.scale;
    fit.edges.yMax += margins.top / fit.scale;
    fit.width = std::max(width, 1.0);
    fit.height = std::max(height, 1.0);
    return fit;
}

GridLines PictureGrid(const PictureFit& fit) { return PictureGrid(fit, 1.0); }

GridLines PictureGrid(const PictureFit& fit, double step) {
    // Lines that would stand too close together are dropped altogether, and the negated
    // comparisons also reject NaN.
    if (!(step > 0.0) || !(fit.scale * step >= kMinGridSpacing)) return {};
    const WorldBox& edges = fit.edges;
    // Lines are counted in multiples of the step, from at or below the lower edge to at or above
    // the upper one. Edges -3 and 5 with step 2 give the multiples -2 to 3, so lines from -4 to 6.
    const double xFirst = std::floor(edges.xMin / step), yFirst = std::floor(edges.yMin / step);
    const double xLines = std::ceil(edges.xMax / step) - xFirst;
    const double yLines = std::ceil(edges.yMax / step) - yFirst;
    // At kMinGridSpacing or more apart, the area holds at most this many lines.
    const double most = std::max(fit.width, fit.height) / kMinGridSpacing + 2;
    // Checked before CountedLines is called, because a NaN or huge count must reach neither its
    // casts nor its allocation.
    if (!(xLines >= 0 && xLines <= most && yLines >= 0 && yLines <= most)) return {};
    GridLines grid{CountedLines(xFirst, xLines), CountedLines(yFirst, yLines)};
    if (step != 1.0) {
        // Scaling whole multiples avoids the rounding error that adding the step repeatedly would
        // build up.
        for (double& x : grid.x) x *= step;
        for (double& y : grid.y) y *= step;
    }
    return grid;
}

double NiceStep(double least) {
    if (!(least > 0.0) || !std::isfinite(least)) return 0.0;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    // The logarithm may land a hair below or above an exact power of ten.
    if (decade > least) decade /= 10.0;
    // Returns the first of 1, 2 and 5 times a power of ten that is not below the least step: 0.03
    // gives 0.05, and 7 finds nothing in its own decade and gives 10. The small tolerance keeps
    // rounding from pushing an exact match on to the next step.
    for (;;) {
        for (const double mantissa : {1.0, 2.0, 5.0})
            if (mantissa * decade >= least * (1.0 - 1e-12)) return mantissa * decade;
        decade *= 10.0;
    }
}

double MinorStep(double tickStep) {
    if (!(tickStep > 0.0) || !std::isfinite(tickStep)) return 0.0;
    // The small addition keeps a power of ten whose logarithm lands just below an integer in its
    // own decade. A step of 20 has mantissa 2 and is divided into steps of 5; 50 is divided into
    // steps of 10.
    const double mantissa = tickStep / std::pow(10.0, std::floor(std::log10(tickStep) + 1e-9));
    return std::fabs(mantissa - 2.0) < 1e-6 ? tickStep / 4.0 : tickStep / 5.0;
}

std::string TickLabel(double value, double step) {
    int decimals = 0;
    // Enough decimals to show the step's leading digit: 0.05 has -log10 of about 1.3 and gets 2.
    // The subtraction stops rounding from adding a decimal for 0.1, which needs 1.
    if (step > 0.0 && step < 1.0) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    decimals = std::clamp(decimals, 0, 12);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    // Only zeros after the sign: the value rounds to zero.
    if (label.front() == '-' && label.find_first_not_of("-0.") == std::string::npos)
        label.erase(0, 1);
    return label;
}

// Takes the minimum over three kinds of length: each element's own size, in mirror mode its
// distance from the x axis, and the gaps between pairs of elements. Without elements the result is
// infinity, which ContourWidth accepts.
double SmallestFeature(const std::vector<BoundaryElement>& elements, bool mirror) {
    double smallest = std::numeric_limits<double>::infinity();
    std::vector<Polyline> lines;
    lines.reserve(elements.size());
    // Starting at 1 keeps the touching tolerance at 1e-9 or more, however small the coordinates
    // are.
    double reach = 1.0;
    for (const BoundaryElement& element : elements) {
        switch (element.kind) {
            case Segment:
                smallest = std::min(smallest,
                                    std::hypot(element.x2 - element.x1, element.y2 - element.y1));
                break;
            case Parabola:
                smallest = std::min(smallest,
                                    std::hypot(element.x3 - element.x1, element.y3 - element.y1));
                break;
            case Circle:
                smallest = std::min(smallest, 2.0 * std::fabs(element.radius));
                break;
        }
        lines.push_back(ElementPolyline(element));
        for (const auto& [x, y] : lines.back())
            reach = std::max({reach, std::fabs(x), std::fabs(y)});
    }
    // Elements closer than this touch (a shared corner): that is no gap.
    const double touching = 1e-9 * reach;
    if (mirror) {
        for (const Polyline& line : lines) {
            double nearest = std::numeric_limits<double>::infinity();
            bool crosses = false;
            for (std::size_t i = 0; i < line.size(); ++i) {
                nearest = std::min(nearest, std::fabs(line[i].second));
                // A change of side between neighbouring points means the element passes through
                // the axis, so its nearest point is not a gap to its mirror image.
                if (i > 0 && (line[i - 1].second > 0) != (line[i].second > 0)) crosses = true;
            }
            if (!crosses && nearest > touching) smallest = std::min(smallest, nearest);
        }
    }
    // The pairwise comparison grows with the square of the element count; beyond the limit the
    // result rests on sizes and axis distances alone.
    if (elements.size() > kMostFeatureElements) return smallest;
    std::vector<WorldBox> boxes;
    boxes.reserve(lines.size());
    for (const Polyline& line : lines) boxes.push_back(PolylineBox(line));
    for (std::size_t a = 0; a < lines.size(); ++a) {
        for (std::size_t b = a + 1; b < lines.size(); ++b) {
            // The boxes are never farther apart than the polylines inside them, so a pair skipped
            // here could not have lowered the result.
            if (BoxDistance(boxes[a], boxes[b]) >= smallest) continue;
            const double distance = PolylineDistance(lines[a], lines[b], smallest);
            // Without this test every shared corner would bring the smallest feature down to zero.
            if (distance > touching) smallest = std::min(smallest, distance);
        }
    }
    return smallest;
}

double ContourWidth(double preferred, double smallestFeature, double scale) {
    const double feature = smallestFeature * scale;
    if (!(feature < preferred)) return preferred;  // also for an infinite or NaN feature
    // With a preferred width of 3, a feature of 0.1 at scale 20 gives 2, and at scale 5 the 0.5 is
    // raised to 1 so that the contour stays visible.
    return std::max(feature, 1.0);
}

}  // namespace quorl
