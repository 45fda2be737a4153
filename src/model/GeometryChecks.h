#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The checks of an assembled model's geometry: what the boundary-integral system needs
// of the contours to stand for conductors at all. A model that fails one has no
// meaningful inductance, whatever the mesh.

namespace quorl {

class Problem;

/// Net area and boundary length of one conductor, in the model's units.
struct ConductorShape {
    double area = 0.0;       ///< outer boundaries minus holes
    double perimeter = 0.0;  ///< the arc length of all its elements

    /// Twice the area over the perimeter: a strip's thickness when it is much wider than
    /// thick, a round wire's radius. Needs a perimeter above 0.
    double Thickness() const { return 2.0 * area / perimeter; }
};

/// Whether the contours of an assembled model (points resolved, lengths and conductors
/// built) bound conductors: some conductor from 1 on has elements; there is a return
/// path (conductor 0 has elements, or symm is on); the open elements of each conductor
/// join end to start into closed contours (within 1e-9 of the longer of the two
/// elements, plus the rounding of the coordinates); in mirror mode no element of a
/// conductor from 1 on reaches the axis; no contour crosses or touches itself or another
/// one; no conductor lies inside another's material; every outer boundary runs
/// anticlockwise and every hole (a contour inside an odd number of contours of its own
/// conductor) clockwise, and each encloses an area. Returns the first failure's message
/// (one line, no line break: it names the input lines of the elements involved, or their
/// indices when they were not read from a file, and says the likely fix), or an empty
/// string. *line receives the input line of the first element named (0 when none).
std::string CheckGeometry(const Problem& problem, std::int64_t* line = nullptr);

/// Merges the shapes of each conductor that touch or overlap (outer boundaries that run
/// anticlockwise and are made of segments only: boxes and contours of straight elements)
/// into the contours of their union: an outline and, where the shapes enclose a space, a
/// clockwise hole. A merged edge keeps the input line of the element it is a piece of and
/// that element's interval spacing (its count in proportion to its length, at least one,
/// or 0 when the element's count derives from the mesh step). The merged elements take
/// the place of their shapes' first element; the conductors' lists are rebuilt. Shapes
/// that have an arc or a circle, or whose union is not one piece (they meet at a corner
/// only), are left for CheckGeometry to refuse. Returns one report line per merge
/// ("Conductor 0: boxes in lines 4, 5 merged into one contour of 6 elements;"); does
/// nothing on a model whose contours do not close.
std::vector<std::string> MergeTouchingShapes(Problem& problem);

/// The net area and perimeter of conductors 0..lastConductor of a model that passed
/// CheckGeometry (zero for a conductor without elements). Curved elements are taken as
/// fine polygons, so areas are within about 1e-4 of the exact ones.
std::vector<ConductorShape> ConductorShapes(const Problem& problem);

}  // namespace quorl
