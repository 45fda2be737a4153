/*
 * Walks one line from left to right, turning each token into a number, an integer or a name. The
 * readers all advance through Next, which moves position_ and refills token_, so the order of
 * calls decides which argument each target receives. Conversion accepts a valid prefix, and
 * NoteTrailing keeps a record of what was left over instead of failing the line.
 */
#include "model/LineTokenizer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorl {

// At the end of the line token_ keeps the previous token, so callers must test the result before
// using it.
bool LineTokenizer::Next() {
    const std::size_t begin = line_.find_first_not_of(kDelimiters, position_);
    if (begin == std::string_view::npos) {
        position_ = line_.size();
        return false;
    }
    std::size_t end = line_.find_first_of(kDelimiters, begin);
    if (end == std::string_view::npos) end = line_.size();
    token_.assign(line_.substr(begin, end - begin));
    position_ = end;
    return true;
}

bool LineTokenizer::ParseNumber(const std::string& text, double& value, std::size_t* used) {
    double parsed = 0.0;
    int consumed = 0;
    // %n does not add to sscanf's count, so 1 means a number was converted; the finite test then
    // refuses "inf" and "nan".
    if (std::sscanf(text.c_str(), "%lg%n", &parsed, &consumed) != 1 || !std::isfinite(parsed))
        return false;
    value = parsed;
    if (used != nullptr) *used = static_cast<std::size_t>(consumed);
    return true;
}

bool LineTokenizer::ParseInteger(const std::string& text, std::int32_t& value, std::size_t* used) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    std::int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Allows 2147483648 so that -2147483648 can be read, and stops long digit runs before the
        // 64-bit product overflows.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    // Without a minus sign, 2147483648 gets this far and is refused here.
    if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(signedValue);
    if (used != nullptr) *used = i;
    return true;
}

void LineTokenizer::NoteTrailing(std::size_t used) {
    if (used < token_.size()) trailing_.push_back({token_, token_.substr(0, used)});
}

void LineTokenizer::nextNumber(double& target) {
    if (!nextNumberIfAny(target)) throw LineError();
}

bool LineTokenizer::nextNumberIfAny(double& target) {
    if (!Next()) return false;
    std::size_t used = 0;
    if (!ParseNumber(token_, target, &used)) throw LineError();
    NoteTrailing(used);
    return true;
}

void LineTokenizer::nextInteger(std::int32_t& target) {
    std::size_t used = 0;
    // "3.7" gives 3 and is noted as trailing.
    if (!Next() || !ParseInteger(token_, target, &used)) throw LineError();
    NoteTrailing(used);
}

void LineTokenizer::nextOptionalInteger(std::int32_t& target) {
    // Only a missing token is tolerated; a malformed one still throws.
    if (!Next()) return;
    std::size_t used = 0;
    if (!ParseInteger(token_, target, &used)) throw LineError();
    NoteTrailing(used);
}

void LineTokenizer::nextName(std::string& target) {
    if (!Next()) throw LineError();
    target = token_;
}

}  // namespace quorl
