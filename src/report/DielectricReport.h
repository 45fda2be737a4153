#pragma once

#include <string>

#include "solver/SolveResult.h"

// The report texts of a cross-section with dielectric regions.

namespace quorl {

/// The regions as read, one line each: "Dielectric[k]:  " and the region's shape and
/// permittivity; empty without regions.
std::string DielectricListingText(const SolveResult& result);

/// In place of LineReportText when the result has dielectric regions: the capacitance
/// matrix, the vacuum capacitance matrix, the line parameters with the effective
/// permittivity of every mode (a column of the modes table for several conductors), and
/// the kinetic inductance fraction of every conductor.
std::string DielectricLineReportText(const SolveResult& result);

}  // namespace quorl
