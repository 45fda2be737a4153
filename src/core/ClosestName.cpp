#include "core/ClosestName.h"

#include <algorithm>
#include <cstddef>

namespace quorl {

namespace {

/// The edit distance of a and b counting an insertion, a deletion, a substitution and a
/// swap of two neighbouring letters as one edit each.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    const std::size_t rows = a.size() + 1, columns = b.size() + 1;
    std::vector<std::size_t> d(rows * columns);
    auto at = [&d, columns](std::size_t i, std::size_t j) -> std::size_t& {
        return d[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
    for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(rows - 1, columns - 1);
}

bool IsAnagram(std::string a, std::string b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

std::string ClosestName(const std::string& word, const std::vector<std::string>& names) {
    std::string closest;
    std::size_t best = 0;
    for (const std::string& name : names) {
        if (name == word) return {};
        const std::size_t allowed = name.size() >= 4 ? 2 : 1;
        const std::size_t distance = EditDistance(word, name);
        // A distance as large as the word itself would suggest anything.
        if (distance > allowed || distance >= word.size()) continue;
        // Of equally close names, one with the same letters (two swapped) wins.
        if (closest.empty() || distance < best ||
            (distance == best && IsAnagram(word, name) && !IsAnagram(word, closest))) {
            closest = name;
            best = distance;
        }
    }
    return closest;
}

}  // namespace quorl
