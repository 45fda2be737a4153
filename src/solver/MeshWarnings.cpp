/*
 * Turns a meshed boundary-element problem into warning texts where the mesh looks too coarse for
 * the geometry. GapWarnings compares the distances between conductors, or to the mirror plane,
 * with the local node spacing; MeshWarnings checks interval counts, the ratio of interval to
 * lambda, and films; InterfaceWarnings looks for dielectric interfaces passing close to a
 * conductor's element. The two geometric checks reduce elements to straight pieces and share the
 * point-to-piece distance below. The three functions read their inputs without changing them, and
 * an empty result means nothing to report.
 */
#include "solver/MeshWarnings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bem/Meshing.h"
#include "core/Format.h"
#include "model/GeometryChecks.h"

namespace quorl {

namespace {

struct Piece {
    double ax, ay, bx, by;
};

/// An element as straight pieces: itself, or 32 chords of a parabola or circle.
std::vector<Piece> Pieces(const BoundaryElement& element) {
    // A straight element is represented exactly, so one piece is enough.
    if (element.kind == Segment) return {{element.x1, element.y1, element.x2, element.y2}};
    constexpr int kChords = 32;
    std::vector<Piece> pieces;
    double px = 0.0, py = 0.0;
    element.PointAt(-1.0, px, py);
    for (int k = 1; k <= kChords; ++k) {
        double x = 0.0, y = 0.0;
        // The element's parameter runs from -1 to 1; k = 16 gives its middle, 0, and k = 32 gives
        // exactly 1, so the last chord ends on the element's end. Each chord starts where the
        // previous one stopped, which leaves no holes in the chain.
        element.PointAt(-1.0 + 2.0 * k / kChords, x, y);
        pieces.push_back({px, py, x, y});
        px = x, py = y;
    }
    return pieces;
}

/// The distance of (x, y) from a piece, and the parameter (0 .. 1) of its nearest point.
double Distance(double x, double y, const Piece& p, double& t) {
    const double dx = p.bx - p.ax, dy = p.by - p.ay;
    const double squared = dx * dx + dy * dy;
    // Projects the point on the piece's line and clamps to its ends. For the piece (0,0)-(4,0) and
    // the point (6,0), t = 24/16 = 1.5 becomes 1 and the distance is 2. A piece of zero length
    // takes t = 0, which avoids the division and gives the distance to its point.
    t = squared > 0.0 ? std::clamp(((x - p.ax) * dx + (y - p.ay) * dy) / squared, 0.0, 1.0) : 0.0;
    return std::hypot(x - p.ax - t * dx, y - p.ay - t * dy);
}
double Distance(double x, double y, const Piece& p) {
    double t = 0.0;
    return Distance(x, y, p, t);
}

/// Whether two pieces cross or touch (within `touch`).
bool Meet(const Piece& a, const Piece& b, double touch) {
    // The sign of this cross product tells on which side of the piece's line the point lies; zero
    // means on the line.
    auto side = [](const Piece& p, double x, double y) {
        return (p.bx - p.ax) * (y - p.ay) - (p.by - p.ay) * (x - p.ax);
    };
    const double a1 = side(a, b.ax, b.ay), a2 = side(a, b.bx, b.by);
    const double b1 = side(b, a.ax, a.ay), b2 = side(b, a.bx, a.by);
    // A proper crossing needs the ends of each piece on opposite sides of the other. For
    // (0,0)-(2,2) and (0,2)-(2,0) the values are 4, -4 and -4, 4. Pieces that touch at an end or
    // lie on one line give a zero product and are left to the distance tests below.
    if (a1 * a2 < 0.0 && b1 * b2 < 0.0) return true;
    return Distance(b.ax, b.ay, a) <= touch || Distance(b.bx, b.by, a) <= touch ||
           Distance(a.ax, a.ay, b) <= touch || Distance(a.bx, a.by, b) <= touch;
}

/// A piece of a meshed element between two of its points (its ends and its nodes, in
/// order) and the length of the mesh's interval there: the spacing of the two nodes it
/// joins, or at an open element's end the spacing of its first or last two nodes.
struct MeshedPiece {
    Piece piece;
    double interval;
};

std::vector<MeshedPiece> MeshedPieces(const BoundaryElement& element) {
    const auto n = static_cast<std::size_t>(element.ni);
    std::vector<MeshedPiece> pieces;
    // Nodes are counted from 1 to n, so the arrays need more than n entries, and a spacing needs
    // two nodes. An element that fails this gets no pieces, its box stays empty and GapWarnings
    // passes over it.
    if (n < 2 || element.nodeX.size() <= n || element.nodeY.size() <= n) return pieces;
    auto spacing = [&element](std::size_t k) {  // nodes k and k + 1
        return std::hypot(element.nodeX[k + 1] - element.nodeX[k],
                          element.nodeY[k + 1] - element.nodeY[k]);
    };
    double x = 0.0, y = 0.0;
    element.PointAt(-1.0, x, y);
    // The end of the element has no node of its own, so its piece borrows the nearest spacing.
    // With 3 nodes there are 4 pieces, whose intervals are spacings 1, 1, 2 and 2.
    pieces.push_back({{x, y, element.nodeX[1], element.nodeY[1]}, spacing(1)});
    for (std::size_t k = 1; k < n; ++k) {
        pieces.push_back(
            {{element.nodeX[k], element.nodeY[k], element.nodeX[k + 1], element.nodeY[k + 1]},
             spacing(k)});
    }
    element.PointAt(1.0, x, y);
    pieces.push_back({{element.nodeX[n], element.nodeY[n], x, y}, spacing(n - 1)});
    return pieces;
}

/// The distance of two pieces that do not cross: the nearest of an end of one to the other.
double Distance(const Piece& a, const Piece& b) {
    return std::min({Distance(a.ax, a.ay, b), Distance(a.bx, a.by, b), Distance(b.ax, b.ay, a),
                     Distance(b.bx, b.by, a)});
}

/// A box around pieces.
struct Box {
    // Starting inverted lets the first Add set the bounds, and an empty box is infinitely far from
    // other boxes, so the distance filters drop it.
    double xMin = std::numeric_limits<double>::infinity(), yMin = xMin;
    double xMax = -std::numeric_limits<double>::infinity(), yMax = xMax;
    void Add(const Piece& p) {
        xMin = std::min({xMin, p.ax, p.bx});
        xMax = std::max({xMax, p.ax, p.bx});
        yMin = std::min({yMin, p.ay, p.by});
        yMax = std::max({yMax, p.ay, p.by});
    }
    /// The distance between two boxes (0 when they overlap).
    double Distance(const Box& other) const {
        // Along one axis at most one difference is positive, and then it is the clear space: for
        // 0..1 and 3..5 the terms are 0, 2 and -5, giving 2.
        const double dx = std::max({0.0, other.xMin - xMax, xMin - other.xMax});
        const double dy = std::max({0.0, other.yMin - yMax, yMin - other.yMax});
        return std::hypot(dx, dy);
    }
};

/// A gap counts as unresolved when the interval is longer than it by more than rounding.
bool Unresolved(double gap, double interval) { return gap * (1.0 + 1e-6) < interval; }

/// Where two conductors come closest against their intervals there.
struct Gap {
    double gap = 0.0, interval = 0.0;
    std::size_t first = 0, second = 0;  ///< the elements
    bool found = false;
    /// Keeps the gap with the smaller ratio to its interval.
    void Consider(double g, double h, std::size_t a, std::size_t b) {
        // Comparing g / h with gap / interval by cross-multiplication avoids dividing. With 0.5
        // over 1 stored, a candidate of 0.8 over 2 gives 0.8 against 1.0 and replaces it, although
        // its gap is wider, because its ratio is 0.4. On a tie the earlier one stays.
        if (!Unresolved(g, h) || (found && g * interval >= gap * h)) return;
        *this = {g, h, a, b, true};
    }
};

constexpr const char* kGapFix =
    "the gap is not resolved and the results can be percents off; give the elements there "
    "intervals shorter than the gap (their interval counts or a smaller ah) or use tol;";

}  // namespace

// Builds pieces, boxes and longest intervals per element, then finds the worst gap of each
// conductor pair, then writes one warning per unresolved pair. Conductor numbers serve as indices
// from 0, and lengthScale converts coordinates to the um of the messages.
std::vector<std::string> GapWarnings(const std::vector<BoundaryElement>& meshed, bool mirror,
                                     double lengthScale) {
    std::vector<std::vector<MeshedPiece>> pieces;
    std::vector<Box> boxes(meshed.size());
    std::vector<double> longest(meshed.size(), 0.0);
    int conductors = 0;
    for (std::size_t e = 0; e < meshed.size(); ++e) {
        pieces.push_back(MeshedPieces(meshed[e]));
        for (const MeshedPiece& p : pieces.back()) {
            boxes[e].Add(p.piece);
            longest[e] = std::max(longest[e], p.interval);
        }
        // The table is sized by the highest conductor number, not by how many numbers occur;
        // numbers without elements leave their entries unfound.
        conductors = std::max(conductors, static_cast<int>(meshed[e].conductor) + 1);
    }
    // gaps[a][b], a < b: the pair's closest gap; in mirror mode a = 0 is the mirror plane.
    const auto count = static_cast<std::size_t>(conductors);
    std::vector<std::vector<Gap>> gaps(count, std::vector<Gap>(count));
    for (std::size_t e = 0; e < meshed.size(); ++e) {
        const auto a = static_cast<std::size_t>(meshed[e].conductor);
        // The distance from the mirror plane, the x axis.
        auto axis = [](double yMin, double yMax) {
            return yMin > 0.0 ? yMin : (yMax < 0.0 ? -yMax : 0.0);
        };
        // The box cannot be farther from the plane than its pieces are, so once it is at least the
        // longest interval away no piece can be unresolved. Row 0 stands for the plane here, which
        // is why conductor 0 is left out.
        if (mirror && a > 0 && axis(boxes[e].yMin, boxes[e].yMax) < longest[e]) {
            for (const MeshedPiece& p : pieces[e]) {
                // The plane has no element, so e fills both places; the mirror message prints just
                // the first.
                gaps[0][a].Consider(
                    axis(std::min(p.piece.ay, p.piece.by), std::max(p.piece.ay, p.piece.by)),
                    p.interval, e, e);
            }
        }
        for (std::size_t f = e + 1; f < meshed.size(); ++f) {
            const auto b = static_cast<std::size_t>(meshed[f].conductor);
            // Elements of one conductor are not compared, since they join at their ends. For
            // others the box distance is a lower bound of the gap, so a pair at least as far apart
            // as its longest interval needs no piece-by-piece search.
            if (a == b || !(boxes[e].Distance(boxes[f]) < std::max(longest[e], longest[f])))
                continue;
            Gap& pair = a < b ? gaps[a][b] : gaps[b][a];
            for (const MeshedPiece& p : pieces[e]) {
                for (const MeshedPiece& q : pieces[f]) {
                    // The coarser side decides: a fine mesh on one conductor does not resolve the
                    // gap if the other's intervals are longer than it.
                    const double interval = std::max(p.interval, q.interval);
                    // Pieces are at most about their interval long: those whose first ends
                    // lie far apart are farther apart than the interval.
                    const double reach = 2.0 * (interval + p.interval + q.interval);
                    // A cheap test per axis before the four point distances. With both intervals 1
                    // the reach is 2 * (1 + 1 + 1) = 6.
                    if (std::fabs(p.piece.ax - q.piece.ax) > reach ||
                        std::fabs(p.piece.ay - q.piece.ay) > reach)
                        continue;
                    // The elements are swapped when needed so that first belongs to the lower
                    // conductor number, the order in which the message names them.
                    pair.Consider(Distance(p.piece, q.piece), interval, a < b ? e : f,
                                  a < b ? f : e);
                }
            }
        }
    }
    std::vector<std::string> warnings;
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            const Gap& g = gaps[a][b];
            if (!g.found) continue;
            if (mirror && a == 0) {
                warnings.push_back(
                    Format("Warning: conductor  %d  (boundary element  %ld) comes %.6g um close "
                           "to the mirror plane (the ground), closer than its intervals there "
                           "(%.6g um): ",
                           static_cast<int>(b), static_cast<long>(g.first), g.gap / lengthScale,
                           g.interval / lengthScale) +
                    kGapFix);
            } else {
                warnings.push_back(
                    Format("Warning: conductors  %d  and  %d  (boundary elements  %ld  and  %ld) "
                           "come %.6g um close, closer than their intervals there (%.6g um): ",
                           static_cast<int>(a), static_cast<int>(b), static_cast<long>(g.first),
                           static_cast<long>(g.second), g.gap / lengthScale,
                           g.interval / lengthScale) +
                    kGapFix);
            }
        }
    }
    return warnings;
}

std::vector<std::string> MeshWarnings(const Problem& problem, const SolveResult& meshed) {
    std::vector<std::string> warnings;
    // The same index must mean the same element in the problem and in the meshed result; the
    // shorter list ends the loop.
    for (std::size_t e = 0; e < meshed.elements.size() && e < problem.elements.size(); ++e) {
        const BoundaryElement& element = problem.elements[e];
        const std::string where =
            Format("Warning: boundary element  %ld  (conductor  %d): ", static_cast<long>(e),
                   static_cast<int>(element.conductor));
        // Kept as a double so that a count beyond the range of int can still be compared and
        // printed.
        double asked = element.ni;
        if (element.ni == 0 && problem.meshStep > 0.0) {
            // Without a count of its own, the element's count follows from the mesh step, rounded
            // up: a length of 10 with a step of 3 asks for 4 intervals.
            asked = std::ceil(element.length / problem.meshStep);
        }
        if (asked > kMaxIntervals) {
            warnings.push_back(where + Format("its interval count is capped at %d (%.6g asked "
                                              "for); give it a tolerance (tol) for a finer mesh;",
                                              kMaxIntervals, asked));
        }
        const double ratio = meshed.elements[e].hMaxOverLambda;
        if (ratio > kCoarseMeshRatio) {
            warnings.push_back(
                where + Format("h_max/lmbd = %.6g is above %g: the mesh is too coarse to trust "
                               "(errors of percent order or more); give the element more "
                               "intervals (its interval count or a smaller ah) or use tol;",
                               ratio, kCoarseMeshRatio));
        }
    }
    // Films: their width taken as half the perimeter, their intervals the longest of
    // their elements'.
    const std::vector<ConductorShape> shapes = ConductorShapes(problem);
    for (const ConductorListing& conductor : meshed.conductors) {
        const auto c = static_cast<std::size_t>(conductor.number);
        if (c >= shapes.size()) continue;
        const ConductorShape& shape = shapes[c];
        const double lambda = conductor.lambda;
        // Written as negated comparisons so that NaN is skipped as well as zero and negative
        // values.
        if (!(shape.perimeter > 0.0) || !(lambda > 0.0)) continue;
        const double thickness = shape.Thickness();
        // A conductor counts as a film when lambda exceeds its thickness; thicker ones get no film
        // warning.
        if (!(lambda > thickness)) continue;
        double longest = 0.0;
        for (const std::int32_t e : conductor.elementIndices) {
            const auto element = static_cast<std::size_t>(e);
            if (element < meshed.elements.size()) {
                // Multiplying by lambda turns the stored ratio back into a length that can be
                // compared with the width.
                longest = std::max(longest, meshed.elements[element].hMaxOverLambda * lambda);
            }
        }
        // For a thin strip the two short sides hardly matter: 10 by 0.2 has a perimeter of 20.4
        // and so a width of 10.2.
        const double width = shape.perimeter / 2.0;
        if (longest > width / kFilmIntervalsAcross) {
            warnings.push_back(Format(
                "Warning: conductor  %d  is a film (lambda %g above its thickness %.3g) with "
                "intervals up to %.3g long across its width %.3g: its kinetic inductance may "
                "be a percent or more off; give it at least %g intervals across or use tol;",
                static_cast<int>(c), lambda, thickness, longest, width, kFilmIntervalsAcross));
        }
    }
    return warnings;
}

// Finds the nearest dielectric interface for each meshed element and warns when it is closer than
// a third of the element's longest interval. Contact is not closeness: interface pieces that touch
// the element, and interface ends that sit on a conductor, are left out of the distance.
std::vector<std::string> InterfaceWarnings(const std::vector<BoundaryElement>& meshed,
                                           const DielectricLayout& layout) {
    std::vector<std::vector<Piece>> conductors;
    double extent = 0.0;
    for (const BoundaryElement& element : meshed) {
        conductors.push_back(Pieces(element));
        extent = std::max(extent, element.length);
    }
    // The tolerance scales with the longest element, so a length of 100 gives 1e-7; the tiny floor
    // keeps it above zero when the lengths are zero.
    const double touch = 1e-9 * std::max(extent, 1e-300);
    // The interfaces' pieces, each end marked where it meets a conductor.
    struct InterfacePiece {
        Piece piece;
        bool meetsAtA, meetsAtB;
    };
    std::vector<InterfacePiece> interfaces;
    auto meetsConductor = [&](double x, double y) {
        for (const std::vector<Piece>& pieces : conductors) {
            for (const Piece& p : pieces) {
                if (Distance(x, y, p) <= touch) return true;
            }
        }
        return false;
    };
    for (const BoundaryElement& element : layout.interfaces()) {
        for (const Piece& p : Pieces(element)) {
            // The ends are tested against the pieces of all conductors, so an end that sits on a
            // neighbouring element is marked too.
            interfaces.push_back({p, meetsConductor(p.ax, p.ay), meetsConductor(p.bx, p.by)});
        }
    }
    std::vector<std::string> warnings;
    for (std::size_t e = 0; e < meshed.size(); ++e) {
        const BoundaryElement& element = meshed[e];
        double nearest = std::numeric_limits<double>::infinity();
        for (const InterfacePiece& i : interfaces) {
            // Contact drops this one interface piece for the element; the interface's other pieces
            // are still measured.
            bool meets = false;
            double closest = std::numeric_limits<double>::infinity();
            for (const Piece& c : conductors[e]) {
                if (Meet(c, i.piece, touch)) {
                    meets = true;
                    break;
                }
                // The nearest points of two pieces that do not cross: an end of one.
                double t = 0.0, s = 0.0;
                const double fromA = Distance(c.ax, c.ay, i.piece, t);
                const double fromB = Distance(c.bx, c.by, i.piece, s);
                const double toA = Distance(i.piece.ax, i.piece.ay, c);
                const double toB = Distance(i.piece.bx, i.piece.by, c);
                // Where the interface's nearest point is an end that meets a conductor,
                // the closeness is that of the meeting's corner, not of a gap.
                auto atMeetingEnd = [&i](double param) {
                    // Distance clamps its parameter, so a nearest point at or beyond an end
                    // arrives as exactly 0 or 1 and these tests catch it.
                    return (param <= 0.0 && i.meetsAtA) || (param >= 1.0 && i.meetsAtB);
                };
                if (!atMeetingEnd(t)) closest = std::min(closest, fromA);
                if (!atMeetingEnd(s)) closest = std::min(closest, fromB);
                // The interface's own ends follow the same rule: one that sits on a conductor
                // marks a corner and is not measured.
                if (!i.meetsAtA) closest = std::min(closest, toA);
                if (!i.meetsAtB) closest = std::min(closest, toB);
            }
            // If each distance was ruled out, closest is still infinite and leaves nearest
            // unchanged.
            if (!meets) nearest = std::min(nearest, closest);
        }
        // With a longest interval of 3, a distance of 0.9 warns and 1 does not. Without interfaces
        // nearest stays infinite and nothing is reported.
        if (nearest < element.hMax / 3.0) {
            warnings.push_back(
                Format("Warning: boundary element  %ld  (conductor  %d): ", static_cast<long>(e),
                       static_cast<int>(element.conductor)) +
                Format("a dielectric interface passes %.6g um from it, closer than a third of "
                       "its longest interval (%.6g um): the capacitance may be off by percents; "
                       "use tol;",
                       nearest, element.hMax));
        }
    }
    return warnings;
}

}  // namespace quorl
