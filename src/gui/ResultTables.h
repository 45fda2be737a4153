#pragma once

#include <string>
#include <vector>

#include "solver/SolveResult.h"

// The results of a computation as tables of text, free of any toolkit: what the window's
// results panel shows and copies. The numbers are the report's own, to its digits.

namespace quorl {

/// One table: a title with its unit, column and row labels, and the cells row by row.
struct ResultTable {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> cells;

    bool operator==(const ResultTable&) const = default;
};

/// The tables of `result`, in the report's order: the inductance matrix (or the aggressor
/// table), its estimated error (a refinement's, or the file's mesh's), and with eps the capacitance
/// matrix, the characteristic impedance and the modes. Each table is there only when the result
/// holds its values; none for a result without results.
std::vector<ResultTable> MakeResultTables(const SolveResult& result);

/// The tables as tab-separated text: per table its title, a line of column labels after
/// an empty cell, then one line per row; a blank line between tables.
std::string TabSeparated(const std::vector<ResultTable>& tables);

}  // namespace quorl
