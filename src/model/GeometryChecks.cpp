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
#include "model/BoostGeometry.h"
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

/// The distinct input lines of `elements`, as "line 4", "lines 4, 6" or "lines 4 to 7";
/// when one of them was not read from a file, "boundary element  E" of the first.
std::string LinesOf(const Problem& p, const std::vector<int>& elements) {
    std::vector<std::int64_t> lines;
    for (const int index : elements) {
        const std::int64_t line = p.elements[static_cast<std::size_t>(index)].inputLine;
        if (line <= 0) return "boundary element  " + Number(elements.front());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.size() == 1) return "line " + Number(lines.front());
    std::string text = "lines ";
    for (std::size_t k = 0; k < lines.size();) {
        std::size_t last = k;
        while (last + 1 < lines.size() && lines[last + 1] == lines[last] + 1) ++last;
        if (k > 0) text += last + 1 == lines.size() && last == k ? " and " : ", ";
        text += Number(lines[k]);
        if (last >= k + 2) {
            text += " to " + Number(lines[last]);
        } else if (last == k + 1) {
            text += (last + 1 == lines.size() ? " and " : ", ") + Number(lines[last]);
        }
        k = last + 1;
    }
    return text;
}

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
std::vector<Contour> BuildContours(const Problem& p, double scale, std::string* failure,
                                   int* openEnd = nullptr) {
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
                if (openEnd != nullptr) *openEnd = open[k];
                *failure = "Error: the contour of conductor  " + Number(static_cast<int>(c)) +
                           "  is not closed: no element of it starts where the one in " +
                           LinesOf(p, {open[k]}) + " ends, at " + Format("(%g, %g)", ex, ey) +
                           ": start the next element of the contour there;";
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

/// The circle direction token of the line that gave `e`: "el" takes 0/1, "elp"
/// anticlock/clock.
const char* DirectionToken(const BoundaryElement& e, bool anticlockwise) {
    if (e.pointName1.empty()) return anticlockwise ? "0" : "1";
    return anticlockwise ? "anticlock" : "clock";
}

bool AllBoxSides(const Problem& p, const Contour& contour) {
    return std::all_of(contour.elements.begin(), contour.elements.end(), [&](int index) {
        return p.elements[static_cast<std::size_t>(index)].boxSide;
    });
}

bool HasCurves(const Problem& p, const Contour& contour) {
    return std::any_of(contour.elements.begin(), contour.elements.end(), [&](int index) {
        return p.elements[static_cast<std::size_t>(index)].kind != Segment;
    });
}

/// The fix of a contour that runs the wrong way (`hole`: it should run clockwise).
std::string DirectionFix(const Problem& p, const Contour& contour, bool hole) {
    const BoundaryElement& first = p.elements[static_cast<std::size_t>(contour.elements.front())];
    if (first.kind == Circle) {
        return Format("give the circle the direction %s (%s)", DirectionToken(first, !hole),
                      hole ? "clockwise, for a hole" : "anticlockwise");
    }
    if (!hole && AllBoxSides(p, contour)) {
        return "box takes two corners, x1 x2 y1 y2 with x1 < x2 and y1 < y2: swap the corners, "
               "or give the far corner in place of a size";
    }
    return hole ? "list the hole's points clockwise (the conductor on the left of each element)"
                : "list its points anticlockwise (the conductor on the left of each element)";
}

/// Union-find root of k.
std::size_t Root(std::vector<std::size_t>& parent, std::size_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
}

}  // namespace

std::string CheckGeometry(const Problem& p, std::int64_t* line) {
    if (line != nullptr) *line = 0;
    auto lineOf = [&](int element) {
        if (line != nullptr) *line = p.elements[static_cast<std::size_t>(element)].inputLine;
    };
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
    int openEnd = -1;
    const std::vector<Contour> contours = BuildContours(p, scale, &failure, &openEnd);
    if (!failure.empty()) {
        lineOf(openEnd);
        return failure;
    }

    if (p.symm != 0) {
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            const BoundaryElement& e = p.elements[i];
            if (e.conductor == 0 || LowestY(e) > 0.0) continue;
            lineOf(static_cast<int>(i));
            return "Error: conductor  " + Number(e.conductor) + "  reaches the mirror axis (" +
                   LinesOf(p, {static_cast<int>(i)}) +
                   "): with symm every conductor lies above y = 0; move it up;";
        }
    }

    for (const Contour& contour : contours) {
        const std::string where = "the contour of conductor  " + Number(contour.conductor);
        const double perimeter = Perimeter(p, contour) * scale;
        if (!(std::fabs(contour.area) > kLeastArea * perimeter * perimeter)) {
            lineOf(contour.elements.front());
            return "Error: " + where + "  encloses no area (" + LinesOf(p, contour.elements) +
                   "): its elements fold back onto one another;";
        }
        bg::validity_failure_type validity = bg::no_failure;
        if (!bg::is_valid(PolygonOf(contour), validity)) {
            int a = contour.elements.front(), b = a;
            MeetingSides(contour, contour, true, a, b);
            lineOf(a);
            return "Error: " + where + "  crosses itself (" + LinesOf(p, {a, b}) +
                   "): list its points in order along the outline;";
        }
    }

    for (std::size_t i = 0; i < contours.size(); ++i) {
        for (std::size_t j = i + 1; j < contours.size(); ++j) {
            const Contour& a = contours[i];
            const Contour& b = contours[j];
            if (!bg::intersects(a.box, b.box) || !bg::intersects(a.line, b.line)) continue;
            int ea = a.elements.front(), eb = b.elements.front();
            MeetingSides(a, b, false, ea, eb);
            lineOf(ea);
            const std::string where = "  cross or touch (" + LinesOf(p, {ea, eb}) + "): ";
            if (a.conductor != b.conductor) {
                return "Error: the boundaries of conductors  " + Number(a.conductor) + "  and  " +
                       Number(b.conductor) + where +
                       "conductors must not touch; leave a gap between them;";
            }
            std::string fix;
            if (HasCurves(p, a) || HasCurves(p, b)) {
                fix =
                    "shapes with arcs or circles are not merged; draw the outline as one "
                    "contour or leave a gap";
            } else if (a.area < 0.0 || b.area < 0.0) {
                const Contour& clockwise = a.area < 0.0 ? a : b;
                fix = AllBoxSides(p, clockwise)
                          ? "the box in " + LinesOf(p, clockwise.elements) + " runs clockwise; " +
                                DirectionFix(p, clockwise, false)
                          : "a hole (a clockwise contour) must lie inside its conductor without "
                            "touching its outline";
            } else {
                fix =
                    "shapes that meet at a corner only are not merged; let them overlap or "
                    "leave a gap";
            }
            std::string message = "Error: two contours of conductor  " + Number(a.conductor);
            message += where;
            message += fix;
            message += ";";
            return message;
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
        const std::string lines = LinesOf(p, contour.elements);
        const bool hole = depth[static_cast<std::size_t>(contour.conductor)] % 2 == 1;
        if (!hole && contour.area < 0.0) {
            lineOf(contour.elements.front());
            return "Error: the outer boundary of conductor  " + Number(contour.conductor) +
                   "  runs clockwise (" + lines + "): " + DirectionFix(p, contour, false) + ";";
        }
        if (hole && contour.area > 0.0) {
            lineOf(contour.elements.front());
            return "Error: a hole in conductor  " + Number(contour.conductor) +
                   "  runs anticlockwise (" + lines + "): " + DirectionFix(p, contour, true) + ";";
        }
        for (std::size_t c = 0; c < depth.size(); ++c) {
            if (static_cast<int>(c) == contour.conductor || depth[c] % 2 == 0) continue;
            lineOf(contour.elements.front());
            return "Error: conductor  " + Number(contour.conductor) + "  overlaps conductor  " +
                   Number(static_cast<std::int64_t>(c)) + "  (the shape in " + lines +
                   " lies inside it): move it out, or draw a hole (a clockwise contour) in "
                   "conductor  " +
                   Number(static_cast<std::int64_t>(c)) + "  around it;";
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

namespace {

/// One side of a shape about to be merged, in the scaled units of the drawing.
struct SourceSide {
    int element = 0;
    GeoPoint a, b;
};

/// A piece of a merged ring that lies on one source side.
struct Piece {
    GeoPoint a, b;
    int element = 0;
};

double Distance(const GeoPoint& a, const GeoPoint& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

/// The length of the mesh intervals an element asks for (its length over its count; the
/// mesh step for a count derived from it).
double Spacing(const Problem& p, const BoundaryElement& e) {
    if (e.ni > 0) return e.length / e.ni;
    return p.meshStep > 0.0 ? p.meshStep : e.length;
}

/// A corner of the union put back where the shapes define it: Boost.Geometry computes
/// the union on a rescaled integer grid (about 1e-7 of its extent), so a corner near one
/// of the shapes' corners is that corner, and any other is recomputed as the crossing of
/// the two nearest sides that are not parallel. Within `tolerance` of neither, it stays.
GeoPoint Restored(const GeoPoint& q, const std::vector<SourceSide>& sides, double tolerance) {
    GeoPoint best = q;
    double nearest = tolerance;
    for (const SourceSide& side : sides) {
        for (const GeoPoint& v : {side.a, side.b}) {
            if (Distance(v, q) <= nearest) {
                nearest = Distance(v, q);
                best = v;
            }
        }
    }
    if (nearest < tolerance) return best;
    // The sides that pass within the tolerance, nearest first.
    std::vector<std::pair<double, const SourceSide*>> near;
    for (const SourceSide& side : sides) {
        const double sx = side.b.x() - side.a.x(), sy = side.b.y() - side.a.y();
        const double length = std::hypot(sx, sy);
        const double t =
            ((q.x() - side.a.x()) * sx + (q.y() - side.a.y()) * sy) / (length * length);
        const double off =
            std::fabs((q.x() - side.a.x()) * sy - (q.y() - side.a.y()) * sx) / length;
        if (off <= tolerance && t * length >= -tolerance && (1.0 - t) * length >= -tolerance) {
            near.emplace_back(off, &side);
        }
    }
    std::sort(near.begin(), near.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < near.size(); ++i) {
        for (std::size_t j = i + 1; j < near.size(); ++j) {
            const SourceSide& u = *near[i].second;
            const SourceSide& v = *near[j].second;
            const double ux = u.b.x() - u.a.x(), uy = u.b.y() - u.a.y();
            const double vx = v.b.x() - v.a.x(), vy = v.b.y() - v.a.y();
            const double cross = ux * vy - uy * vx;
            if (std::fabs(cross) <= 1e-9 * std::hypot(ux, uy) * std::hypot(vx, vy)) continue;
            const double t = ((v.a.x() - u.a.x()) * vy - (v.a.y() - u.a.y()) * vx) / cross;
            // An axis-parallel side gives its coordinate exactly.
            const double x = ux == 0.0 ? u.a.x() : vx == 0.0 ? v.a.x() : u.a.x() + t * ux;
            const double y = uy == 0.0 ? u.a.y() : vy == 0.0 ? v.a.y() : u.a.y() + t * uy;
            return GeoPoint(x, y);
        }
    }
    return q;
}

/// The pieces of one ring of the union: each edge cut at every corner of the shapes that
/// lies on it, each piece given the source side it lies on (running the same way; the
/// finest spaced when several do), runs of pieces of one side joined.
std::vector<Piece> RingPieces(const Problem& p, const std::vector<GeoPoint>& ring,
                              const std::vector<SourceSide>& sides, double tolerance) {
    std::vector<Piece> pieces;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const GeoPoint& P = ring[k];
        const GeoPoint& Q = ring[k + 1];
        const double dx = Q.x() - P.x(), dy = Q.y() - P.y();
        const double length = std::hypot(dx, dy);
        if (!(length > tolerance)) continue;
        std::vector<double> cuts = {0.0, 1.0};
        for (const SourceSide& side : sides) {
            for (const GeoPoint& v : {side.a, side.b}) {
                const double t = ((v.x() - P.x()) * dx + (v.y() - P.y()) * dy) / (length * length);
                const double off = std::fabs((v.x() - P.x()) * dy - (v.y() - P.y()) * dx) / length;
                if (off <= tolerance && t * length > tolerance && (1.0 - t) * length > tolerance) {
                    cuts.push_back(t);
                }
            }
        }
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            if ((cuts[c + 1] - cuts[c]) * length <= tolerance) continue;
            const GeoPoint a(P.x() + cuts[c] * dx, P.y() + cuts[c] * dy);
            const GeoPoint b(c + 2 == cuts.size() ? Q.x() : P.x() + cuts[c + 1] * dx,
                             c + 2 == cuts.size() ? Q.y() : P.y() + cuts[c + 1] * dy);
            const GeoPoint mid(0.5 * (a.x() + b.x()), 0.5 * (a.y() + b.y()));
            int best = -1;
            double bestDistance = INFINITY, bestSpacing = INFINITY;
            for (const SourceSide& side : sides) {
                const double sx = side.b.x() - side.a.x(), sy = side.b.y() - side.a.y();
                if (sx * dx + sy * dy <= 0.0) continue;
                const double s2 = sx * sx + sy * sy;
                const double t = std::clamp(
                    ((mid.x() - side.a.x()) * sx + (mid.y() - side.a.y()) * sy) / s2, 0.0, 1.0);
                const double distance =
                    Distance(mid, GeoPoint(side.a.x() + t * sx, side.a.y() + t * sy));
                const double spacing =
                    Spacing(p, p.elements[static_cast<std::size_t>(side.element)]);
                const bool on = distance <= tolerance;
                const bool bestOn = bestDistance <= tolerance;
                if ((on && (!bestOn || spacing < bestSpacing)) ||
                    (!on && !bestOn && distance < bestDistance)) {
                    best = side.element;
                    bestDistance = distance;
                    bestSpacing = spacing;
                }
            }
            if (best < 0) best = sides.front().element;
            if (!pieces.empty() && pieces.back().element == best) {
                pieces.back().b = b;
            } else {
                pieces.push_back({a, b, best});
            }
        }
    }
    if (pieces.size() > 1 && pieces.front().element == pieces.back().element) {
        pieces.front().a = pieces.back().a;
        pieces.pop_back();
    }
    return pieces;
}

/// The segment a merged piece becomes, with its source's line and spacing.
BoundaryElement MergedElement(const BoundaryElement& source, const Piece& piece, double scale) {
    BoundaryElement e;
    e.kind = Segment;
    e.conductor = source.conductor;
    e.inputLine = source.inputLine;
    e.boxSide = source.boxSide;
    e.x1 = piece.a.x() / scale;
    e.y1 = piece.a.y() / scale;
    e.x2 = piece.b.x() / scale;
    e.y2 = piece.b.y() / scale;
    e.ComputeLength();
    if (source.ni > 0) {
        const double share = static_cast<double>(source.ni) * e.length / source.length;
        e.ni = std::max(1, static_cast<int>(std::ceil(share - 1e-9)));
    }
    return e;
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return Number(static_cast<std::int64_t>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> MergeTouchingShapes(Problem& p) {
    if (p.conductors.empty()) return {};
    const double scale = DrawingScale(p);
    std::string failure;
    const std::vector<Contour> contours = BuildContours(p, scale, &failure);
    if (!failure.empty()) return {};
    const std::size_t n = contours.size();
    std::vector<GeoPolygon> polygons;
    std::vector<bool> candidate(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        polygons.push_back(PolygonOf(contours[i]));
        bg::validity_failure_type validity = bg::no_failure;
        const double perimeter = Perimeter(p, contours[i]) * scale;
        candidate[i] = contours[i].area > kLeastArea * perimeter * perimeter &&
                       bg::is_valid(polygons[i], validity);
    }
    // A shape inside another of its conductor overlaps it, unless it lies in a hole drawn
    // there (a clockwise contour of the conductor).
    auto inHole = [&](std::size_t i) {
        for (std::size_t h = 0; h < n; ++h) {
            if (h != i && contours[h].conductor == contours[i].conductor &&
                contours[h].area < 0.0 && bg::intersects(contours[i].box, contours[h].box) &&
                bg::within(contours[i].line.front(), polygons[h])) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const Contour& a = contours[i];
            const Contour& b = contours[j];
            if (!candidate[i] || !candidate[j] || a.conductor != b.conductor ||
                !bg::intersects(a.box, b.box)) {
                continue;
            }
            const bool meet = bg::intersects(a.line, b.line) ||
                              (bg::within(a.line.front(), polygons[j]) && !inHole(i)) ||
                              (bg::within(b.line.front(), polygons[i]) && !inHole(j));
            if (meet) parent[Root(parent, i)] = Root(parent, j);
        }
    }

    std::vector<std::string> notes;
    // The merged elements of a group, keyed by the group's first element.
    std::vector<std::vector<BoundaryElement>> replacement(p.elements.size());
    std::vector<bool> dropped(p.elements.size(), false);
    for (std::size_t root = 0; root < n; ++root) {
        std::vector<std::size_t> group;
        for (std::size_t i = 0; i < n; ++i) {
            if (candidate[i] && Root(parent, i) == root) group.push_back(i);
        }
        if (group.size() < 2) continue;
        if (std::any_of(group.begin(), group.end(),
                        [&](std::size_t i) { return HasCurves(p, contours[i]); })) {
            continue;
        }
        geometry::BgMulti merged{polygons[group.front()]};
        for (std::size_t k = 1; k < group.size(); ++k) {
            geometry::BgMulti next;
            bg::union_(merged, polygons[group[k]], next);
            merged = std::move(next);
        }
        if (merged.size() != 1) continue;  // meeting at a corner only: left to the checks

        std::vector<SourceSide> sides;
        std::vector<int> sourceElements;
        double extent = 0.0;
        for (const std::size_t i : group) {
            for (const int index : contours[i].elements) {
                const BoundaryElement& e = p.elements[static_cast<std::size_t>(index)];
                sides.push_back({index, GeoPoint(e.x1 * scale, e.y1 * scale),
                                 GeoPoint(e.x2 * scale, e.y2 * scale)});
                sourceElements.push_back(index);
            }
            extent = std::max(
                {extent, contours[i].box.max_corner().x() - contours[i].box.min_corner().x(),
                 contours[i].box.max_corner().y() - contours[i].box.min_corner().y()});
        }
        // Corners within 1e-6 of the shapes' extent of theirs are theirs; pieces shorter
        // than 1e-9 of it are dropped.
        const double tolerance = 1e-9 * extent;
        auto snappedRing = [&](const auto& ring) {
            std::vector<GeoPoint> points;
            for (const GeoPoint& q : ring) points.push_back(Restored(q, sides, 1e-6 * extent));
            return points;
        };
        std::vector<std::vector<Piece>> rings;
        rings.push_back(RingPieces(p, snappedRing(merged.front().outer()), sides, tolerance));
        for (const auto& inner : merged.front().inners()) {
            rings.push_back(RingPieces(p, snappedRing(inner), sides, tolerance));
        }
        if (std::any_of(rings.begin(), rings.end(),
                        [](const std::vector<Piece>& ring) { return ring.size() < 2; })) {
            continue;
        }

        std::sort(sourceElements.begin(), sourceElements.end());
        std::vector<BoundaryElement>& elements =
            replacement[static_cast<std::size_t>(sourceElements.front())];
        std::size_t holeElements = 0;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            for (const Piece& piece : rings[r]) {
                elements.push_back(MergedElement(
                    p.elements[static_cast<std::size_t>(piece.element)], piece, scale));
            }
            if (r > 0) holeElements += rings[r].size();
        }
        for (const int index : sourceElements) dropped[static_cast<std::size_t>(index)] = true;

        const bool boxes = std::all_of(
            sourceElements.begin(), sourceElements.end(),
            [&](int index) { return p.elements[static_cast<std::size_t>(index)].boxSide; });
        std::string note = "Conductor " + Number(contours[group.front()].conductor) + ": " +
                           (boxes ? "boxes" : "shapes") + " in " + LinesOf(p, sourceElements) +
                           " merged into one contour of " +
                           Count(rings.front().size(), "element", "elements");
        if (rings.size() > 1) {
            note += " and " + Count(rings.size() - 1, "hole", "holes") + " of " +
                    Count(holeElements, "element", "elements");
        }
        notes.push_back(note + ";");
    }
    if (notes.empty()) return notes;

    std::vector<BoundaryElement> elements;
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        for (BoundaryElement& e : replacement[i]) elements.push_back(std::move(e));
        if (!dropped[i]) elements.push_back(std::move(p.elements[i]));
    }
    p.elements = std::move(elements);
    for (Conductor& conductor : p.conductors) conductor.elementIndices.clear();
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        p.conductors[static_cast<std::size_t>(p.elements[i].conductor)].elementIndices.push_back(
            static_cast<std::int32_t>(i));
    }
    return notes;
}

}  // namespace quorl
