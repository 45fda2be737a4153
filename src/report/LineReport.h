#pragma once

#include <optional>
#include <string>

#include "numerics/DenseMatrix.h"
#include "solver/LineParameters.h"

// The report texts of the capacitance and the line parameters, rendered into strings;
// they follow the inductance matrix.

namespace quorl {

/// Appends rows and columns 1..count of a matrix to `text`: each entry with `digits`
/// significant digits ("%.6g"; estimated errors "%.2g") and two blanks, a line break per
/// row.
void AppendMatrix(std::string& text, const DenseMatrix& m, int count, int digits = 6);

/// The capacitance matrix (fF/um, rows and columns 1..conductorCount) and, when given,
/// the line parameters: for one conductor Z0, phase velocity and delay; for several the
/// modes and the characteristic impedance matrix. Without line parameters (a matrix not
/// positive definite) a line says why. Numbers "%.6g", matrix entries followed by two
/// blanks.
std::string LineReportText(const DenseMatrix& capacitance, int conductorCount,
                           const std::optional<LineParameters>& line);

/// The line a run with eps reports instead when its electrostatic system is singular.
std::string CapacitanceFailedText();

/// The line a run with eps reports instead when its electrostatic system cannot be held.
std::string CapacitanceMemoryText();

/// The line an aggressor-mode run with eps reports instead of the capacitance.
std::string CapacitanceInAggressorModeText();

}  // namespace quorl
