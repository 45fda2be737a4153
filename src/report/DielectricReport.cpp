/*
 * Renders the report texts of a result with dielectric regions: the list of regions, and the
 * section with capacitances, line parameters and kinetic fractions. The second text is built from
 * top to bottom and returns early when there are no conductors or no line parameters, so what is
 * appended later may rely on both.
 */
#include "report/DielectricReport.h"

#include "core/Format.h"
#include "report/LineReport.h"

namespace quorl {

std::string DielectricListingText(const SolveResult& result) {
    std::string text;
    for (std::size_t k = 0; k < result.dielectrics.size(); ++k) {
        text += Format("\nDielectric[%d]:  ", static_cast<int>(k)) + result.dielectrics[k] + "\n";
    }
    return text;
}

std::string DielectricLineReportText(const SolveResult& result) {
    const int count = result.conductorCount;
    std::string text = "\nCapacitance matrix [femtofarads/micrometer]:\n\n";
    AppendMatrix(text, result.capacitance, count);
    // The vacuum matrix is optional; one whose size does not match is skipped with its heading.
    if (result.capacitanceVacuum.rows() == count) {
        text += "\nVacuum capacitance matrix [femtofarads/micrometer]:\n\n";
        AppendMatrix(text, result.capacitanceVacuum, count);
    }
    text += "\n";
    if (count < 1) return text;
    const std::optional<LineParameters>& line = result.lineParameters;
    if (!line) {
        text +=
            "No line parameters: the inductance or the capacitance matrix is not positive "
            "definite;\n";
        return text;
    }
    // The permittivities are printed only when there is one per mode, so indexing them by mode
    // stays in range.
    const bool withEps = result.effectivePermittivity.size() == line->modes.size();
    if (count == 1) {
        // Matrix entries are counted from 1, modes from 0: both indices here mean the first.
        text += Format("Characteristic impedance [ohms]:  %.6g\n", line->impedance[1][1]);
        text += Format("Phase velocity [fraction of c]:  %.6g\n", line->modes[0].velocity);
        text += Format("Delay [picoseconds/millimeter]:  %.6g\n", line->modes[0].delay);
        if (withEps) {
            text +=
                Format("Effective permittivity eps_eff:  %.6g\n", result.effectivePermittivity[0]);
        }
    } else {
        text += "Modes: velocity [fraction of c], delay [picoseconds/millimeter] and eps_eff:\n";
        for (std::size_t m = 0; m < line->modes.size(); ++m) {
            text += Format("  %d  %.6g  %.6g", static_cast<int>(m + 1), line->modes[m].velocity,
                           line->modes[m].delay);
            // Either branch ends the row, so the line break survives when the permittivity column
            // is left out.
            text += withEps ? Format("  %.6g\n", result.effectivePermittivity[m]) : "\n";
        }
        text += "Characteristic impedance matrix [ohms]:\n\n";
        AppendMatrix(text, line->impedance, count);
    }
    if (!result.kineticFraction.empty()) {
        text += "Kinetic inductance fraction:";
        for (const double f : result.kineticFraction) text += Format("  %.6g", f);
        text += "\n";
    }
    return text;
}

}  // namespace quorl
