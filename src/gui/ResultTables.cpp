/*
 * Turns a solve result into tables of formatted strings, and such tables into tab-separated text.
 * MakeResultTables returns nothing for a result that is not ok; otherwise it runs the makers in
 * the order of kTableMakers, and each hands back a finished table or nullopt when its values are
 * absent. The makers of matrix tables test the size with HasMatrix before MatrixTable reads the
 * elements. No state is kept between calls, so the same result gives the same tables.
 */
#include "gui/ResultTables.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/Format.h"

namespace quorl {

namespace {

using TableMaker = std::optional<ResultTable> (*)(const SolveResult&);

// Labels count from 1, so a count of 3 gives "1", "2", "3"; a count of 0 or less gives an empty
// list.
std::vector<std::string> ConductorLabels(int count) {
    std::vector<std::string> labels;
    for (int c = 1; c <= count; ++c) labels.push_back(std::to_string(c));
    return labels;
}

/// A conductors x conductors table of `matrix` (from 1) in `format`.
ResultTable MatrixTable(std::string title, const DenseMatrix& matrix, int count,
                        const char* format) {
    ResultTable table{std::move(title), ConductorLabels(count), ConductorLabels(count), {}};
    // Matrix indices run from 1 to count inclusive while cells fills from 0, so conductor i lands
    // in cells[i - 1]. Nothing is range-checked here; callers go through HasMatrix first.
    for (int i = 1; i <= count; ++i) {
        // The reference holds only until the next emplace_back, which may move the rows, so each
        // pass takes a new one.
        std::vector<std::string>& row = table.cells.emplace_back();
        for (int j = 1; j <= count; ++j) row.push_back(Format(format, matrix[i][j]));
    }
    return table;
}

// A larger matrix also passes, and then only its first count rows and columns are shown. Requiring
// count > 0 keeps a titled table without cells from appearing.
bool HasMatrix(const DenseMatrix& matrix, int count) {
    return count > 0 && matrix.rows() >= count && matrix.columns() >= count;
}

// Leaves aggressor mode to AggressorTable, so a result never yields both tables.
std::optional<ResultTable> InductanceTable(const SolveResult& result) {
    if (result.aggressorMode || !HasMatrix(result.inductance, result.conductorCount))
        return std::nullopt;
    // The report prints extrapolated values with nine digits.
    return MatrixTable("Inductance matrix [pH/um]", result.inductance, result.conductorCount,
                       result.refinement ? "%.9g" : "%.6g");
}

// A refinement's error matrix comes first. When it is absent or too small for the conductor count,
// the estimate for the file's mesh is tried, under its own title.
std::optional<ResultTable> InductanceErrorTable(const SolveResult& result) {
    if (result.aggressorMode) return std::nullopt;
    if (result.refinement && HasMatrix(result.refinement->estimatedError, result.conductorCount))
        return MatrixTable("Estimated error [pH/um]", result.refinement->estimatedError,
                           result.conductorCount, "%.2g");
    if (result.meshEstimate &&
        HasMatrix(result.meshEstimate->inductanceError, result.conductorCount))
        return MatrixTable("Estimated error of the file's mesh [pH/um]",
                           result.meshEstimate->inductanceError, result.conductorCount, "%.2g");
    return std::nullopt;
}

/// The estimated errors of the aggressor table's inductances and fluxes, when the result
/// has them (a refinement's, or the file's mesh's estimate).
std::pair<const std::vector<double>*, const std::vector<double>*> AggressorErrors(
    const SolveResult& result) {
    // The pointers lead into the result itself, so they are valid only as long as it is. A
    // refinement wins here even if its vectors are empty; there is no second try with the mesh
    // estimate.
    if (result.refinement) {
        return {&result.refinement->aggressorInductanceError,
                &result.refinement->aggressorFluxError};
    }
    if (result.meshEstimate) {
        return {&result.meshEstimate->aggressorInductanceError,
                &result.meshEstimate->aggressorFluxError};
    }
    // The two pointers are null together or set together, so a caller that has tested the first
    // may follow the second.
    return {nullptr, nullptr};
}

// Builds one row per entry of aggressorInductance, whose length alone sets the number of rows; the
// flux and error vectors are fitted to it.
std::optional<ResultTable> AggressorTable(const SolveResult& result) {
    if (!result.aggressorMode || result.aggressorInductance.empty()) return std::nullopt;
    const char* format = result.refinement ? "%.9g" : "%.6g";
    ResultTable table{Format("Aggressor %d: inductance and flux over mu0", result.aggressor),
                      {"L/mu0", "flux/mu0"},
                      {},
                      {}};
    const auto [inductanceErrors, fluxErrors] = AggressorErrors(result);
    // The sizes must match exactly, because the loop below reads an inductance error for every row
    // without a further check. On a mismatch both error columns are left out.
    const bool errors =
        inductanceErrors && inductanceErrors->size() == result.aggressorInductance.size();
    // The headings must go in under the same condition as the cells: with errors each row has four
    // cells, without them two.
    if (errors) table.columns.insert(table.columns.end(), {"error L/mu0", "error flux/mu0"});
    for (std::size_t j = 0; j < result.aggressorInductance.size(); ++j) {
        table.rows.push_back(std::to_string(j + 1));
        std::vector<std::string>& row = table.cells.emplace_back();
        row.push_back(Format(format, result.aggressorInductance[j]));
        // A missing flux becomes an empty cell rather than no cell, so that the error values after
        // it stay under their own headings.
        row.push_back(j < result.aggressorFlux.size() ? Format(format, result.aggressorFlux[j])
                                                      : std::string());
        if (errors) {
            row.push_back(Format("%.2g", (*inductanceErrors)[j]));
            row.push_back(j < fluxErrors->size() ? Format("%.2g", (*fluxErrors)[j])
                                                 : std::string());
        }
    }
    return table;
}

// The matrix counts only when the line outcome is Computed, whatever its size.
std::optional<ResultTable> CapacitanceTable(const SolveResult& result) {
    if (result.lineOutcome != LineOutcome::Computed ||
        !HasMatrix(result.capacitance, result.conductorCount))
        return std::nullopt;
    return MatrixTable("Capacitance matrix [fF/um]", result.capacitance, result.conductorCount,
                       "%.6g");
}

std::optional<ResultTable> ImpedanceTable(const SolveResult& result) {
    if (!result.lineParameters ||
        !HasMatrix(result.lineParameters->impedance, result.conductorCount))
        return std::nullopt;
    // With a single conductor the matrix is one number, so the title names it as a plain
    // impedance.
    return MatrixTable(result.conductorCount == 1 ? "Characteristic impedance Z0 [ohm]"
                                                  : "Characteristic impedance matrix [ohm]",
                       result.lineParameters->impedance, result.conductorCount, "%.6g");
}

// The rows follow the modes in their stored order, numbered from 1; their count comes from the
// modes and not from conductorCount.
std::optional<ResultTable> ModesTable(const SolveResult& result) {
    if (!result.lineParameters || result.lineParameters->modes.empty()) return std::nullopt;
    ResultTable table{"Modes", {"velocity [c]", "delay [ps/mm]"}, {}, {}};
    const std::vector<LineMode>& modes = result.lineParameters->modes;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        table.rows.push_back(std::to_string(m + 1));
        table.cells.push_back({Format("%.6g", modes[m].velocity), Format("%.6g", modes[m].delay)});
    }
    return table;
}

/// The tables in the order the panel shows them; a new kind of result is one more maker.
constexpr TableMaker kTableMakers[] = {
    InductanceTable,  InductanceErrorTable, AggressorTable,
    CapacitanceTable, ImpedanceTable,       ModesTable,
};

}  // namespace

std::vector<ResultTable> MakeResultTables(const SolveResult& result) {
    std::vector<ResultTable> tables;
    if (!result.ok()) return tables;
    // A maker that returns nullopt leaves no gap: the next table simply takes the next place.
    for (const TableMaker make : kTableMakers)
        if (std::optional<ResultTable> table = make(result)) tables.push_back(std::move(*table));
    return tables;
}

// No tables give an empty string, which ResultsPanel::CopyToClipboard takes as nothing to copy. As
// an example, a Modes table with one mode of velocity 0.5 and delay 6.7 gives three lines: the
// title, the two headings each after a tab, and 1, 0.5 and 6.7 with tabs between them.
std::string TabSeparated(const std::vector<ResultTable>& tables) {
    std::string text;
    for (const ResultTable& table : tables) {
        // Each table's text already ends its last line, so one more newline makes the blank line;
        // the first table gets none.
        if (!text.empty()) text += "\n";
        text += table.title + "\n";
        for (const std::string& column : table.columns) text += "\t" + column;
        text += "\n";
        for (std::size_t i = 0; i < table.cells.size(); ++i) {
            // A row without a label still starts with an empty field, which keeps its cells in
            // their columns.
            text += i < table.rows.size() ? table.rows[i] : std::string();
            for (const std::string& cell : table.cells[i]) text += "\t" + cell;
            text += "\n";
        }
    }
    return text;
}

}  // namespace quorl
