/*
 * Checks how an input line is cut into tokens and how a token becomes a number or an integer. The
 * static parsers are tried on single strings and report failure by returning false; the readers of
 * a line are tried in sequence on one tokenizer and report it by throwing LineError. Reading moves
 * on through the line, so the order of calls in the last test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/LineTokenizer.h"

namespace quorl {
namespace {

// Collects tokens until Next returns false at the end of the line; a line of delimiters alone
// gives an empty list.
std::vector<std::string> Tokens(const std::string& line) {
    LineTokenizer tokens(line);
    std::vector<std::string> all;
    while (tokens.Next()) all.push_back(tokens.token());
    return all;
}

TEST(LineTokenizerTest, DelimitersAndTheirRuns) {
    using List = std::vector<std::string>;
    const struct {
        std::string line;
        List tokens;
    } cases[] = {
        {"pt a 1.5 -2", {"pt", "a", "1.5", "-2"}},
        {"pt a = (1.5, -2);", {"pt", "a", "1.5", "-2"}},
        {"\tbox,1=2;3(4)5\n6", {"box", "1", "2", "3", "4", "5", "6"}},
        {"  ,;=()\t\n", {}},
        {"", {}},
        {"a;;;;b", {"a", "b"}},
        {"x\r", {"x\r"}},      // a carriage return is not a delimiter
        {"a:b|c", {"a:b|c"}},  // nor are other punctuation marks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Tokens(c.line), c.tokens);
    }
}

// Trailing characters are ignored but a number must come first, so 2.5um is 2.5 and e5 fails.
// Overflow and non-finite words are refused, while a denormal such as 4.9e-324 is kept.
TEST(LineTokenizerTest, NumbersReadLikePercentLg) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5},     {"2.5um", true, 2.5},    {"-0", true, -0.0},
        {".5", true, 0.5},      {"+3", true, 3.0},       {"1e-300", true, 1e-300},
        {"0x1p-2", true, 0.25}, {"1e308", true, 1e308},  {"4.9e-324", true, 4.9e-324},
        {"1e309", false, 0},    {"-1e309", false, 0},    {"nan", false, 0},
        {"inf", false, 0},      {"-Infinity", false, 0}, {"abc", false, 0},
        {"-", false, 0},        {"e5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 42.0;
        EXPECT_EQ(LineTokenizer::ParseNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            // Needed because -0.0 == 0.0 holds, so the comparison above cannot see a lost sign.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        } else {
            EXPECT_EQ(value, 42.0) << "a refused token leaves the target alone";
        }
    }
}

// Reading stops at the first character that is no digit: 3.7 gives 3 and 1e3 gives 1, not 1000.
// One step past either 32-bit limit is refused rather than wrapped.
TEST(LineTokenizerTest, IntegersReadLikePercentLdWithin32Bits) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"3", true, 3},
        {"3.7", true, 3},
        {"+5", true, 5},
        {"-0", true, 0},
        {"007", true, 7},
        {"12abc", true, 12},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"x1", false, 0},
        {"1e3", true, 1},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 42;
        EXPECT_EQ(LineTokenizer::ParseInteger(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 42);
    }
}

TEST(LineTokenizerTest, TokenReadersThrowTheLineErrorAndOptionalsMayBeMissing) {
    LineTokenizer tokens("el s 2 x");
    std::string name;
    tokens.nextName(name);
    EXPECT_EQ(name, "el");
    double number = 0.0;
    // The refused token is used up all the same: the next call reads 2, not "s".
    EXPECT_THROW(tokens.nextNumber(number), LineError);  // "s" is no number
    std::int32_t integer = 0;
    tokens.nextInteger(integer);
    EXPECT_EQ(integer, 2);
    EXPECT_THROW(tokens.nextOptionalInteger(integer), LineError);  // "x" is there but bad
    // The failed call has used up "x" as well, so the line is at its end: an optional value is now
    // absent, and the required ones below throw.
    std::int32_t optional = 9;
    tokens.nextOptionalInteger(optional);
    EXPECT_EQ(optional, 9) << "a missing optional integer leaves the target alone";
    EXPECT_THROW(tokens.nextName(name), LineError);
    EXPECT_THROW(tokens.nextInteger(integer), LineError);
    EXPECT_THROW(tokens.nextNumber(number), LineError);
}

}  // namespace
}  // namespace quorl
