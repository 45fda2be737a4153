/*
 * Compares VectorLog and VectorExp with the standard library, allowing two units in the last
 * place. Each test mixes random arguments from fixed seeds with chosen edge values, then pins
 * results that must be exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "numerics/VectorMath.h"

namespace quorl {
namespace {

/// |a - b| in units in the last place of b.
double Ulps(double a, double b) {
    // Also covers two equal zeros or infinities; for an infinite b the spacing below would be NaN.
    if (a == b) return 0.0;
    const double ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

TEST(VectorMathTest, LogarithmWithinTwoUlpsOverTheNormalRange) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-708.0, 708.0), near(0.5, 2.0);
    for (int i = 0; i < 200000; ++i) {
        // Exponents within 708 keep v a normal number, from about 3e-308 to 3e307. Odd rounds stay
        // near 1, where the logarithm nears 0 and its relative error is hardest to hold.
        const double v = i % 2 == 0 ? std::exp(exponent(random)) : near(random);
        ASSERT_LE(Ulps(VectorLog(v), std::log(v)), 2.0) << "v = " << v;
    }
    const double edges[] = {std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            1.0,
                            2.0,
                            0.5,
                            1.4142135623730951,
                            std::nextafter(1.4142135623730951, 2.0),
                            std::nextafter(1.0, 0.0),
                            std::nextafter(1.0, 2.0)};
    for (const double v : edges) {
        EXPECT_LE(Ulps(VectorLog(v), std::log(v)), 2.0) << "v = " << v;
    }
    EXPECT_EQ(VectorLog(1.0), 0.0);
}

TEST(VectorMathTest, ExponentialWithinTwoUlpsAndZeroBelowTheNormalRange) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> wide(-708.0, 0.0), small(-3.0, 0.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 == 0 ? wide(random) : small(random);
        ASSERT_LE(Ulps(VectorExp(x), std::exp(x)), 2.0) << "x = " << x;
    }
    for (const double x : {0.0, -0.34657359027997264, -0.3465735902799727, -708.0, -1e-300}) {
        EXPECT_LE(Ulps(VectorExp(x), std::exp(x)), 2.0) << "x = " << x;
    }
    EXPECT_EQ(VectorExp(0.0), 1.0);
    // Compared with 0, not std::exp, which still gives about 3e-308 at -708.1.
    for (const double x : {-708.1, -745.2, -1e6, -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(VectorExp(x), 0.0) << "x = " << x;
    }
}

}  // namespace
}  // namespace quorl
