#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "numerics/BesselFunctions.h"

namespace quorl {
namespace {

// Each polynomial approximation against the exact function (the standard library's),
// in the quantity its error bound is stated for, over its whole branch. A mistyped
// coefficient shows up as an error far above the bound.
struct BesselBranch {
    std::string formula;
    double from, to;  // the branch's range of x, both ends included
    std::function<double(double)> approximation;
    std::function<double(double)> exact;
    std::function<double(double)> scale;  // the approximated quantity = value * scale(x)
    double bound;
    /// The error the formula inherits from an approximated I function it uses, in the
    /// same scale (the printed bounds assume the exact one).
    std::function<double(double)> inherited = [](double) { return 0.0; };
};

TEST(BesselFunctionsTest, EveryBranchWithinItsPrintedErrorBound) {
    using std::cyl_bessel_i, std::cyl_bessel_k;
    // The I functions switch to the large-argument formula at 3.75, the K functions
    // just above 2.
    const double belowI = std::nextafter(3.75, 0.0), aboveK = std::nextafter(2.0, 3.0);
    auto one = [](double) { return 1.0; };
    const BesselBranch branches[] = {
        {"9.8.1", 0.0, belowI, BesselI0, [](double x) { return cyl_bessel_i(0.0, x); }, one,
         1.6e-7},
        {"9.8.2", 3.75, 60.0, BesselI0, [](double x) { return cyl_bessel_i(0.0, x); },
         [](double x) { return std::sqrt(x) * std::exp(-x); }, 1.9e-7},
        {"9.8.3", 1e-3, belowI, BesselI1, [](double x) { return cyl_bessel_i(1.0, x); },
         [](double x) { return 1.0 / x; }, 8e-9},
        {"9.8.4", 3.75, 60.0, BesselI1, [](double x) { return cyl_bessel_i(1.0, x); },
         [](double x) { return std::sqrt(x) * std::exp(-x); }, 2.2e-7},
        {"9.8.5", 1e-3, 2.0, BesselK0, [](double x) { return cyl_bessel_k(0.0, x); }, one, 1e-8,
         [](double x) {
             return std::fabs(std::log(x / 2.0) * (BesselI0(x) - cyl_bessel_i(0.0, x)));
         }},
        {"9.8.6", aboveK, 60.0, BesselK0, [](double x) { return cyl_bessel_k(0.0, x); },
         [](double x) { return std::sqrt(x) * std::exp(x); }, 1.9e-7},
        {"9.8.7", 1e-3, 2.0, BesselK1, [](double x) { return cyl_bessel_k(1.0, x); },
         [](double x) { return x; }, 8e-9,
         [](double x) {
             return std::fabs(x * std::log(x / 2.0) * (BesselI1(x) - cyl_bessel_i(1.0, x)));
         }},
        {"9.8.8", aboveK, 60.0, BesselK1, [](double x) { return cyl_bessel_k(1.0, x); },
         [](double x) { return std::sqrt(x) * std::exp(x); }, 2.2e-7},
    };
    for (const BesselBranch& branch : branches) {
        const int steps = 400;
        for (int s = 0; s <= steps; ++s) {
            const double x =
                s == steps ? branch.to : branch.from + (branch.to - branch.from) * s / steps;
            const double error = (branch.approximation(x) - branch.exact(x)) * branch.scale(x);
            // 1e-13 leaves room for the rounding of the exact scaled value near 1.
            ASSERT_LE(std::fabs(error), branch.bound + branch.inherited(x) + 1e-13)
                << "formula " << branch.formula << " at x = " << x;
        }
    }
}

TEST(BesselFunctionsTest, ParityOfTheIFunctions) {
    for (const double x : {0.3, 2.0, 3.75, 7.5}) {
        EXPECT_EQ(BesselI0(-x), BesselI0(x));
        EXPECT_EQ(BesselI1(-x), -BesselI1(x));
    }
    EXPECT_EQ(BesselI0(0.0), 1.0);
    EXPECT_EQ(BesselI1(0.0), 0.0);
}

TEST(BesselFunctionsTest, BranchPointsBelongToTheirStatedSide) {
    // Just past each branch point the other formula applies; the two approximations
    // differ there by more than rounding, so the value at the point tells the branch.
    const double below = std::nextafter(2.0, 0.0), above = std::nextafter(2.0, 3.0);
    EXPECT_NEAR(BesselK0(2.0), BesselK0(below), 1e-14);
    EXPECT_NE(BesselK0(2.0), BesselK0(above));
    EXPECT_NEAR(BesselK1(2.0), BesselK1(below), 1e-14);
    EXPECT_NE(BesselK1(2.0), BesselK1(above));
    const double i_below = std::nextafter(3.75, 0.0), i_above = std::nextafter(3.75, 4.0);
    EXPECT_NEAR(BesselI0(3.75), BesselI0(i_above), 1e-13);
    EXPECT_NE(BesselI0(3.75), BesselI0(i_below));
    EXPECT_NEAR(BesselI1(3.75), BesselI1(i_above), 1e-13);
    EXPECT_NE(BesselI1(3.75), BesselI1(i_below));
}

TEST(BesselFunctionsTest, K0AndK1TogetherAreTheSingleFunctions) {
    const double points[] = {
        1e-6, 0.01, 0.5,   1.0,  std::nextafter(2.0, 0.0), 2.0, std::nextafter(2.0, 3.0),
        3.0,  10.0, 100.0, 700.0};
    for (const double x : points) {
        double k0 = 0.0, k1 = 0.0;
        BesselK0K1(x, 1.0 / x, std::log(x / 2.0), k0, k1);
        EXPECT_NEAR(k0, BesselK0(x), 1e-14 * BesselK0(x)) << "x = " << x;
        EXPECT_NEAR(k1, BesselK1(x), 1e-14 * BesselK1(x)) << "x = " << x;
    }
    // Where e^-x is below the smallest normal double both are taken as 0.
    double k0 = 1.0, k1 = 1.0;
    BesselK0K1(710.0, 1.0 / 710.0, std::log(355.0), k0, k1);
    EXPECT_EQ(k0, 0.0);
    EXPECT_EQ(k1, 0.0);
    EXPECT_LT(BesselK0(710.0), 1e-300);
}

}  // namespace
}  // namespace quorl
