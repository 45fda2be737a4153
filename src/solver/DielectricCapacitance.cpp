#include "solver/DielectricCapacitance.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "bem/ElectrostaticIntegrals.h"
#include "bem/SourceQuadrature.h"
#include "numerics/GaussRule.h"
#include "numerics/LapackLu.h"
#include "solver/CapacitanceSolver.h"

namespace quorl {

namespace {

/// One node of the electrostatic system: its element and node number.
struct Node {
    const BoundaryElement* element;
    std::size_t elementIndex;
    int k;
};

/// The integral of every basis function of an element over its parameter, weighed by
/// weight(t): out[k - 1] += that of node k.
template <typename Weight>
void AddWeightedMeasures(const BoundaryElement& element,
                         const std::vector<BasisInterval>& intervals, const Weight& weight,
                         double* out) {
    for (const BasisInterval& interval : intervals) {
        const double h = 0.5 * (interval.q - interval.p);
        const double middle = 0.5 * (interval.p + interval.q);
        for (int i = 0; i < kGaussPoints; ++i) {
            const double t = middle + h * kGaussAbscissae[i];
            const double hw = h * kGaussWeights[i] * weight(element, t);
            if (interval.a.node != 0) out[interval.a.node - 1] += interval.a.Weight(t, hw);
            if (interval.b.node != 0) out[interval.b.node - 1] += interval.b.Weight(t, hw);
        }
    }
}

}  // namespace

std::optional<DenseMatrix> DielectricCapacitance(const DenseMatrix& inductanceSystem,
                                                 const std::vector<BoundaryElement>& conductors,
                                                 int lastConductor, bool groundPresent, int symm,
                                                 const DielectricLayout& layout,
                                                 const std::vector<BoundaryElement>& interfaces) {
    const double background = layout.background();
    // Every element's basis intervals and first column (0-based), conductors first.
    std::vector<const BoundaryElement*> elements;
    elements.reserve(conductors.size() + interfaces.size());
    for (const BoundaryElement& e : conductors) elements.push_back(&e);
    for (const BoundaryElement& e : interfaces) elements.push_back(&e);
    std::vector<std::vector<BasisInterval>> intervals;
    std::vector<int> base;
    std::vector<Node> nodes;
    int nc = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        intervals.push_back(BasisIntervals(*elements[e]));
        base.push_back(static_cast<int>(nodes.size()));
        for (int k = 1; k <= elements[e]->ni; ++k) nodes.push_back({elements[e], e, k});
        if (e + 1 == conductors.size()) nc = static_cast<int>(nodes.size());
    }
    if (conductors.empty()) nc = 0;
    const int n = static_cast<int>(nodes.size());
    const int g = groundPresent ? 1 : 0;
    const int size = n + g;
    if (inductanceSystem.rows() != 2 * nc + g + lastConductor) {
        throw std::invalid_argument("DielectricCapacitance: not the inductance system");
    }
    DenseMatrix system = AllocMatrix(1, size, 1, size);
    system.SetZero();
    const std::size_t conductorElements = conductors.size();

#pragma omp parallel for schedule(dynamic, 8)
    for (int j = 1; j <= n; ++j) {
        double* const row = system[j].data();  // column c at row[c - 1]
        const Node& node = nodes[static_cast<std::size_t>(j - 1)];
        const BoundaryElement& observer = *node.element;
        const double ox = observer.nodeX[static_cast<std::size_t>(node.k)];
        const double oy = observer.nodeY[static_cast<std::size_t>(node.k)];
        if (j <= nc) {
            // An equipotential: the conductor block from the inductance system.
            for (int k = 1; k <= nc; ++k) row[k - 1] = -inductanceSystem[2 * j - 1][2 * k];
            for (std::size_t e = conductorElements; e < elements.size(); ++e) {
                AddLogIntegrals(*elements[e], intervals[e], ox, oy, symm, row + base[e]);
            }
            if (groundPresent) row[n] = -1.0;
            continue;
        }
        // Continuity of the normal displacement.
        const auto d = static_cast<std::size_t>(observer.conductor);  // its interface
        const double epsPlus = layout.epsNormalSide()[d] / background;
        const double epsMinus = layout.epsOtherSide()[d] / background;
        const double t0 = observer.nodeT[static_cast<std::size_t>(node.k)];
        double nx, ny;
        observer.NormalAt(t0, nx, ny);
        std::vector<double> field(static_cast<std::size_t>(n), 0.0);
        for (std::size_t e = 0; e < elements.size(); ++e) {
            AddNormalFieldIntegrals(*elements[e], intervals[e], ox, oy, nx, ny, symm,
                                    e == node.elementIndex, field.data() + base[e]);
        }
        const double contrast = (epsPlus - epsMinus) / (epsPlus + epsMinus);
        for (int k = 0; k < n; ++k) row[k] = -contrast * field[static_cast<std::size_t>(k)];
        row[j - 1] += std::numbers::pi / observer.JacobianAt(t0);
    }
    // With the ground: all charges sum to 0.
    std::vector<double> measure(static_cast<std::size_t>(n), 0.0);
    std::vector<double> freeCharge(static_cast<std::size_t>(nc), 0.0);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        AddWeightedMeasures(
            *elements[e], intervals[e], [](const BoundaryElement&, double) { return 1.0; },
            measure.data() + base[e]);
    }
    // The free charge: the total charge times the permittivity just outside.
    for (std::size_t e = 0; e < conductorElements; ++e) {
        const double offset = 1e-4 * elements[e]->length / elements[e]->ni;
        auto outside = [&layout, offset, background](const BoundaryElement& element, double t) {
            double x, y, nx, ny;
            element.PointAt(t, x, y);
            element.NormalAt(t, nx, ny);  // into the conductor
            double eps = layout.EpsAt(x - offset * nx, y - offset * ny);
            if (!(eps > 0.0)) eps = layout.EpsAt(x + offset * nx, y + offset * ny);
            return eps > 0.0 ? eps / background : 1.0;
        };
        AddWeightedMeasures(*elements[e], intervals[e], outside, freeCharge.data() + base[e]);
    }
    if (groundPresent) {
        for (int k = 1; k <= n; ++k) system[size][k] = measure[static_cast<std::size_t>(k - 1)];
    }

    std::vector<int> nodeConductor(static_cast<std::size_t>(nc));
    for (int k = 0; k < nc; ++k) {
        nodeConductor[static_cast<std::size_t>(k)] =
            nodes[static_cast<std::size_t>(k)].element->conductor;
    }
    const int count = lastConductor;
    DenseMatrix capacitance = AllocMatrix(1, count, 1, count);
    if (count == 0) return capacitance;
    std::vector<double> rhs(static_cast<std::size_t>(size) * count, 0.0);
    for (int c = 1; c <= count; ++c) {
        for (int k = 0; k < nc; ++k) {
            if (nodeConductor[static_cast<std::size_t>(k)] == c) {
                rhs[static_cast<std::size_t>(c - 1) * size + k] = 1.0;
            }
        }
    }
    std::vector<int> pivots;
    if (!LapackFactorise(system, pivots)) return std::nullopt;
    LapackSolve(system, pivots, rhs.data(), count);
    // A unit right-hand side is a potential of 1 / (2 pi eps0).
    const double scale = 2.0 * std::numbers::pi * kVacuumPermittivity * background;
    for (int j = 1; j <= count; ++j) {
        const double* const q = rhs.data() + static_cast<std::size_t>(j - 1) * size;
        for (int i = 1; i <= count; ++i) capacitance[i][j] = 0.0;
        for (int k = 0; k < nc; ++k) {
            const int i = nodeConductor[static_cast<std::size_t>(k)];
            if (i >= 1) capacitance[i][j] += scale * freeCharge[static_cast<std::size_t>(k)] * q[k];
        }
    }
    for (int i = 1; i <= count; ++i) {
        for (int j = 1; j <= count; ++j) {
            if (!std::isfinite(capacitance[i][j])) return std::nullopt;
        }
    }
    return capacitance;
}

}  // namespace quorl
