#pragma once

#include <nlohmann/json.hpp>

#include "numerics/DenseMatrix.h"

namespace quorl {

/// Rows and columns 1..count of a matrix as a JSON array of rows, for the result files.
inline nlohmann::ordered_json JsonMatrix(const DenseMatrix& m, int count) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 1; i <= count; ++i) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array();
        for (int j = 1; j <= count; ++j) row.push_back(m[i][j]);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace quorl
