#include <gtest/gtest.h>

#include <cmath>

#include "LogSingularQuadrature.h"
#include "numerics/LogIntegrals.h"

namespace quorl {
namespace {

/// The integral of f over [b, a] (b < a) with a logarithmic point e.
template <typename F>
double Reference(F f, double b, double a, double e, int steps = 100000) {
    return test::LogSingularIntegral(f, b, a, e, steps);
}

TEST(LogIntegralsTest, IntegralsEndingAtTheSingularPointAreExact) {
    // The integral of ln t over [0, 1] is -1; of t ln t, -1/4; of (1 - t) ln t, -3/4.
    EXPECT_NEAR(LogIntegral(1.0, 0.0, 0.0), -1.0, 1e-15);
    EXPECT_NEAR(LogLinearIntegral(1.0, 0.0, 1.0, 0.0, 0.0), -0.25, 1e-15);
    EXPECT_NEAR(LogLinearIntegral(1.0, 0.0, 0.0, 1.0, 0.0), -0.75, 1e-15);
    // The singular point at the upper end, and the interval run backwards.
    EXPECT_NEAR(LogIntegral(0.0, -1.0, 0.0), -1.0, 1e-15);
    EXPECT_NEAR(LogIntegral(0.0, 1.0, 0.0), 1.0, 1e-15);
    EXPECT_EQ(LogAntiderivative(1e-10), 0.0);
    EXPECT_EQ(LogLinearAntiderivative(-1e-11, 3.0), 0.0);
}

TEST(LogIntegralsTest, GeneralIntervalsMatchQuadrature) {
    struct Case {
        double a, b, c, d, e;
    };
    const Case cases[] = {
        {0.7, 0.2, 0.2, 0.7, -0.4},    // singular point outside the interval
        {0.9, -0.3, 0.9, -0.3, 0.25},  // singular point inside
        {-1.0, -1.6, -1.0, -1.6, 0.0},
    };
    for (const Case& k : cases) {
        const double plain =
            Reference([&](double t) { return std::log(std::fabs(t - k.e)); }, k.b, k.a, k.e);
        const double linear = Reference(
            [&](double t) { return (t - k.d) / (k.c - k.d) * std::log(std::fabs(t - k.e)); }, k.b,
            k.a, k.e);
        EXPECT_NEAR(LogIntegral(k.a, k.b, k.e), plain, 1e-9);
        EXPECT_NEAR(LogLinearIntegral(k.a, k.b, k.c, k.d, k.e), linear, 1e-9);
    }
}

}  // namespace
}  // namespace quorl
