#pragma once

#include <vector>

#include "bem/SourceQuadrature.h"
#include "model/BoundaryElement.h"
#include "numerics/GaussRule.h"

namespace quorl {

/// The integrals of the electrostatic system's kernels against the nodal basis functions
/// of a meshed source element (the pieces of BasisIntervals), over the element parameter
/// with no arc-length factor. Each interval is integrated with the 8-point Gauss rule on
/// pieces halved until they are shorter than their distance to the observation point, so
/// that an observation point on or near the element (its own node, a corner) is
/// integrated as accurately as a far one. Kernels are 2 pi times the Green's function of
/// the plane (with the image of opposite sign in the x axis when mirrored).

/// out[k - 1] += integral of basis k times -ln|o - P(t)| (+ ln|o' - P(t)| mirrored, o'
/// the mirrored observation point), k = 1..ni.
void AddLogIntegrals(const BoundaryElement& element, const std::vector<BasisInterval>& intervals,
                     double ox, double oy, int symm, double* out);

/// out[k - 1] += integral of basis k times the derivative of the same kernel along the
/// unit normal (nx, ny) at the observation point: (P - o).n / |P - o|^2 (and the image's
/// term). ownElement: o is a node of this element (a segment or a circle), where the
/// direct term is smooth (0 on a segment, +-1/(2R) on a circle) and taken in closed
/// form, so the principal value needs no care.
void AddNormalFieldIntegrals(const BoundaryElement& element,
                             const std::vector<BasisInterval>& intervals, double ox, double oy,
                             double nx, double ny, int symm, bool ownElement, double* out);

/// A meshed source element with what its integrals need of it computed once for all
/// observation points: its basis intervals, and per interval its middle, its length (as
/// the halving measures it) and its Gauss points with the two pieces' weights. The
/// overloads below integrate an interval far from the observation point from these (the
/// same values as the functions above give, without evaluating the element again) and
/// halve the near ones as above.
class ElectrostaticSource {
public:
    struct Interval {
        double middleX = 0.0, middleY = 0.0, length = 0.0;
        double x[kGaussPoints] = {}, y[kGaussPoints] = {};
        double weightA[kGaussPoints] = {}, weightB[kGaussPoints] = {};
    };
    explicit ElectrostaticSource(const BoundaryElement& element);

    const BoundaryElement& element() const { return *element_; }
    const std::vector<BasisInterval>& intervals() const { return intervals_; }
    const std::vector<Interval>& points() const { return points_; }

private:
    const BoundaryElement* element_;  ///< not owned: the source lives within its element's
    std::vector<BasisInterval> intervals_;
    std::vector<Interval> points_;
};

/// AddLogIntegrals of a prepared source.
void AddLogIntegrals(const ElectrostaticSource& source, double ox, double oy, int symm,
                     double* out);
/// AddNormalFieldIntegrals of a prepared source.
void AddNormalFieldIntegrals(const ElectrostaticSource& source, double ox, double oy, double nx,
                             double ny, int symm, bool ownElement, double* out);

}  // namespace quorl
