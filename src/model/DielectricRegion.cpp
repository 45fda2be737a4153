/*
 * Turns the dielectric commands of the input into DielectricRegion records, and lets a record
 * describe itself and test whether a point lies inside it. ReadDielectricCommand fills a local
 * region whose shape tag decides which fields count, checks it, and only then appends it to the
 * caller's list. Description and Contains switch on the same tag, so both depend on the ranges
 * checked while reading. Polygons also pass through Boost.Geometry, which judges whether their
 * outline is simple.
 */
#include "model/DielectricRegion.h"

#include <cmath>

#include "core/Format.h"
#include "model/BoostGeometry.h"
#include "model/LineTokenizer.h"

namespace quorl {

namespace {

using namespace geometry;

// Repeats the first vertex to close the ring, then lets bg::correct reverse it if it runs against
// the polygon type's orientation. Input in either direction therefore ends up with a positive
// area, which IsSimplePolygon relies on.
BgPolygon ToPolygon(const std::vector<Point>& vertices) {
    BgPolygon polygon;
    for (const Point& p : vertices) bg::append(polygon.outer(), BgPoint(p.x, p.y));
    if (!vertices.empty()) {
        bg::append(polygon.outer(), BgPoint(vertices.front().x, vertices.front().y));
    }
    bg::correct(polygon);
    return polygon;
}

/// A relative permittivity: finite (the tokenizer checks) and above 0.
double ReadPermittivity(LineTokenizer& tokens) {
    double eps = 0.0;
    tokens.nextNumber(eps);
    // Written as a negated comparison so that NaN would fail as well as zero and negative values.
    if (!(eps > 0.0)) throw LineError();
    return eps;
}

/// An optional interval count: absent is 0; negative is an error of the line.
void ReadOptionalCount(LineTokenizer& tokens, int& count) {
    std::int32_t value = 0;
    tokens.nextOptionalInteger(value);
    if (value < 0) throw LineError();
    count = value;
}

}  // namespace

std::string DielectricRegion::Description() const {
    switch (shape) {
        case Shape::Box:
            return Format("box  x %lg .. %lg  y %lg .. %lg  eps=%lg", xa, xb, ya, yb, eps);
        case Shape::Layer:
            return Format("layer  y %lg .. %lg  eps=%lg", ya, yb, eps);
        case Shape::Disk:
            return Format("disk  centre (%lg, %lg)  radius %lg  eps=%lg", xc, yc, radius, eps);
        case Shape::Polygon: {
            std::string text = Format("polygon  %d vertices", static_cast<int>(vertices.size()));
            for (const Point& p : vertices) text += Format("  (%lg, %lg)", p.x, p.y);
            return text + Format("  eps=%lg", eps);
        }
    }
    return {};
}

bool DielectricRegion::Contains(double x, double y) const {
    switch (shape) {
        case Shape::Box:
            return x > xa && x < xb && y > ya && y < yb;
        case Shape::Layer:
            return y > ya && y < yb;
        case Shape::Disk:
            return std::hypot(x - xc, y - yc) < radius;
        case Shape::Polygon: {
            // Crossing count of a ray toward +x; points on an edge count as outside,
            // as the callers never ask about points on a boundary.
            bool inside = false;
            const std::size_t n = vertices.size();
            // j trails i by one and starts at the last vertex, so the closing edge is tested too.
            // With no vertices n - 1 wraps, but the loop body never runs.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const Point& a = vertices[i];
                const Point& b = vertices[j];
                // A vertex exactly at height y counts as not above, so a ray through a vertex is
                // not counted twice where the outline passes from one side to the other.
                // Horizontal edges never pass, which keeps the divisor below nonzero.
                if ((a.y > y) != (b.y > y)) {
                    // For an edge from (0, 0) to (4, 2) and y = 1 the crossing is at x = 2: a
                    // point at x = 1 toggles, one at x = 3 does not.
                    const double cross = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    if (x < cross) inside = !inside;
                }
            }
            return inside;
        }
    }
    return false;
}

bool IsSimplePolygon(const std::vector<Point>& vertices) {
    if (vertices.size() < 3) return false;
    const BgPolygon polygon = ToPolygon(vertices);
    return bg::is_valid(polygon) && bg::area(polygon) > 0.0;
}

bool ReadDielectricCommand(const std::string& keyword, LineTokenizer& tokens,
                           std::vector<DielectricRegion>& regions) {
    DielectricRegion region;
    if (keyword == "dbox") {
        region.shape = DielectricRegion::Shape::Box;
        tokens.nextNumber(region.xa);
        tokens.nextNumber(region.xb);
        tokens.nextNumber(region.ya);
        tokens.nextNumber(region.yb);
        region.eps = ReadPermittivity(tokens);
        ReadOptionalCount(tokens, region.nh);
        ReadOptionalCount(tokens, region.nv);
        if (!(region.xa < region.xb) || !(region.ya < region.yb)) throw LineError();
    } else if (keyword == "layer") {
        region.shape = DielectricRegion::Shape::Layer;
        tokens.nextNumber(region.ya);
        tokens.nextNumber(region.yb);
        region.eps = ReadPermittivity(tokens);
        if (!(region.ya < region.yb)) throw LineError();
    } else if (keyword == "dcirc") {
        region.shape = DielectricRegion::Shape::Disk;
        tokens.nextNumber(region.xc);
        tokens.nextNumber(region.yc);
        tokens.nextNumber(region.radius);
        region.eps = ReadPermittivity(tokens);
        ReadOptionalCount(tokens, region.ni);
        if (!(region.radius > 0.0)) throw LineError();
    } else if (keyword == "dpoly") {
        region.shape = DielectricRegion::Shape::Polygon;
        // The permittivity comes first here, unlike in the other commands, because the vertex list
        // runs to the end of the line.
        region.eps = ReadPermittivity(tokens);
        while (tokens.Next()) {
            Point p;
            if (!LineTokenizer::ParseNumber(tokens.token(), p.x)) throw LineError();
            tokens.nextNumber(p.y);
            region.vertices.push_back(p);
        }
        // Tested separately because IsSimplePolygon also rejects short lists, and its message
        // below would name the wrong cause.
        if (region.vertices.size() < 3) {
            throw LineError("Error dielectric polygon: fewer than 3 vertices\n");
        }
        if (!IsSimplePolygon(region.vertices)) {
            throw LineError("Error dielectric polygon: its edges cross or it has no area\n");
        }
    } else {
        return false;
    }
    // Reached only after every check, so a throw leaves the list unchanged. Appending keeps input
    // order, which decides overlaps.
    regions.push_back(std::move(region));
    return true;
}

}  // namespace quorl
