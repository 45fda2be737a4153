#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

// The batch report of every shipped example against its reviewed reference in
// tests/golden: text exactly, numbers to a relative 1e-6. After a reviewed change of
// the reports, tests/golden/update-references.sh rewrites the references.

namespace quorl {
namespace {

constexpr double kRelativeTolerance = 1e-6;

/// A report cut into numbers and the text between them.
struct Piece {
    bool isNumber = false;
    std::string text;
    double value = 0.0;
    std::size_t offset = 0;  // of its first character in the report
};

/// Length of the number that starts at `i`: an optional sign, digits with an optional
/// decimal point (at least one digit), an optional exponent; 0 when none starts there.
std::size_t NumberLength(const std::string& s, std::size_t i) {
    auto digit = [&](std::size_t k) {
        return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]));
    };
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t digits = 0;
    for (; digit(j); ++j) ++digits;
    if (j < s.size() && s[j] == '.') {
        for (++j; digit(j); ++j) ++digits;
    }
    if (digits == 0) return 0;
    std::size_t k = j;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        const std::size_t exponentStart = k;
        while (digit(k)) ++k;
        if (k > exponentStart) j = k;
    }
    return j - i;
}

std::vector<Piece> Split(const std::string& report) {
    std::vector<Piece> pieces;
    std::size_t position = 0;
    for (std::size_t at = 0; at < report.size(); ++at) {
        const std::size_t length = NumberLength(report, at);
        if (length == 0) continue;
        const std::string number = report.substr(at, length);
        pieces.push_back({false, report.substr(position, at - position), 0.0, position});
        pieces.push_back({true, number, std::stod(number), at});
        position = at + length;
        at = position - 1;
    }
    pieces.push_back({false, report.substr(position), 0.0, position});
    return pieces;
}

/// The line of `report` that holds character `offset`, for messages.
std::string LineAt(const std::string& report, std::size_t offset) {
    const std::size_t begin = offset == 0 ? std::string::npos : report.rfind('\n', offset - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    const std::size_t end = report.find('\n', offset);
    return report.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

/// Empty when the reports agree (text exactly, numbers to the tolerance); otherwise
/// where they first differ.
std::string Compare(const std::string& actual, const std::string& expected) {
    const std::vector<Piece> a = Split(actual), e = Split(expected);
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i) {
        bool same = a[i].isNumber == e[i].isNumber;
        if (same && a[i].isNumber) {
            const double x = a[i].value, y = e[i].value;
            same = std::fabs(x - y) <= kRelativeTolerance * std::max(std::fabs(x), std::fabs(y));
        } else if (same) {
            same = a[i].text == e[i].text;
        }
        if (!same) {
            return "reports differ at \"" + a[i].text + "\" (expected \"" + e[i].text +
                   "\")\n  actual line:   " + LineAt(actual, a[i].offset) +
                   "\n  expected line: " + LineAt(expected, e[i].offset);
        }
    }
    if (a.size() != e.size()) return "the reports have different lengths";
    return "";
}

class GoldenReportTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenReportTest, BatchReportMatchesTheReference) {
    const std::string input = GetParam();
    const std::string name = input.substr(0, input.find('.'));
    const std::filesystem::path source = std::filesystem::path(QUORL_SOURCE_DIR);
    const std::string reference = test::ReadFile(source / "tests/golden" / (name + ".log"));
    ASSERT_FALSE(reference.empty()) << "no reference for " << name;

    test::TempDir dir;
    std::filesystem::copy_file(source / "examples" / input, dir.path() / input);
    const test::ProgramOutcome run = test::RunQuorl({input}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string log = test::ReadFile(dir.path() / (input + ".log"));
    // Standard error holds the report's warnings (a mesh too coarse for three digits).
    std::string warnings;
    for (std::size_t at = log.find("\nWarning:"); at != std::string::npos;
         at = log.find("\nWarning:", at + 1)) {
        warnings += log.substr(at + 1, log.find('\n', at + 1) - at);
    }
    EXPECT_EQ(run.err, warnings);
    EXPECT_EQ(run.out, log);
    const std::string difference = Compare(log, reference);
    EXPECT_EQ(difference, "") << name;
}

TEST(GoldenComparisonTest, NumbersWithinToleranceTextExactly) {
    EXPECT_EQ(Compare("L = 0.244505  \n", "L = 0.2445050001  \n"), "");
    EXPECT_NE(Compare("L = 0.244506  \n", "L = 0.244505  \n"), "");
    EXPECT_NE(Compare("L = 0.244505 \n", "L = 0.244505  \n"), "");
    EXPECT_NE(Compare("E[1].ni=3\n", "E[1].ni=3\n\n"), "");
    EXPECT_NE(Compare("1 2", "1 2 3"), "");
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenReportTest, ::testing::ValuesIn(test::kShippedExamples),
                         test::ExampleTestName);

}  // namespace
}  // namespace quorl
