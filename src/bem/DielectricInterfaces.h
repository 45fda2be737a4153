#pragma once

#include <vector>

#include "bem/DiscretisationOptions.h"
#include "model/BoundaryElement.h"
#include "model/Problem.h"

namespace quorl {

/// Half the width of a `layer` region's slab, in units of the cross-section's extent
/// (the conductors' and the finite regions' bounding box, at least the thickest layer):
/// a slab is truncated there, and its interfaces' elements grow with the distance from
/// the conductors.
inline constexpr double kLayerHalfWidthOverExtent = 2000.0;

/// The dielectric of a cross-section: its regions (the later one winning inside an
/// overlap, no dielectric inside the conductors) and the interfaces between different
/// permittivities, as boundary elements with the permittivity on both sides. Built with
/// Boost.Geometry from the problem's regions and conductor contours; layers truncated at
/// kLayerHalfWidthOverExtent; in mirror mode only the half plane y > 0 counts.
class DielectricLayout {
public:
    /// An empty layout: the background everywhere, no interface.
    DielectricLayout() = default;
    /// The layout of an assembled problem; layerHalfWidthOverExtent overrides the slabs'
    /// truncation (tests measure its effect).
    explicit DielectricLayout(const Problem& problem,
                              double layerHalfWidthOverExtent = kLayerHalfWidthOverExtent);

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

    /// The interfaces meshed for the electrostatic system: interval counts from the given
    /// ones or the mesh step h (the conductors' mean node spacing when the problem has no
    /// mesh step), coarsened and refined as the options say, nodes graded toward the ends.
    /// A long interface becomes several elements; each element's `conductor` holds the
    /// index of the interface it belongs to (for epsNormalSide and epsOtherSide).
    std::vector<BoundaryElement> Mesh(double meshStep, const DiscretisationOptions& options) const;

private:
    bool InsideConductor(double x, double y) const;
    /// The permittivity of an owner (OwnerAt).
    double EpsOf(int owner) const;

    double background_ = 1.0;
    std::vector<DielectricRegion> regions_;
    bool mirror_ = false;
    double truncation_ = 0.0;  ///< layers' half width around centreX_
    double centreX_ = 0.0;
    /// Half the width of the conductors' and finite regions' extent.
    double extentHalf_ = 0.0;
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
