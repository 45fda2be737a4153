#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace quorl::checks {

/// True when a word of the report (separated by white space or '=') is a printed NaN
/// or infinity: "nan", "-nan", "inf", "-inf", "(nan", ...
inline bool ShowsNonFinite(const std::string& text) {
    auto separator = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '='; };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        std::string word = text.substr(i, end - i);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t start = word.find_first_not_of("+-(");
        if (start != std::string::npos &&
            (word.compare(start, 3, "nan") == 0 || word.compare(start, 3, "inf") == 0)) {
            return true;
        }
        i = end;
    }
    return false;
}

}  // namespace quorl::checks
