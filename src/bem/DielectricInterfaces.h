#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "bem/DiscretisationOptions.h"
#include "model/BoundaryElement.h"
#include "model/Problem.h"

namespace quorl {

/// Half the width of a `layer` region's slab, in units of the cross-section's spread: the
/// largest of the conductors' and finite regions' extent, the thickest layer and the
/// distance from the conductors to the farthest face of a layer. Beyond the spread the
/// conductors' charges, which sum to zero with a ground or the mirror, act as a dipole:
/// the share of the field's energy in a slab beyond X is of order (spread / X)^2 and
/// less. Measured on a CPW on a substrate and a microstrip on a layer: eight times wider
/// moves C by 1e-7 of itself or less. Far wider slabs (beyond some 10^4 spreads) lose the
/// interfaces' geometry to rounding.
inline constexpr double kLayerHalfWidthOverSpread = 200.0;

/// The grading exponent of the interfaces' nodes toward their ends (where an interface
/// meets a conductor, a corner of a region or another interface): the charge density at
/// a conductor's corner on an interface falls as r^-1/2 or faster, and with the nodes at
/// u^3 of a uniform parameter u the capacitance converges as fast as without the
/// dielectric.
inline constexpr double kInterfaceGradingExponent = 3.0;

/// How the interfaces are meshed beyond the mesh step and the options.
struct InterfaceMeshPlan {
    /// Grading exponent of the nodes toward an interface's ends.
    double gradingExponent = kInterfaceGradingExponent;
    /// Pieces near an end where the interface meets a conductor are cut as those near the
    /// signal conductors are (a ground's edge in a slot carries as strong a field as the
    /// strip's); otherwise only the distance from the signal conductors counts.
    bool refineTowardConductors = false;
};

/// The dielectric of a cross-section: its regions (the later one winning inside an
/// overlap, no dielectric inside the conductors) and the interfaces between different
/// permittivities, as boundary elements with the permittivity on both sides. Built with
/// Boost.Geometry from the problem's regions and conductor contours; layers truncated at
/// kLayerHalfWidthOverSpread; in mirror mode only the half plane y > 0 counts.
class DielectricLayout {
public:
    /// An empty layout: the background everywhere, no interface.
    DielectricLayout() = default;
    /// The layout of an assembled problem; truncationScale multiplies the slabs' half
    /// width (tests measure the truncation's effect).
    explicit DielectricLayout(const Problem& problem, double truncationScale = 1.0);

    /// The background permittivity: the problem's eps, or 1 with regions and no eps.
    double background() const { return background_; }
    /// The interfaces: segments and full circles, not yet meshed.
    const std::vector<BoundaryElement>& interfaces() const { return interfaces_; }
    /// Per interface: the permittivity on the side its NormalAt points to, and on the
    /// other side.
    const std::vector<double>& epsNormalSide() const { return epsNormalSide_; }
    const std::vector<double>& epsOtherSide() const { return epsOtherSide_; }
    /// Per interface: the interval count the file asks for (0: none).
    const std::vector<int>& givenIntervals() const { return givenIntervals_; }
    /// The permittivity at (x, y): 0 inside a conductor (or below the mirror plane).
    double EpsAt(double x, double y) const;
    /// The region that decides the permittivity at (x, y): its index, -1 for the
    /// background, -2 inside a conductor or below the mirror plane.
    int OwnerAt(double x, double y) const;

    /// Whether an interface ends on a conductor's contour (a strip on a substrate, a
    /// layer's face that runs into a conductor).
    bool InterfacesMeetConductors() const;

    /// The interfaces meshed for the electrostatic system: interval counts from the given
    /// ones or the mesh step h (the conductors' mean node spacing when the problem has no
    /// mesh step), coarsened and refined as the options say, nodes graded toward the ends
    /// as the plan says (by default with kInterfaceGradingExponent).
    /// A long interface becomes several elements; each element's `conductor` holds the
    /// index of the interface it belongs to (for epsNormalSide and epsOtherSide).
    std::vector<BoundaryElement> Mesh(double meshStep, const DiscretisationOptions& options,
                                      const InterfaceMeshPlan& plan = {}) const;

private:
    bool InsideConductor(double x, double y) const;
    /// Whether (x, y) lies within `tolerance` of a conductor's contour.
    bool OnConductor(double x, double y, double tolerance) const;
    /// Whether each end of a segment lies on a conductor's contour (to 1e-9 of its length).
    std::pair<bool, bool> ConductorAtEnds(const BoundaryElement& segment) const;
    /// The permittivity of an owner (OwnerAt).
    double EpsOf(int owner) const;

    double background_ = 1.0;
    std::vector<DielectricRegion> regions_;
    bool mirror_ = false;
    double truncation_ = 0.0;  ///< layers' half width around centreX_
    double centreX_ = 0.0;
    /// The box of the signal conductors (1, 2, ...), or of the cross-section when they
    /// have no ring: the interfaces' elements grow with the distance from it.
    Point signalLow_{std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    Point signalHigh_{-std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
    /// Per region: the closed polygon of a disk (empty for the other shapes), whose
    /// inside the region's is.
    std::vector<std::vector<Point>> diskRings_;
    /// Conductor rings (closed polylines, any orientation): inside means a non-zero
    /// winding number.
    std::vector<std::vector<Point>> conductorRings_;
    std::vector<BoundaryElement> interfaces_;
    std::vector<double> epsNormalSide_, epsOtherSide_;
    std::vector<int> givenIntervals_;
};

}  // namespace quorl
