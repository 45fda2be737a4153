/*
 * Renders the capacitance matrix and the line parameters as report text, and supplies the messages
 * that stand in for them when there is no capacitance. LineReportText relies on AppendMatrix for
 * both of its matrices and stops early when there are no conductors or no line parameters.
 */
#include "report/LineReport.h"

#include "core/Format.h"

namespace quorl {

void AppendMatrix(std::string& text, const DenseMatrix& m, int count, int digits) {
    for (int i = 1; i <= count; ++i) {
        // The precision is passed as an argument: with 6 digits 3.14159265 prints as 3.14159. Each
        // entry, the last in a row included, is followed by two blanks.
        for (int j = 1; j <= count; ++j) text += Format("%.*g  ", digits, m[i][j]);
        text += "\n";
    }
}

std::string LineReportText(const DenseMatrix& capacitance, int conductorCount,
                           const std::optional<LineParameters>& line) {
    std::string text = "\nCapacitance matrix [femtofarads/micrometer]:\n\n";
    AppendMatrix(text, capacitance, conductorCount);
    text += "\n";
    if (conductorCount < 1) return text;
    if (!line) {
        text +=
            "No line parameters: the inductance or the capacitance matrix is not positive "
            "definite;\n";
        return text;
    }
    if (conductorCount == 1) {
        // With a single conductor the matrix shrinks to its entry [1][1], counted from 1, and the
        // first mode, counted from 0, is the only one printed.
        text += Format("Characteristic impedance [ohms]:  %.6g\n", line->impedance[1][1]);
        text += Format("Phase velocity [fraction of c]:  %.6g\n", line->modes[0].velocity);
        text += Format("Delay [picoseconds/millimeter]:  %.6g\n", line->modes[0].delay);
        return text;
    }
    text += "Modes: velocity [fraction of c] and delay [picoseconds/millimeter]:\n";
    for (std::size_t m = 0; m < line->modes.size(); ++m) {
        text += Format("  %d  %.6g  %.6g\n", static_cast<int>(m + 1), line->modes[m].velocity,
                       line->modes[m].delay);
    }
    text += "Characteristic impedance matrix [ohms]:\n\n";
    AppendMatrix(text, line->impedance, conductorCount);
    return text;
}

std::string CapacitanceFailedText() {
    return "\nNo capacitance: the electrostatic system is singular;\n";
}

std::string CapacitanceMemoryText() {
    return "\nNo capacitance: its system does not fit in memory;\n";
}

std::string CapacitanceInAggressorModeText() {
    return "\nNo capacitance in aggressor mode: the line parameters need the whole inductance "
           "matrix;\n";
}

}  // namespace quorl
