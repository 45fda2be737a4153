/*
 * Derives the dielectric line values by comparing a result with its own conductors in vacuum:
 * squared velocity ratios per mode, then the share of each self inductance that the field alone
 * does not explain. It needs the three matrices and the line parameters already in the result.
 */
#include "solver/DielectricLineValues.h"

#include <cmath>
#include <vector>

#include "numerics/LapackLu.h"
#include "solver/LineParameters.h"

namespace quorl {

namespace {

/// 1 / (c^2 C0) in pH/um for C0 in fF/um: 1e15 / c^2 (c in m/s).
constexpr double kFieldInductanceScale = 1e15 / (kSpeedOfLight * kSpeedOfLight);

}  // namespace

void ComputeDielectricLineValues(SolveResult& result) {
    result.effectivePermittivity.clear();
    result.kineticFraction.clear();
    const int n = result.conductorCount;
    if (n < 1 || result.inductance.rows() != n || result.capacitanceVacuum.rows() != n ||
        result.capacitance.rows() != n) {
        return;
    }
    const std::optional<LineParameters> vacuum =
        ComputeLineParameters(result.inductance, result.capacitanceVacuum);
    if (!result.lineParameters || !vacuum) return;
    for (std::size_t m = 0; m < result.lineParameters->modes.size(); ++m) {
        // With 1/v^2 proportional to the permittivity, a vacuum mode twice as fast gives 2 * 2 =
        // 4.
        const double ratio = vacuum->modes[m].velocity / result.lineParameters->modes[m].velocity;
        result.effectivePermittivity.push_back(ratio * ratio);
    }
    // C0^-1 by solving C0 X = I.
    DenseMatrix c0 = AllocMatrix(1, n, 1, n);
    // The factorisation works on this symmetrised copy, so the result's own matrix stays as it was
    // solved.
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            c0[i][j] = 0.5 * (result.capacitanceVacuum[i][j] + result.capacitanceVacuum[j][i]);
        }
    }
    std::vector<double> identity(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) identity[static_cast<std::size_t>(i) * n + i] = 1.0;
    std::vector<int> pivots;
    if (!LapackFactorise(c0, pivots)) return;
    LapackSolve(c0, pivots, identity.data(), n);
    for (int i = 1; i <= n; ++i) {
        const double field =
            kFieldInductanceScale * identity[static_cast<std::size_t>(i - 1) * n + (i - 1)];
        const double fraction = 1.0 - field / result.inductance[i][i];
        // A zero self inductance would give an infinite fraction; dropping the whole list leaves
        // either one entry per conductor or none.
        if (!std::isfinite(fraction)) {
            result.kineticFraction.clear();
            return;
        }
        result.kineticFraction.push_back(fraction);
    }
}

}  // namespace quorl
