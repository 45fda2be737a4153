/*
 * Decides whether the numbers of a solved result may be published, giving an empty string when
 * they hold, else one error line for the first property that fails. The entry point checks the
 * inductance matrix or the aggressor table, depending on the mode, then the capacitance matrix and
 * the line parameters where the result has them. Both matrices go through one helper whose tests
 * run in a fixed order, because the later ones divide by square roots of diagonal entries that the
 * earlier ones have shown to be positive. The result is only read, and no state is kept between
 * calls.
 */
#include "solver/ResultChecks.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/Format.h"

namespace quorl {

namespace {

std::string Entry(const char* symbol, int i, int j, double value) {
    return Format("%s%d%d = %.6g", symbol, i, j, value);
}

/// The checks of one square matrix, rows and columns 1..n: every entry representable,
/// symmetric within kSymmetryTolerance, positive definite (Cholesky).
std::string CheckMatrix(const DenseMatrix& m, int n, const char* name, const char* symbol) {
    const std::string what = std::string("Error: the ") + name + " matrix ";
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            if (!IsRepresentable(m[i][j])) {
                return what + "holds a number a double cannot represent (" +
                       Entry(symbol, i, j, m[i][j]) + "); the results are not valid;";
            }
        }
    }
    // Must come before the symmetry test and the scaling below, which both divide by sqrt(Mii
    // Mjj). A positive definite matrix has a positive diagonal, so a failure here already settles
    // the matter.
    for (int i = 1; i <= n; ++i) {
        if (!(m[i][i] > 0.0)) {
            return what + "is not positive definite (" + Entry(symbol, i, i, m[i][i]) +
                   "); the results are not valid;";
        }
    }
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            // Relative to the self values, so the units cancel: with M11 = 4, M22 = 1, M12 = 1.001
            // and M21 = 1, the asymmetry is 0.001 / 2 = 5e-4, within the limit. The negated
            // comparison also rejects a NaN.
            const double asymmetry = std::fabs(m[i][j] - m[j][i]) / std::sqrt(m[i][i] * m[j][j]);
            if (!(asymmetry <= kSymmetryTolerance)) {
                return what + "is not symmetric (" + Entry(symbol, i, j, m[i][j]) + ", " +
                       Entry(symbol, j, i, m[j][i]) +
                       Format(
                           ": they differ by %.2g of the geometric mean of the self values, "
                           "more than %g); the mesh is too coarse or the geometry is not "
                           "what it seems; the results are not valid;",
                           asymmetry, kSymmetryTolerance);
            }
        }
    }
    // Cholesky factorisation of the symmetric part, scaled to a unit diagonal.
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    auto at = [&a, n](int i, int j) -> double& {
        return a[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(j - 1)];
    };
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            // Averaging removes the small asymmetry let through above. The scaling keeps
            // definiteness unchanged and makes the pivots independent of the units.
            at(i, j) = 0.5 * (m[i][j] + m[j][i]) / std::sqrt(m[i][i] * m[j][j]);
        }
    }
    for (int k = 1; k <= n; ++k) {
        double pivot = at(k, k);
        for (int p = 1; p < k; ++p) pivot -= at(k, p) * at(k, p);
        // The pivot is what remains of the unit diagonal after the earlier columns. For n = 2 and
        // a scaled coupling of 1.2 it is 1 - 1.44 = -0.44 at k = 2, so the 2 x 2 block is named.
        if (!(pivot > 0.0)) {
            return what + "is not positive definite (its leading " + Format("%d x %d", k, k) +
                   " block is not); the results are not valid;";
        }
        const double root = std::sqrt(pivot);
        at(k, k) = root;
        // Only the lower triangle is overwritten and read back; column k needs columns 1 to k - 1
        // finished.
        for (int i = k + 1; i <= n; ++i) {
            double value = at(i, k);
            for (int p = 1; p < k; ++p) value -= at(i, p) * at(k, p);
            at(i, k) = value / root;
        }
    }
    return {};
}

}  // namespace

bool IsRepresentable(double value) {
    // Zero needs its own case because it lies below DBL_MIN; 1e-310 is subnormal and fails.
    // Infinities and NaN fail the first test.
    return std::isfinite(value) && (value == 0.0 || std::fabs(value) >= DBL_MIN);
}

std::string CheckResultValues(const SolveResult& result) {
    // A run that already failed gets no second message, so an empty string says nothing about its
    // values.
    if (!result.ok()) return {};
    const int n = result.conductorCount;
    if (result.aggressorMode) {
        for (std::size_t j = 0; j < result.aggressorInductance.size(); ++j) {
            const double values[2] = {result.aggressorInductance[j], result.aggressorFlux[j]};
            for (const double value : values) {
                if (!IsRepresentable(value)) {
                    return Format(
                        "Error: the aggressor table holds a number a double cannot "
                        "represent (conductor %d: %.6g); the results are not valid;",
                        static_cast<int>(j) + 1, value);
                }
            }
        }
        // The table is indexed from 0 while conductors are numbered from 1.
        const std::size_t a = static_cast<std::size_t>(result.aggressor - 1);
        if (a < result.aggressorInductance.size() && !(result.aggressorInductance[a] > 0.0)) {
            return Format(
                "Error: the self inductance of aggressor %d is not positive (%.6g); "
                "the results are not valid;",
                result.aggressor, result.aggressorInductance[a]);
        }
    } else {
        std::string failure = CheckMatrix(result.inductance, n, "inductance", "L");
        if (!failure.empty()) return failure;
    }
    // Applies in aggressor mode too, whenever the capacitances were computed.
    if (result.lineOutcome == LineOutcome::Computed) {
        std::string failure = CheckMatrix(result.capacitance, n, "capacitance", "C");
        if (!failure.empty()) return failure;
    }
    if (result.lineParameters) {
        const LineParameters& line = *result.lineParameters;
        for (const LineMode& mode : line.modes) {
            // The sign tests are needed besides IsRepresentable, which accepts zero and negative
            // numbers.
            if (!IsRepresentable(mode.velocity) || !IsRepresentable(mode.delay) ||
                !(mode.velocity > 0.0) || !(mode.delay > 0.0)) {
                return Format(
                    "Error: a line mode has a velocity (%.6g c) or delay (%.6g ps/mm) "
                    "a double cannot represent; the results are not valid;",
                    mode.velocity, mode.delay);
            }
        }
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                if (!IsRepresentable(line.impedance[i][j])) {
                    return "Error: the characteristic impedance matrix holds a number a double "
                           "cannot represent (" +
                           Entry("Z", i, j, line.impedance[i][j]) + "); the results are not valid;";
                }
            }
        }
    }
    return {};
}

}  // namespace quorl
