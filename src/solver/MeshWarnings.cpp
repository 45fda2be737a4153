#include "solver/MeshWarnings.h"

#include <cmath>

#include "bem/Meshing.h"
#include "core/Format.h"

namespace quorl {

std::vector<std::string> MeshWarnings(const Problem& problem, const SolveResult& meshed) {
    std::vector<std::string> warnings;
    for (std::size_t e = 0; e < meshed.elements.size() && e < problem.elements.size(); ++e) {
        const BoundaryElement& element = problem.elements[e];
        const std::string where =
            Format("Warning: boundary element  %ld  (conductor  %d): ", static_cast<long>(e),
                   static_cast<int>(element.conductor));
        double asked = element.ni;
        if (element.ni == 0 && problem.meshStep > 0.0) {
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
    return warnings;
}

}  // namespace quorl
