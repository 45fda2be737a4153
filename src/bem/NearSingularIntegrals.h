#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bem/MeshGrading.h"
#include "bem/SourceQuadrature.h"
#include "model/BoundaryElement.h"

namespace quorl {

/// The higher-order integration of the near-singular pieces, as corrections to the rows
/// the fill computes with the 8-point rule.
///
/// For an observation node, the near pieces are:
/// - those on the mesh intervals of its own element that end at the node (the integrand
///   is log-singular at that end);
/// - those of its own element and of the elements joined at its ends whose distance from
///   the node is below 3/4 of their length (a corner, or a strongly graded mesh; the
///   distance to the nearest of the interval's ends and middle);
/// - the close pieces: any interval of another element whose true distance from the
///   node, or from its image in the x axis when mirrored, is below 3/4 of its length (the
///   other face of a thin film, a conductor close to another). A spatial index finds
///   them, so that the cost grows only where pieces are close.
/// Each is integrated on panels that double in size away from the singular (or nearest)
/// point, the smallest of about the distance, or of half a lambda at a singular end,
/// where ln|t - e| is taken out of the logarithmic kernels and integrated in closed form.
/// The correction of an entry is that integral minus the one the fill computes (the
/// 8-point rule; for the node's own pieces with the logarithm taken out), so both fills
/// get the same values.
class NearSingularIntegrals {
public:
    /// The elements (meshed) must outlive this value. lambdas[i]: that of element i's
    /// conductor; symm: the Problem's mirror switch.
    NearSingularIntegrals(const std::vector<BoundaryElement>& elements,
                          std::vector<ElementEnds> ends, std::vector<double> lambdas, int symm);
    ~NearSingularIntegrals();
    NearSingularIntegrals(NearSingularIntegrals&&) noexcept;
    NearSingularIntegrals& operator=(NearSingularIntegrals&&) noexcept;

    /// Adds the corrections of observation node j (1..ni) of element d to its two rows:
    /// the exterior row and the London row (columns c at row[c - 1], column base[i] + 2k - 1
    /// the potential unknown of node k of element i). Safe to call from several threads.
    void AddCorrections(std::size_t d, int j, const std::vector<std::int64_t>& base,
                        double* exteriorRow, double* londonRow) const;

    /// The number of near pieces' intervals of observation node j of element d (for the
    /// benchmark and tests).
    int NearIntervalCount(std::size_t d, int j) const;

private:
    struct Near {
        std::size_t element;
        std::size_t interval;
        bool singular;    // the node lies at an end of the interval (own element)
        double e;         // singular parameter, or the parameter the panels grade toward
        double distance;  // of the node from the point at e
    };
    void CollectNear(std::size_t d, int j, std::vector<Near>& near) const;
    /// Adds the close pieces of other elements than d and those joined to it.
    void CollectClose(std::size_t d, double ox, double oy, std::vector<Near>& near) const;

    const std::vector<BoundaryElement>* elements_;
    std::vector<ElementEnds> ends_;
    std::vector<double> lambdas_;
    int symm_;
    /// The intervals' reach (their bounding boxes widened by 3/4 of their length), as a
    /// spatial index.
    class CloseIndex;
    std::unique_ptr<CloseIndex> index_;
    std::vector<std::vector<BasisInterval>> intervals_;
    /// Per element and interval: the points at p, the middle and q, and the arc length.
    struct IntervalGeometry {
        double x[3], y[3];
        double length;
    };
    std::vector<std::vector<IntervalGeometry>> geometry_;
    /// Per element: its intervals' indices sorted by their start p, and those starts.
    std::vector<std::vector<int>> order_;
    std::vector<std::vector<double>> starts_;
};

}  // namespace quorl
