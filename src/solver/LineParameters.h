#pragma once

#include <optional>
#include <vector>

#include "numerics/DenseMatrix.h"

namespace quorl {

/// The speed of light in vacuum, m/s.
inline constexpr double kSpeedOfLight = 299792458.0;

/// One propagation mode of a lossless multiconductor line.
struct LineMode {
    double velocity = 0.0;  ///< phase velocity as a fraction of the speed of light
    double delay = 0.0;     ///< ps/mm
};

/// What a lossless line of conductors 1..n over the reference is to a circuit: its
/// modes and its characteristic impedance matrix. For one conductor the single mode
/// gives v = 1/sqrt(LC) and the delay, and the 1 x 1 matrix Z0 = sqrt(L/C).
struct LineParameters {
    /// The n modes, from the eigenvalues of LC (each 1/v^2), fastest first.
    std::vector<LineMode> modes;
    /// Characteristic impedance matrix in ohms, rows and columns 1..n:
    /// Zc = C^-1/2 (C^1/2 L C^1/2)^1/2 C^-1/2, which is (LC)^-1/2 L and C^-1 (CL)^1/2.
    DenseMatrix impedance;
};

/// The line parameters from the inductance matrix L in pH/um and the Maxwell capacitance
/// matrix C in fF/um (both n x n, from 1; their symmetric parts are used).
/// std::nullopt when the sizes differ, n is 0, or L or C is not positive definite (a
/// cross-section without a ground can give such matrices) or not finite.
std::optional<LineParameters> ComputeLineParameters(const DenseMatrix& inductance,
                                                    const DenseMatrix& capacitance);

}  // namespace quorl
