/*
 * Adds the dielectric part of a result to its JSON object in stages: the region list goes in
 * unconditionally, the other entries only after a successful solve whose line outcome is Computed,
 * and each of those only when its data is there.
 */
#include "report/DielectricData.h"

#include "report/JsonMatrix.h"

namespace quorl {

void AddDielectricData(const SolveResult& result, nlohmann::ordered_json& json) {
    using nlohmann::ordered_json;
    json["dielectrics"] = result.dielectrics;
    if (!result.ok() || result.lineOutcome != LineOutcome::Computed) return;
    const int n = result.conductorCount;
    // A vacuum matrix whose size differs from the conductor count is treated as absent, and its
    // key is left out.
    if (result.capacitanceVacuum.rows() == n) {
        json["capacitance_vacuum_fF_per_um"] = JsonMatrix(result.capacitanceVacuum, n);
    }
    if (result.lineParameters &&
        result.effectivePermittivity.size() == result.lineParameters->modes.size()) {
        ordered_json modes = ordered_json::array();
        for (std::size_t m = 0; m < result.lineParameters->modes.size(); ++m) {
            const LineMode& mode = result.lineParameters->modes[m];
            modes.push_back({{"velocity_c", mode.velocity},
                             {"delay_ps_per_mm", mode.delay},
                             {"effective_permittivity", result.effectivePermittivity[m]}});
        }
        json["modes"] = modes;
    }
    if (!result.kineticFraction.empty()) json["kinetic_fraction"] = result.kineticFraction;
}

}  // namespace quorl
