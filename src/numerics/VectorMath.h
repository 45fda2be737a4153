#pragma once

#include <bit>
#include <cstdint>

// The natural logarithm and the exponential as straight-line arithmetic (bit operations,
// one division, polynomials), so that a loop over arrays that calls them vectorizes.
// Every lane performs the same IEEE operations in the same order, so results do not
// depend on the vector width. Error a few units in the last place.

namespace quorl {

namespace vector_math {

inline constexpr double kLn2High = 6.93147180369123816490e-01;  // 32 bits, k * it is exact
inline constexpr double kLn2Low = 1.90821492927058770002e-10;
inline constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds to an integer
inline constexpr std::uint64_t kRoundingShiftBits = 0x4338000000000000;

}  // namespace vector_math

/// ln(v) for a positive normal finite v (v >= 2.3e-308); other arguments give
/// meaningless values, which the caller must not use.
inline double VectorLog(double v) {
    using namespace vector_math;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    // v = 2^e * m with m in [1, 2); then m in [sqrt(1/2), sqrt(2)) by moving one factor 2.
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    double e = std::bit_cast<double>(kRoundingShiftBits + (bits >> 52) - 1023) - kRoundingShift;
    const bool high = m > 1.4142135623730951;
    m = high ? 0.5 * m : m;
    e = high ? e + 1.0 : e;
    // ln(1 + f) = 2 atanh(s) = f - (f^2/2 - s (f^2/2 + R(s^2))), s = f / (2 + f), |s| < 0.172.
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double r =
        z * (2.0 / 3 +
             z * (2.0 / 5 +
                  z * (2.0 / 7 +
                       z * (2.0 / 9 +
                            z * (2.0 / 11 +
                                 z * (2.0 / 13 +
                                      z * (2.0 / 15 +
                                           z * (2.0 / 17 + z * (2.0 / 19 + z * (2.0 / 21))))))))));
    const double halfSquare = 0.5 * f * f;
    const double log1p = f - (halfSquare - s * (halfSquare + r));
    return e * kLn2High + (log1p + e * kLn2Low);
}

/// e^x for x <= 0; 0 for x < -708 (where e^x < 3.3e-308). NaN and positive arguments
/// give meaningless values.
inline double VectorExp(double x) {
    using namespace vector_math;
    // x = k ln 2 + r, |r| <= ln(2) / 2, k rounded to the nearest integer.
    const double shifted = x * 1.4426950408889634 + kRoundingShift;
    const double k = shifted - kRoundingShift;
    const double r = (x - k * kLn2High) - k * kLn2Low;
    // Taylor polynomial of e^r to degree 13: truncation below 5e-18.
    const double p =
        1.0 +
        r * (1.0 +
             r * (1.0 / 2 +
                  r * (1.0 / 6 +
                       r * (1.0 / 24 +
                            r * (1.0 / 120 +
                                 r * (1.0 / 720 +
                                      r * (1.0 / 5040 +
                                           r * (1.0 / 40320 +
                                                r * (1.0 / 362880 +
                                                     r * (1.0 / 3628800 +
                                                          r * (1.0 / 39916800 +
                                                               r * (1.0 / 479001600 +
                                                                    r * (1.0 /
                                                                         6227020800.0)))))))))))));
    // 2^k from its exponent field (k >= -1022 here).
    const std::uint64_t kBits = std::bit_cast<std::uint64_t>(shifted) - kRoundingShiftBits;
    const double scale = std::bit_cast<double>((kBits + 1023) << 52);
    return x < -708.0 ? 0.0 : p * scale;
}

}  // namespace quorl
