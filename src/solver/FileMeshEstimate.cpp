/*
 * Estimates how far the inductances of a run are off by solving them again on two coarser meshes
 * and comparing the three sets of values. The values of each run are flattened into one vector in
 * a fixed order, so the comparison handles the matrix and the aggressor table alike and unpacks
 * them at the end. The half mesh is solved first and is indispensable; the quarter mesh only
 * refines the choice of rule. Timings and a stop are carried over into the caller's result.
 */
#include "solver/FileMeshEstimate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Format.h"
#include "solver/InductanceSolver.h"

namespace quorl {

namespace {

/// The values the estimate covers: the inductance matrix row by row (normal mode), or
/// the aggressor table's inductances followed by its fluxes; empty without results.
std::vector<double> EstimatedValues(const SolveResult& result) {
    if (!result.ok()) return {};
    // Inductances first and fluxes second, in equal numbers: CompareMeshes splits its errors at
    // the middle on the strength of this order.
    if (result.aggressorMode) {
        std::vector<double> values = result.aggressorInductance;
        values.insert(values.end(), result.aggressorFlux.begin(), result.aggressorFlux.end());
        return values;
    }
    const int n = result.conductorCount;
    std::vector<double> values;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) values.push_back(result.L(i, j));
    }
    return values;
}

/// The scale of value v (EstimatedValues' order): the larger self inductance of its row
/// and column, or the aggressor's self inductance.
double Scale(const SolveResult& result, const std::vector<double>& values, std::size_t v) {
    // The inductances lead the list, so aggressor a, counted from 1, sits at index a - 1, and it
    // scales the fluxes as well.
    if (result.aggressorMode) {
        return std::fabs(values[static_cast<std::size_t>(result.aggressor - 1)]);
    }
    const auto n = static_cast<std::size_t>(result.conductorCount);
    // For n = 3, v = 5 is row 1, column 2 (from 0), and the self entries compared are values[4]
    // and values[8], as entry (i, i) lies at i * (n + 1).
    const std::size_t i = v / n, j = v % n;
    return std::max(std::fabs(values[i * (n + 1)]), std::fabs(values[j * (n + 1)]));
}

constexpr const char* kMoreIntervals =
    "give the elements more intervals (their interval counts or a smaller ah) or use tol;";

}  // namespace

MeshEstimate CompareMeshes(const SolveResult& fine, const SolveResult& half,
                           const SolveResult& quarter) {
    MeshEstimate estimate;
    estimate.companionSize = half.systemSize;
    const std::vector<double> values = EstimatedValues(fine);
    const std::vector<double> halves = EstimatedValues(half);
    const std::vector<double> quarters = EstimatedValues(quarter);
    // Per value the difference its rule takes, and its estimate.
    std::vector<double> differences(values.size(), 0.0), errors(values.size(), 0.0);
    for (std::size_t v = 0; v < values.size() && v < halves.size(); ++v) {
        const double last = values[v] - halves[v];
        // Without a quarter mesh the earlier difference is 0, the product below is not negative,
        // and the value takes the rule for differences of one sign.
        const double before = v < quarters.size() ? halves[v] - quarters[v] : 0.0;
        // Quarter, half and file values 10.0, 10.2 and 10.1 give last = -0.1 and before = 0.2: the
        // signs differ, so the larger 0.2 is taken and the error is 3 * 0.2 = 0.6.
        if (last * before < 0.0) {
            differences[v] = std::max(std::fabs(last), std::fabs(before));
            errors[v] = kTurningSafety * differences[v];
        } else {
            differences[v] = std::fabs(last);
            errors[v] = kMonotoneSafety * differences[v];
        }
    }
    if (!fine.aggressorMode) {
        const auto n = static_cast<std::size_t>(fine.conductorCount);
        auto relative = [&](std::size_t i) {
            // A self entry of 0 counts as having no relative difference, which avoids a division
            // by zero.
            const double self = std::fabs(values[i * (n + 1)]);
            return self > 0.0 ? differences[i * (n + 1)] / self : 0.0;
        };
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // A coupling of 5 between conductors whose self entries moved by 0.01 and 0.04 of
                // their values gets at least 5 * sqrt(0.0004) = 0.1.
                const double coupling =
                    std::fabs(values[i * n + j]) * std::sqrt(relative(i) * relative(j));
                if (i != j) errors[i * n + j] = std::max(errors[i * n + j], coupling);
            }
        }
        // The matrix is symmetric; its two meshes' entries (i, j) and (j, i) differ by
        // their discretisation, which the estimate of each covers.
        for (std::size_t i = 0; i < n; ++i) {
            // Visiting the lower triangle alone reaches each pair once; both of its entries then
            // hold the larger error.
            for (std::size_t j = 0; j < i; ++j) {
                errors[i * n + j] = errors[j * n + i] =
                    std::max(errors[i * n + j], errors[j * n + i]);
            }
        }
    }
    std::size_t worst = 0;
    for (std::size_t v = 0; v < errors.size(); ++v) {
        // The floor comes after the rules and the symmetrisation, so it also lifts errors that
        // came out as 0 because the meshes agreed exactly.
        errors[v] = std::max(errors[v], kFileMeshFloor * std::fabs(values[v]));
        const double relative = errors[v] / Scale(fine, values, v);
        if (!(relative <= estimate.relative)) {
            estimate.relative = relative;
            worst = v;
        }
    }
    if (fine.aggressorMode) {
        // The first half belongs to the inductances, the second to the fluxes, as EstimatedValues
        // joined them.
        const auto count = static_cast<std::ptrdiff_t>(errors.size() / 2);
        estimate.aggressorInductanceError.assign(errors.begin(), errors.begin() + count);
        estimate.aggressorFluxError.assign(errors.begin() + count, errors.end());
    } else {
        const int n = fine.conductorCount;
        estimate.inductanceError = DenseMatrix(1, n, 1, n);
        // The errors are in row order, which is how the matrix's storage is filled here in one
        // copy.
        std::copy(errors.begin(), errors.end(), estimate.inductanceError.data());
    }
    if (!(estimate.relative <= kFileMeshWarningLevel)) {
        std::string where = "the aggressor's self inductance";
        if (!fine.aggressorMode) {
            const auto n = static_cast<std::size_t>(fine.conductorCount);
            where = Format("the self inductance in L[%d][%d]", static_cast<int>(worst / n + 1),
                           static_cast<int>(worst % n + 1));
        }
        estimate.warnings.push_back(Format("Warning: the estimated error of the file's mesh is "
                                           "%.2g of %s, above %g: ",
                                           estimate.relative, where.c_str(),
                                           kFileMeshWarningLevel) +
                                    kMoreIntervals);
    }
    return estimate;
}

void EstimateFileMeshError(const Problem& problem, const SolverOptions& options,
                           SolveResult& result) {
    // The capacitance is not estimated: the companions solve the inductances alone.
    Problem inductances = problem;
    // With eps at 0 and no regions the solver skips its electrostatic system and its line
    // parameters.
    inductances.eps = 0.0;
    inductances.dielectrics.clear();
    SolverOptions companion = options;
    companion.recordAllCurrents = false;
    SolveResult meshes[2];
    const int coarsenings[2] = {kHalfCoarsening, kQuarterCoarsening};
    for (int m = 0; m < 2; ++m) {
        companion.discretisation.coarsening = coarsenings[m];
        meshes[m] = InductanceSolver(inductances, companion).Run();
        // Added before the stop is looked at, so the time of a stopped companion is counted too.
        result.timings += meshes[m].timings;
        if (meshes[m].message == kStoppedMessage) {
            result.status = SolveResult::Status::Error;
            result.message = meshes[m].message;
            result.lineParameters.reset();
            return;
        }
        // Without the half mesh there is nothing to compare, so the quarter mesh is not solved.
        if (!meshes[0].ok()) break;
    }
    if (meshes[0].ok()) {
        // A failed quarter mesh is passed on as it is: EstimatedValues turns it into an empty
        // list.
        result.meshEstimate = CompareMeshes(result, meshes[0], meshes[1]);
        return;
    }
    MeshEstimate none;
    none.warnings.push_back(
        "Warning: the file's mesh has no estimated error: its companion mesh (every interval "
        "count halved) gave no result (" +
        meshes[0].message + "); use tol for a result with its error;");
    result.meshEstimate = std::move(none);
}

}  // namespace quorl
