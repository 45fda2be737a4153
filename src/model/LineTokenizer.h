#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

/// Raised by the token readers when a line cannot be read: a required token is
/// missing or does not convert. The reader turns it into the line error.
class LineError : public std::runtime_error {
public:
    LineError() : std::runtime_error("line error") {}
    /// A rejection whose reason the reader has already reported (`cause`).
    explicit LineError(std::string cause)
        : std::runtime_error("line error"), cause(std::move(cause)) {}
    std::string cause;
};

/// Splits one input line into tokens separated by any run of the delimiters
/// tab, comma, space, equals sign, line feed, semicolon and parentheses.
/// Each tokenizer keeps its own position, so readers do not interfere.
class LineTokenizer {
public:
    static constexpr std::string_view kDelimiters = "\t, =\n;()";

    explicit LineTokenizer(std::string_view line) : line_(line) {}

    /// Takes the next token; false when none is left.
    bool Next();
    /// The token most recently taken.
    const std::string& token() const { return token_; }

    /// Next token as a number ("%lg"); must be finite. Throws LineError otherwise.
    void nextNumber(double& target);
    /// Next token as a 32-bit integer ("%ld"). Throws LineError otherwise.
    void nextInteger(std::int32_t& target);
    /// Like nextInteger, but leaves target unchanged when no token is left.
    void nextOptionalInteger(std::int32_t& target);
    /// Next token's text. Throws LineError when no token is left.
    void nextName(std::string& target);
    /// Next token as a number when one is left (true), like nextNumber; false at the end.
    bool nextNumberIfAny(double& target);

    /// The tokens read as numbers or integers so far whose conversion stopped before
    /// their end ("200nm" reads 200), each with the part that was read.
    struct TrailingToken {
        std::string token;
        std::string read;
    };
    const std::vector<TrailingToken>& trailingTokens() const { return trailing_; }

    /// "%lg" conversion of a token: a finite number at the token's start. *used, when
    /// given, receives the count of characters the number takes.
    static bool ParseNumber(const std::string& text, double& value, std::size_t* used = nullptr);
    /// "%ld" conversion of a token: optional sign and decimal digits at the start,
    /// within the 32-bit range. *used as for ParseNumber.
    static bool ParseInteger(const std::string& text, std::int32_t& value,
                             std::size_t* used = nullptr);

private:
    std::string_view line_;
    std::size_t position_ = 0;
    std::string token_;
    std::vector<TrailingToken> trailing_;
    /// Records the current token when `used` falls short of it.
    void NoteTrailing(std::size_t used);
};

}  // namespace quorl
