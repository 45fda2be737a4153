/*
 * Turns a cross-section's dielectric regions into boundary elements that carry the permittivity of
 * both sides, and cuts and grades those elements for the field solver. The constructor does the
 * geometry once: it sizes the layer slabs, collects the conductor contours, then clips region
 * outlines against each other with Boost.Geometry. OwnerAt decides which region holds a point, and
 * the constructor already calls it to label the sides of a piece, so the contours, disk polygons
 * and slab width must be set before the interface loop. The interface, permittivity and
 * interval-count lists share one index, which Mesh stores in the elements it returns.
 */
#include "bem/DielectricInterfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "bem/MeshGrading.h"
#include "bem/Meshing.h"
#include "model/BoostGeometry.h"

namespace quorl {

namespace {

using namespace geometry;

/// Vertices of a disk's polygon (the first at angle 0) and samples of a parabola.
constexpr int kDiskVertices = 512;
constexpr int kCircleConductorVertices = 256;
constexpr int kParabolaSamples = 32;

// Closes the outline by repeating the first point. The points may run in either direction, since
// bg::correct reverses a ring whose direction disagrees with the polygon type; the Boolean
// operations need that orientation.
BgPolygon Ring(const std::vector<Point>& points) {
    BgPolygon polygon;
    for (const Point& p : points) bg::append(polygon.outer(), BgPoint(p.x, p.y));
    if (!points.empty()) bg::append(polygon.outer(), BgPoint(points.front().x, points.front().y));
    bg::correct(polygon);
    return polygon;
}

BgMulti Box(double xa, double xb, double ya, double yb) {
    return BgMulti{Ring({{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}})};
}

/// The polyline of an element from t = -1 to 1 (a circle's closed).
std::vector<Point> Polyline(const BoundaryElement& element) {
    // A straight segment needs one chord, hence two points; curves are replaced by chords between
    // equally spaced values of t.
    int samples = 1;
    if (element.kind == Parabola) samples = kParabolaSamples;
    if (element.kind == Circle) samples = kCircleConductorVertices;
    std::vector<Point> points;
    for (int i = 0; i <= samples; ++i) {
        Point p;
        element.PointAt(-1.0 + 2.0 * i / samples, p.x, p.y);
        points.push_back(p);
    }
    return points;
}

bool Near(const Point& a, const Point& b, double tolerance) {
    return std::hypot(a.x - b.x, a.y - b.y) <= tolerance;
}

/// The closed rings of a conductor's elements: open elements chained end to start.
std::vector<std::vector<Point>> ConductorRings(const std::vector<BoundaryElement>& elements,
                                               double tolerance) {
    std::vector<std::vector<Point>> rings, open;
    for (const BoundaryElement& element : elements) {
        (element.IsOpen() ? open : rings).push_back(Polyline(element));
    }
    // Marks the open elements already placed in a chain, so that none enters two rings or is taken
    // twice by the same one.
    std::vector<bool> used(open.size(), false);
    for (std::size_t s = 0; s < open.size(); ++s) {
        if (used[s]) continue;
        used[s] = true;
        std::vector<Point> ring = open[s];
        bool extended = true;
        // The chain grows until its end meets its own start or no unused element begins at its
        // end. The elements may be listed in any order, but they must run in the same sense, as
        // only a front is matched to the chain's back.
        while (extended && !Near(ring.back(), ring.front(), tolerance)) {
            extended = false;
            for (std::size_t i = 0; i < open.size(); ++i) {
                if (used[i] || !Near(open[i].front(), ring.back(), tolerance)) continue;
                used[i] = true;
                // The first point of the added element is the joint already in the ring: A-B
                // followed by B-C gives A, B, C.
                ring.insert(ring.end(), open[i].begin() + 1, open[i].end());
                extended = true;
                break;
            }
        }
        // A chain that stays open encloses nothing and is dropped. Four points are the least for
        // an area, a triangle with its start repeated.
        if (Near(ring.back(), ring.front(), tolerance) && ring.size() >= 4) rings.push_back(ring);
    }
    return rings;
}

/// The winding number of a closed polyline around (x, y).
int Winding(const std::vector<Point>& ring, double x, double y) {
    // Counts the edges that cross the height y with the point on their inner side: upward ones add
    // 1, downward ones subtract 1. For an anticlockwise unit square and (0.5, 0.5), the right edge
    // gives cross = 0.5 and adds 1, while the left edge fails its sign test, so the result is 1;
    // the clockwise square gives -1.
    int winding = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1];
        const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        // The height test includes one end of an edge and excludes the other, so a vertex exactly
        // at y is not counted for both of its edges.
        if (a.y <= y) {
            if (b.y > y && cross > 0) ++winding;
        } else if (b.y <= y && cross < 0) {
            --winding;
        }
    }
    return winding;
}

}  // namespace

// The order of the steps matters: extents give the truncation and the tolerance, these give rings
// and shapes, and the shapes are then cut into interfaces whose sides OwnerAt identifies.
DielectricLayout::DielectricLayout(const Problem& problem, double truncationScale)
    : background_(problem.eps > 0.0 ? problem.eps : 1.0),
      regions_(problem.dielectrics),
      mirror_(problem.symm != 0) {
    // Without regions there is nothing to separate: the interface lists stay empty and Mesh
    // returns no elements.
    if (regions_.empty()) return;
    // The extent of the cross-section: conductors and finite regions.
    double xMin = problem.xMin, xMax = problem.xMax, yMin = problem.yMin, yMax = problem.yMax;
    double thickest = 0.0, farthestFace = 0.0;
    for (const DielectricRegion& r : regions_) {
        switch (r.shape) {
            case DielectricRegion::Shape::Box:
                xMin = std::min(xMin, r.xa), xMax = std::max(xMax, r.xb);
                yMin = std::min(yMin, r.ya), yMax = std::max(yMax, r.yb);
                break;
            case DielectricRegion::Shape::Disk:
                xMin = std::min(xMin, r.xc - r.radius), xMax = std::max(xMax, r.xc + r.radius);
                yMin = std::min(yMin, r.yc - r.radius), yMax = std::max(yMax, r.yc + r.radius);
                break;
            case DielectricRegion::Shape::Polygon:
                for (const Point& p : r.vertices) {
                    xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
                    yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
                }
                break;
            case DielectricRegion::Shape::Layer:
                // A layer leaves the x and y ranges alone; its thickness and the distance of its
                // faces enter the slab width separately.
                thickest = std::max(thickest, r.yb - r.ya);
                // How far a face of the slab lies from the conductors.
                for (const double y : {r.ya, r.yb}) {
                    // The conductors' own range is used here, not the one grown by the regions.
                    // With conductors from y = 0 to 1 and a layer from -10 to 0, the lower face
                    // gives 10; a face level with the conductors gives nothing positive and
                    // changes nothing.
                    farthestFace = std::max({farthestFace, problem.yMin - y, y - problem.yMax});
                }
                break;
        }
    }
    const double extent = std::max({xMax - xMin, yMax - yMin, thickest});
    centreX_ = 0.5 * (xMin + xMax);
    // With an extent of 2, a farthest face at 10 and a scale of 1, the half width is 200 * 10 =
    // 2000.
    truncation_ = truncationScale * kLayerHalfWidthOverSpread * std::max(extent, farthestFace);
    const double tolerance = 1e-9 * extent;

    for (std::size_t c = 0; c < problem.conductors.size(); ++c) {
        std::vector<BoundaryElement> members;
        for (const std::int32_t m : problem.conductors[c].elementIndices) {
            members.push_back(problem.elements[static_cast<std::size_t>(m)]);
        }
        for (auto& ring : ConductorRings(members, tolerance)) {
            // The signal conductors' box: the field is strong near them only.
            for (const Point& p : ring) {
                // Conductor 0 stays out of the box, but its rings are still stored below, because
                // they hide dielectric like those of the other conductors.
                if (c == 0) continue;
                signalLow_ = {std::min(signalLow_.x, p.x), std::min(signalLow_.y, p.y)};
                signalHigh_ = {std::max(signalHigh_.x, p.x), std::max(signalHigh_.y, p.y)};
            }
            conductorRings_.push_back(std::move(ring));
        }
    }
    // The box starts inverted, from +infinity to -infinity, so this test fails to find an ordered
    // box when no signal conductor gave a ring, and the whole cross-section takes its place.
    if (!(signalLow_.x <= signalHigh_.x)) {
        signalLow_ = {xMin, yMin};
        signalHigh_ = {xMax, yMax};
    }
    // The conductors' area: the rings running anticlockwise less the clockwise ones.
    BgMulti outer, holes, conductors;
    for (const auto& ring : conductorRings_) {
        BgPolygon polygon;
        for (const Point& p : ring) bg::append(polygon.outer(), BgPoint(p.x, p.y));
        // The sign must be read before bg::correct, which would turn a clockwise ring round and so
        // make a hole look like a solid.
        const bool anticlockwise = bg::area(polygon) > 0.0;  // BgPolygon runs anticlockwise
        bg::correct(polygon);
        BgMulti merged;
        bg::union_(anticlockwise ? outer : holes, polygon, merged);
        (anticlockwise ? outer : holes) = std::move(merged);
    }
    // Subtracting the holes last makes the result independent of the order in which the rings were
    // listed, and leaves dielectric inside a hollow conductor visible.
    bg::difference(outer, holes, conductors);

    // Every region's shape; in mirror mode only its part above the plane.
    const double far = 4.0 * truncation_ + std::abs(centreX_) + extent;
    std::vector<BgMulti> shapes;
    for (const DielectricRegion& r : regions_) {
        // An entry is added for regions of other shapes too, so that diskRings_ can be indexed by
        // region number in OwnerAt.
        diskRings_.emplace_back();
        BgMulti shape;
        switch (r.shape) {
            case DielectricRegion::Shape::Box:
                shape = Box(r.xa, r.xb, r.ya, r.yb);
                break;
            case DielectricRegion::Shape::Layer:
                shape = Box(centreX_ - truncation_, centreX_ + truncation_, r.ya, r.yb);
                break;
            case DielectricRegion::Shape::Polygon:
                shape = BgMulti{Ring(r.vertices)};
                break;
            case DielectricRegion::Shape::Disk: {
                std::vector<Point> points;
                for (int i = 0; i < kDiskVertices; ++i) {
                    const double angle = 2.0 * kPi * i / kDiskVertices;
                    points.push_back(
                        {r.xc + r.radius * std::cos(angle), r.yc + r.radius * std::sin(angle)});
                }
                shape = BgMulti{Ring(points)};
                // Winding walks from point to point without wrapping round, so the stored ring
                // needs its first vertex repeated; Ring has closed its own copy.
                points.push_back(points.front());
                diskRings_.back() = std::move(points);
                break;
            }
        }
        if (mirror_) {
            BgMulti upper;
            // Clipping leaves an edge along y = 0 on a shape that crosses the plane. It does not
            // become an interface, because the probe below it gets owner -2.
            bg::intersection(shape, Box(-far, far, 0.0, far), upper);
            shape = std::move(upper);
        }
        shapes.push_back(std::move(shape));
    }

    // The interfaces: each region's boundary where no later region or conductor covers
    // it, cut where the regions before it begin or end, so that both sides of every
    // piece keep one permittivity; a piece is kept where its region owns the inner side,
    // an earlier region or the background the outer one, and the two differ.
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        // Everything that overrides region k: the conductors and the regions after it. Outline
        // parts under this cover have another owner and are cut away first.
        BgMulti covering = conductors;
        for (std::size_t later = k + 1; later < shapes.size(); ++later) {
            BgMulti merged;
            bg::union_(covering, shapes[later], merged);
            covering = std::move(merged);
        }
        BgLines pieces;
        for (const BgPolygon& polygon : shapes[k]) {
            BgLine boundary(polygon.outer().begin(), polygon.outer().end());
            BgLines visible;
            if (covering.empty()) {
                visible.push_back(boundary);
            } else {
                bg::difference(boundary, covering, visible);
            }
            pieces.insert(pieces.end(), visible.begin(), visible.end());
        }
        for (std::size_t before = 0; before < k; ++before) {
            BgLines inside, outside;
            // Keeping both the inside and the outside parts loses no length and only adds cuts. If
            // an edge runs from x = 0 to 10 and an earlier region ends at x = 4, the pieces are 0
            // to 4 and 4 to 10, with one outer permittivity along each.
            bg::intersection(pieces, shapes[before], inside);
            bg::difference(pieces, shapes[before], outside);
            pieces = std::move(inside);
            pieces.insert(pieces.end(), outside.begin(), outside.end());
        }
        const DielectricRegion& region = regions_[k];
        // A disk whose whole boundary is one interface is a circle element.
        if (region.shape == DielectricRegion::Shape::Disk && pieces.size() == 1 &&
            std::abs(bg::length(pieces[0]) - bg::perimeter(shapes[k])) <=
                1e-9 * bg::perimeter(shapes[k])) {
            // The probes sit at angle 0, where the polygon has a vertex on the true circle.
            // Between vertices its chords lie up to about 1.9e-5 radii inside the circle, more
            // than this distance, and both probes could land outside.
            const double d = 1e-6 * region.radius;
            const int inner = OwnerAt(region.xc + region.radius - d, region.yc);
            const int outer = OwnerAt(region.xc + region.radius + d, region.yc);
            if (inner == static_cast<int>(k) && outer != -2 && outer < inner &&
                EpsOf(outer) != region.eps) {
                BoundaryElement circle;
                circle.kind = Circle;
                circle.x1 = region.xc;
                circle.y1 = region.yc;
                circle.radius = region.radius;
                circle.anticlockwise = true;  // the normal points into the disk
                circle.ComputeLength();
                interfaces_.push_back(circle);
                epsNormalSide_.push_back(region.eps);
                epsOtherSide_.push_back(EpsOf(outer));
                givenIntervals_.push_back(region.ni);
            }
            // A disk with an uncut outline ends here even if it added no circle, for instance when
            // the permittivities match; its chords must not be added as segments as well.
            continue;
        }
        for (const BgLine& line : pieces) {
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const double x1 = line[i].x(), y1 = line[i].y();
                const double x2 = line[i + 1].x(), y2 = line[i + 1].y();
                const double length = std::hypot(x2 - x1, y2 - y1);
                // Drops slivers that clipping leaves at touching corners, and protects the
                // division by the length below.
                if (!(length > tolerance)) continue;
                // The left normal, as BoundaryElement::NormalAt gives it for a segment.
                const double nx = -(y2 - y1) / length, ny = (x2 - x1) / length;
                // The sides are probed at a distance from the cross-section's scale, not the
                // piece's: a slab's face is far longer than the slab is thick, and a probe
                // at a fraction of its length would land beyond the slab on both sides.
                const double d = 1e-6 * std::min(length, extent);
                const double mx = 0.5 * (x1 + x2), my = 0.5 * (y1 + y2);
                const int left = OwnerAt(mx + d * nx, my + d * ny);
                const int right = OwnerAt(mx - d * nx, my - d * ny);
                // A side in a conductor or below the mirror plane has no permittivity to compare,
                // so the piece is no dielectric interface.
                if (left == -2 || right == -2) continue;
                // Later regions win, so the higher index is the region whose outline this is; the
                // background, -1, ranks lowest. A face shared by regions 0 and 1 is thus recorded
                // for region 1 alone, not twice.
                const int inner = std::max(left, right), outer = std::min(left, right);
                if (inner != static_cast<int>(k) || EpsOf(inner) == EpsOf(outer)) continue;
                BoundaryElement segment;
                segment.kind = Segment;
                segment.x1 = x1, segment.y1 = y1, segment.x2 = x2, segment.y2 = y2;
                segment.ComputeLength();
                interfaces_.push_back(segment);
                // The left side is where the normal points. These lists must grow together with
                // interfaces_, or the shared index breaks.
                epsNormalSide_.push_back(EpsOf(left));
                epsOtherSide_.push_back(EpsOf(right));
                int given = 0;
                if (region.shape == DielectricRegion::Shape::Box) {
                    const bool alongX = std::abs(y2 - y1) < std::abs(x2 - x1);
                    const int count = alongX ? region.nh : region.nv;
                    const double side = alongX ? region.xb - region.xa : region.yb - region.ya;
                    // The piece gets its share of the count asked for the full side, rounded up:
                    // 10 intervals on a side of 4 give a piece of length 1.5 ceil(3.75) = 4. Other
                    // shapes keep 0, which lets Mesh derive the count from its step.
                    if (count > 0) given = static_cast<int>(std::ceil(count * length / side));
                }
                givenIntervals_.push_back(given);
            }
        }
    }
}

double DielectricLayout::EpsOf(int owner) const {
    if (owner == -2) return 0.0;
    if (owner == -1) return background_;
    return regions_[static_cast<std::size_t>(owner)].eps;
}

bool DielectricLayout::InterfacesMeetConductors() const {
    for (const BoundaryElement& e : interfaces_) {
        // A circle has no ends that could touch a conductor.
        if (!e.IsOpen()) continue;
        const auto [start, end] = ConductorAtEnds(e);
        if (start || end) return true;
    }
    return false;
}

std::pair<bool, bool> DielectricLayout::ConductorAtEnds(const BoundaryElement& segment) const {
    const double touching = 1e-9 * segment.length;
    return {OnConductor(segment.x1, segment.y1, touching),
            OnConductor(segment.x2, segment.y2, touching)};
}

bool DielectricLayout::OnConductor(double x, double y, double tolerance) const {
    for (const auto& ring : conductorRings_) {
        // Measures the distance to the nearest point of an edge; clamping t keeps that point
        // between the edge's ends. The wrap-around edge of an already closed ring can have zero
        // length, in which case t = 0 compares with the vertex itself.
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % ring.size()];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double squared = ex * ex + ey * ey;
            const double t = squared > 0.0
                                 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / squared, 0.0, 1.0)
                                 : 0.0;
            if (std::hypot(a.x + t * ex - x, a.y + t * ey - y) <= tolerance) return true;
        }
    }
    return false;
}

bool DielectricLayout::InsideConductor(double x, double y) const {
    int winding = 0;
    // Summing over the rings handles hollow conductors: between an anticlockwise outer ring and a
    // clockwise inner one the sum is 1, inside the inner one 1 - 1 = 0, which is outside the
    // metal.
    for (const auto& ring : conductorRings_) winding += Winding(ring, x, y);
    return winding != 0;
}

int DielectricLayout::OwnerAt(double x, double y) const {
    // The mirror plane itself, y = 0, counts as below.
    if (mirror_ && !(y > 0.0)) return -2;
    if (InsideConductor(x, y)) return -2;
    // Runs from the last region down to index 0, so the first hit is the one that wins an overlap.
    // The decrement inside the test keeps the unsigned index from wrapping.
    for (std::size_t k = regions_.size(); k-- > 0;) {
        const DielectricRegion& r = regions_[k];
        bool inside = false;
        switch (r.shape) {
            case DielectricRegion::Shape::Layer:
                // The x limit matches the slab drawn in the constructor, so probes at the slab's
                // end faces find the layer on one side only.
                inside = r.Contains(x, y) && std::abs(x - centreX_) < truncation_;
                break;
            case DielectricRegion::Shape::Disk:
                // The polygon is tested instead of the true circle because interface pieces are
                // its chords: the middle of a chord lies inside the circle by far more than the
                // probe distance, so a circle test would see the disk on both sides.
                inside = Winding(diskRings_[k], x, y) != 0;
                break;
            default:
                inside = r.Contains(x, y);
                break;
        }
        if (inside) return static_cast<int>(k);
    }
    return -1;
}

double DielectricLayout::EpsAt(double x, double y) const { return EpsOf(OwnerAt(x, y)); }

std::vector<BoundaryElement> DielectricLayout::Mesh(double meshStep,
                                                    const DiscretisationOptions& options,
                                                    const InterfaceMeshPlan& plan) const {
    std::vector<BoundaryElement> meshed;
    DiscretisationOptions grading;
    // Only the plan's exponent is carried over; the exponent in the caller's options does not
    // affect the interfaces.
    grading.gradingExponent = plan.gradingExponent;
    const double h = meshStep > 0.0 ? meshStep : 1.0;
    auto count = [&options](int base) {
        // Divides rounding up, applies the minimum, then multiplies, so doubling the refinement
        // doubles the count exactly. A base of 10 with coarsening 4 gives 13 / 4 = 3 before the
        // minimum.
        const int coarsening = std::max(1, options.coarsening);
        return std::max(kMinIntervals, (base + coarsening - 1) / coarsening) *
               std::max(1, options.refinement);
    };
    for (std::size_t i = 0; i < interfaces_.size(); ++i) {
        BoundaryElement element = interfaces_[i];
        element.conductor = static_cast<std::int32_t>(i);
        const int given = givenIntervals_[i];
        if (element.kind == Circle) {
            BoundaryElement circle = element;
            circle.ni = count(IntervalCount(circle.length, h, given));
            PlaceNodes(circle);
            meshed.push_back(std::move(circle));
            continue;
        }
        // Long pieces are cut into elements that grow with the distance from the signal
        // conductors (1, 2, ...: the field is strong near them only; all conductors when
        // none has a ring), and as the plan says from the ends where the interface meets
        // a conductor: at most 16 h or half their distance.
        struct Piece {
            double t0, t1;
        };
        // Pieces are ranges of t, the fraction of the way along the interface, and wait on the
        // stack until they are short enough.
        std::vector<Piece> stack{{0.0, 1.0}}, pieces;
        const double dx = element.x2 - element.x1, dy = element.y2 - element.y1;
        const std::pair<bool, bool> conductorAt =
            plan.refineTowardConductors ? ConductorAtEnds(element) : std::pair{false, false};
        auto distance = [&](double t) {
            const double x = element.x1 + t * dx, y = element.y1 + t * dy;
            // Zero inside the box. For a box from (-1, 0) to (1, 1), the point (4, 5) is hypot(3,
            // 4) = 5 away.
            double d = std::hypot(std::max({0.0, signalLow_.x - x, x - signalHigh_.x}),
                                  std::max({0.0, signalLow_.y - y, y - signalHigh_.y}));
            if (conductorAt.first) d = std::min(d, t * element.length);
            if (conductorAt.second) d = std::min(d, (1.0 - t) * element.length);
            return d;
        };
        auto Nearest = [&distance](const Piece& p) {
            // Samples the ends and the middle, which gives an upper estimate of the true nearest
            // distance that sharpens as pieces are halved.
            return std::min({distance(p.t0), distance(0.5 * (p.t0 + p.t1)), distance(p.t1)});
        };
        while (!stack.empty()) {
            const Piece p = stack.back();
            stack.pop_back();
            const double length = (p.t1 - p.t0) * element.length;
            const double near = Nearest(p);
            // With h = 1, a piece lying 500 to 1000 away is halved, as 500 > 250; its part from
            // 500 to 750 is kept, as 250 is not above 250. The size limit bounds the work: once it
            // is reached, waiting pieces are accepted at their present length.
            if (length > std::max(16.0 * h, 0.5 * near) && pieces.size() + stack.size() < 4000) {
                const double mid = 0.5 * (p.t0 + p.t1);
                // The far half goes in first so that the near half is taken next, which leaves the
                // pieces ordered from t = 0 to 1. The outer bounds are passed on unchanged, so the
                // exact comparisons with 0 and 1 in the grading below find the true ends.
                stack.push_back({mid, p.t1});
                stack.push_back({p.t0, mid});
            } else {
                pieces.push_back(p);
            }
        }
        for (const Piece& p : pieces) {
            BoundaryElement piece = element;
            piece.x1 = element.x1 + p.t0 * dx, piece.y1 = element.y1 + p.t0 * dy;
            piece.x2 = element.x1 + p.t1 * dx, piece.y2 = element.y1 + p.t1 * dy;
            // The copy still holds the length of the whole interface, and the interval count below
            // depends on the piece's own.
            piece.ComputeLength();
            // Away from the signal conductors the intervals grow with the distance.
            const double step = std::max(h, 0.25 * Nearest(p));
            const int base = given > 0
                                 ? std::max(1, static_cast<int>(std::ceil(given * (p.t1 - p.t0))))
                                 : IntervalCount(piece.length, step, 0);
            // The clamp acts before coarsening and refinement, so a refined mesh may exceed
            // kMaxIntervals on a piece.
            piece.ni = count(std::clamp(base, kMinIntervals, kMaxIntervals));
            // Graded (the plan's exponent) toward the ends of the interface, where it
            // meets a conductor, a corner of a region or another interface.
            PlaceNodesAt(piece, GradedBreakpoints(piece.ni, p.t0 == 0.0, p.t1 == 1.0, grading));
            meshed.push_back(std::move(piece));
        }
    }
    return meshed;
}

}  // namespace quorl
