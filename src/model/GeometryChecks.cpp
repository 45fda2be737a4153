#include "model/GeometryChecks.h"

#include <algorithm>
// Boost.Geometry's rescale policy reads a factor GCC cannot prove set on every path.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/algorithms/is_valid.hpp>
#include <boost/geometry/algorithms/within.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>
#pragma GCC diagnostic pop
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/Format.h"
#include "model/Problem.h"

namespace quorl {

namespace {

namespace bg = boost::geometry;
using GeoPoint = bg::model::d2::point_xy<double>;
using GeoLine = bg::model::linestring<GeoPoint>;
using GeoPolygon = bg::model::polygon<GeoPoint, /*clockwise=*/false, /*closed=*/true>;
using GeoBox = bg::model::box<GeoPoint>;
using GeoSegment = bg::model::segment<GeoPoint>;

/// Points a parabola and a circle are drawn with: their chords are within 2e-4 and 8e-5
/// of the arc's size of the curve.
constexpr int kParabolaSamples = 64;
constexpr int kCircleSamples = 256;
/// Ends of two elements meet when they are closer than this part of the longer element.
constexpr double kClosureTolerance = 1e-9;
/// A contour whose area is below this part of its perimeter squared encloses none.
constexpr double kLeastArea = 1e-9;

std::string Number(std::int64_t value) { return LongToString(value); }

/// One closed contour: its elements in order and the polygon that draws it (closed: the
/// last point repeats the first), the element each polygon side belongs to, its signed
/// area (positive anticlockwise) in the scaled units of the drawing.
struct Contour {
    int conductor = 0;
    std::vector<int> elements;
    GeoLine line;
    std::vector<int> sideElement;
    double area = 0.0;
    GeoBox box;
};

void StartOf(const BoundaryElement& e, double& x, double& y) {
    x = e.x1;
    y = e.y1;
}

void EndOf(const BoundaryElement& e, double& x, double& y) {
    x = e.kind == Parabola ? e.x3 : e.x2;
    y = e.kind == Parabola ? e.y3 : e.y2;
}

/// The element drawn from its start up to (not including) its end, `scale` applied.
void AppendSamples(const BoundaryElement& e, int index, double scale, Contour& contour) {
    const int samples = e.kind == Segment    ? 1
                        : e.kind == Parabola ? kParabolaSamples
                                             : kCircleSamples;
    for (int k = 0; k < samples; ++k) {
        double x = 0.0, y = 0.0;
        if (k == 0 && e.kind != Circle) {
            StartOf(e, x, y);
        } else {
            e.PointAt(-1.0 + 2.0 * k / samples, x, y);
        }
        contour.line.emplace_back(x * scale, y * scale);
        contour.sideElement.push_back(index);
    }
}

/// Closes the drawing and computes its area and box.
void Finish(Contour& contour) {
    contour.line.push_back(contour.line.front());
    double twiceArea = 0.0;
    for (std::size_t k = 0; k + 1 < contour.line.size(); ++k) {
        const GeoPoint& a = contour.line[k];
        const GeoPoint& b = contour.line[k + 1];
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    contour.area = 0.5 * twiceArea;
    bg::envelope(contour.line, contour.box);
}

/// The lowest y of an element.
double LowestY(const BoundaryElement& e) {
    switch (e.kind) {
        case Segment:
            return std::min(e.y1, e.y2);
        case Circle:
            return e.y1 - e.radius;
        default: {
            double lowest = std::min(e.y1, e.y3);
            const double a = e.y1 - 2.0 * e.y2 + e.y3;  // y(t) = a t^2 / 2 + b t + y2
            const double b = 0.5 * (e.y3 - e.y1);
            if (a != 0.0) {
                const double t = -b / a;
                if (t > -1.0 && t < 1.0) lowest = std::min(lowest, 0.5 * a * t * t + b * t + e.y2);
            }
            return lowest;
        }
    }
}

/// The power of two that brings the model's largest coordinate near 1: the drawings are
/// scaled by it exactly, so that no product of coordinates overflows or underflows.
double DrawingScale(const Problem& p) {
    double largest = 0.0;
    for (const BoundaryElement& e : p.elements) {
        double x0, x1, y0, y1;
        e.BoundingBox(x0, x1, y0, y1);
        largest = std::max({largest, std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    }
    if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
    return std::ldexp(1.0, -std::ilogb(largest));
}

/// Joins each conductor's open elements end to start into closed contours (a circle is
/// one by itself). On a gap, *failure says where and the contours are incomplete.
std::vector<Contour> BuildContours(const Problem& p, double scale, std::string* failure) {
    std::vector<Contour> contours;
    for (std::size_t c = 0; c < p.conductors.size(); ++c) {
        std::vector<int> open;
        for (const std::int32_t index : p.conductors[c].elementIndices) {
            const BoundaryElement& e = p.elements[static_cast<std::size_t>(index)];
            if (e.IsOpen()) {
                open.push_back(index);
                continue;
            }
            Contour contour;
            contour.conductor = static_cast<int>(c);
            contour.elements = {index};
            AppendSamples(e, index, scale, contour);
            Finish(contour);
            contours.push_back(std::move(contour));
        }
        // successor[k]: the position in `open` of the element that starts where open[k]
        // ends; the one after it in input order when it does, else the nearest one.
        const std::size_t n = open.size();
        std::vector<std::size_t> successor(n, n);
        std::vector<bool> taken(n, false);
        for (std::size_t k = 0; k < n; ++k) {
            const BoundaryElement& e = p.elements[static_cast<std::size_t>(open[k])];
            double ex, ey;
            EndOf(e, ex, ey);
            auto gap = [&](std::size_t m) {
                const BoundaryElement& f = p.elements[static_cast<std::size_t>(open[m])];
                double fx, fy;
                StartOf(f, fx, fy);
                const double tolerance =
                    kClosureTolerance * std::max(e.length, f.length) +
                    8.0 * DBL_EPSILON *
                        std::max({std::fabs(ex), std::fabs(ey), std::fabs(fx), std::fabs(fy)});
                const double distance = std::hypot(ex - fx, ey - fy);
                return distance <= tolerance ? distance : INFINITY;
            };
            std::size_t best = n;
            if (k + 1 < n && !taken[k + 1] && std::isfinite(gap(k + 1))) {
                best = k + 1;
            } else {
                double nearest = INFINITY;
                for (std::size_t m = 0; m < n; ++m) {
                    const double distance = taken[m] ? INFINITY : gap(m);
                    if (distance < nearest) {
                        nearest = distance;
                        best = m;
                    }
                }
            }
            if (best == n) {
                *failure = "Error: the contour of conductor  " + Number(static_cast<int>(c)) +
                           "  is not closed: no element of it starts where boundary element  " +
                           Number(open[k]) + "  ends;";
                return contours;
            }
            successor[k] = best;
            taken[best] = true;
        }
        // Every element has one successor and is the successor of one: the chains are
        // cycles.
        std::vector<bool> visited(n, false);
        for (std::size_t first = 0; first < n; ++first) {
            if (visited[first]) continue;
            Contour contour;
            contour.conductor = static_cast<int>(c);
            for (std::size_t k = first; !visited[k]; k = successor[k]) {
                visited[k] = true;
                contour.elements.push_back(open[k]);
                AppendSamples(p.elements[static_cast<std::size_t>(open[k])], open[k], scale,
                              contour);
            }
            Finish(contour);
            contours.push_back(std::move(contour));
        }
    }
    return contours;
}

double Perimeter(const Problem& p, const Contour& contour) {
    double length = 0.0;
    for (const int index : contour.elements)
        length += p.elements[static_cast<std::size_t>(index)].length;
    return length;
}

/// The first pair of sides of `a` and `b` that meet (adjacent sides of one contour
/// aside), as element indices; false when none do.
bool MeetingSides(const Contour& a, const Contour& b, bool same, int& elementA, int& elementB) {
    const std::size_t sidesA = a.line.size() - 1, sidesB = b.line.size() - 1;
    for (std::size_t i = 0; i < sidesA; ++i) {
        const GeoSegment sa(a.line[i], a.line[i + 1]);
        for (std::size_t j = same ? i + 2 : 0; j < sidesB; ++j) {
            if (same && i == 0 && j + 1 == sidesB) continue;
            if (bg::intersects(sa, GeoSegment(b.line[j], b.line[j + 1]))) {
                elementA = a.sideElement[i];
                elementB = b.sideElement[j];
                return true;
            }
        }
    }
    return false;
}

GeoPolygon PolygonOf(const Contour& contour) {
    GeoPolygon polygon;
    polygon.outer().assign(contour.line.begin(), contour.line.end());
    if (contour.area < 0.0) std::reverse(polygon.outer().begin(), polygon.outer().end());
    return polygon;
}

}  // namespace

std::string CheckGeometry(const Problem& p) {
    bool anyConductor = false;
    for (std::size_t c = 1; c < p.conductors.size(); ++c) {
        anyConductor = anyConductor || !p.conductors[c].elementIndices.empty();
    }
    if (!anyConductor) {
        return "Error: no conductor to report: no element belongs to a conductor from 1 on;";
    }
    if (p.symm == 0 && p.conductors[0].elementIndices.empty()) {
        return "Error: no return path: conductor 0 (the ground) has no elements and symm is "
               "off;";
    }

    const double scale = DrawingScale(p);
    std::string failure;
    const std::vector<Contour> contours = BuildContours(p, scale, &failure);
    if (!failure.empty()) return failure;

    if (p.symm != 0) {
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            const BoundaryElement& e = p.elements[i];
            if (e.conductor == 0 || LowestY(e) > 0.0) continue;
            return "Error: boundary element  " + Number(static_cast<std::int64_t>(i)) +
                   "  of conductor  " + Number(e.conductor) +
                   "  reaches the mirror axis (with symm every conductor lies above y = 0);";
        }
    }

    for (const Contour& contour : contours) {
        const std::string where = "the contour of conductor  " + Number(contour.conductor);
        const double perimeter = Perimeter(p, contour) * scale;
        if (!(std::fabs(contour.area) > kLeastArea * perimeter * perimeter)) {
            return "Error: " + where + "  encloses no area (boundary element  " +
                   Number(contour.elements.front()) + ");";
        }
        bg::validity_failure_type validity = bg::no_failure;
        if (!bg::is_valid(PolygonOf(contour), validity)) {
            int a = contour.elements.front(), b = a;
            if (MeetingSides(contour, contour, true, a, b) && a != b) {
                return "Error: " + where + "  crosses itself (boundary elements  " + Number(a) +
                       "  and  " + Number(b) + ");";
            }
            return "Error: " + where + "  crosses itself (boundary element  " + Number(a) + ");";
        }
    }

    for (std::size_t i = 0; i < contours.size(); ++i) {
        for (std::size_t j = i + 1; j < contours.size(); ++j) {
            const Contour& a = contours[i];
            const Contour& b = contours[j];
            if (!bg::intersects(a.box, b.box) || !bg::intersects(a.line, b.line)) continue;
            int ea = a.elements.front(), eb = b.elements.front();
            MeetingSides(a, b, false, ea, eb);
            const std::string elements = "  cross or touch (boundary elements  " + Number(ea) +
                                         "  and  " + Number(eb) + ");";
            if (a.conductor == b.conductor) {
                return "Error: two contours of conductor  " + Number(a.conductor) + elements;
            }
            return "Error: the boundaries of conductors  " + Number(a.conductor) + "  and  " +
                   Number(b.conductor) + elements;
        }
    }

    // No contour meets another, so one point of a contour tells on which side of every
    // other contour the whole of it lies.
    std::vector<GeoPolygon> polygons;
    polygons.reserve(contours.size());
    for (const Contour& contour : contours) polygons.push_back(PolygonOf(contour));
    auto inside = [&](std::size_t i, std::size_t j) {
        return bg::intersects(contours[i].box, contours[j].box) &&
               bg::within(contours[i].line.front(), polygons[j]);
    };
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const Contour& contour = contours[i];
        std::vector<int> depth(p.conductors.size(), 0);
        for (std::size_t j = 0; j < contours.size(); ++j) {
            if (j != i && inside(i, j)) ++depth[static_cast<std::size_t>(contours[j].conductor)];
        }
        const std::string element = Number(contour.elements.front());
        const bool hole = depth[static_cast<std::size_t>(contour.conductor)] % 2 == 1;
        if (!hole && contour.area < 0.0) {
            return "Error: the outer boundary of conductor  " + Number(contour.conductor) +
                   "  runs clockwise (boundary element  " + element +
                   "): a conductor lies on the left of its boundary;";
        }
        if (hole && contour.area > 0.0) {
            return "Error: a hole in conductor  " + Number(contour.conductor) +
                   "  runs anticlockwise (boundary element  " + element +
                   "): a conductor lies on the left of its boundary;";
        }
        for (std::size_t c = 0; c < depth.size(); ++c) {
            if (static_cast<int>(c) == contour.conductor || depth[c] % 2 == 0) continue;
            return "Error: conductor  " + Number(contour.conductor) + "  overlaps conductor  " +
                   Number(static_cast<std::int64_t>(c)) + "  (boundary element  " + element +
                   "  lies inside it);";
        }
    }
    return {};
}

std::vector<ConductorShape> ConductorShapes(const Problem& p) {
    std::vector<ConductorShape> shapes(p.conductors.size());
    const double scale = DrawingScale(p);
    std::string failure;
    for (const Contour& contour : BuildContours(p, scale, &failure)) {
        ConductorShape& shape = shapes[static_cast<std::size_t>(contour.conductor)];
        shape.area += contour.area / (scale * scale);
        shape.perimeter += Perimeter(p, contour);
    }
    return shapes;
}

}  // namespace quorl
