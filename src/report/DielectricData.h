#pragma once

#include <nlohmann/json.hpp>

#include "solver/SolveResult.h"

namespace quorl {

/// Adds what a result with dielectric regions has to its JSON object: `dielectrics` (the
/// regions as the report lists them), and with the capacitance
/// `capacitance_vacuum_fF_per_um`, `modes` (one entry per mode also for one conductor,
/// with `effective_permittivity`) and `kinetic_fraction` (per conductor 1..n).
void AddDielectricData(const SolveResult& result, nlohmann::ordered_json& json);

}  // namespace quorl
