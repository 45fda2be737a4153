#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "bem/AdaptiveMesh.h"
#include "bem/MeshGrading.h"
#include "support/TestProblems.h"

// The adapted meshes of the refinement loop: the knot map, the nesting of the refined
// meshes, the starting mesh from the geometry and the refinement of marked intervals.

namespace quorl {
namespace {

TEST(AdaptiveMeshTest, KnotMapIsMonotoneThroughItsKnotsAndTheIdentityOnEvenOnes) {
    const KnotMap even({0.0, 0.25, 0.5, 0.75, 1.0});
    for (double u = 0.0; u <= 1.0; u += 0.01) EXPECT_NEAR(even(u), u, 1e-15);

    // Uneven knots, a sudden change of spacing: through the knots, increasing, with a
    // continuous slope across each knot.
    const std::vector<double> knots = {0.0, 0.01, 0.02, 0.5, 0.9, 1.0};
    const KnotMap w(knots);
    const int m = w.intervals();
    for (int j = 0; j <= m; ++j) EXPECT_NEAR(w(static_cast<double>(j) / m), knots[j], 1e-14);
    double last = -1.0;
    for (int k = 0; k <= 1000; ++k) {
        const double value = w(k / 1000.0);
        EXPECT_GT(value, last);
        last = value;
    }
    const double h = 1e-7;
    for (int j = 1; j < m; ++j) {
        const double u = static_cast<double>(j) / m;
        const double left = (w(u) - w(u - h)) / h, right = (w(u + h) - w(u)) / h;
        EXPECT_NEAR(left, right, 1e-4 * std::max(1.0, std::fabs(left))) << "knot " << j;
    }
}

TEST(AdaptiveMeshTest, RefinedMeshesNestInTheCoarserOnes) {
    // Every refinement of one set of knots keeps the coarser breakpoints: the indicators
    // pair each interval with its halves, and the sequence's meshes are one map's images.
    DiscretisationOptions options;
    const std::vector<double> knots = {0.0, 0.05, 0.1, 0.3, 0.6, 1.0};
    for (const bool graded : {false, true}) {
        const std::vector<double> coarse = AdaptedBreakpoints(knots, 1, graded, graded, options);
        ASSERT_EQ(coarse.size(), knots.size());
        for (const int r : {2, 4}) {
            const std::vector<double> fine = AdaptedBreakpoints(knots, r, graded, graded, options);
            ASSERT_EQ(fine.size(), (knots.size() - 1) * r + 1);
            for (std::size_t j = 0; j < coarse.size(); ++j)
                EXPECT_NEAR(fine[j * r], coarse[j], 1e-14);
            for (std::size_t k = 1; k < fine.size(); ++k) EXPECT_GT(fine[k], fine[k - 1]);
        }
    }
}

/// A strip 1 um wide, 0.2 above a 40 um wide ground plane.
Problem StripOverWidePlane() {
    std::vector<BoundaryElement> elements;
    test::AppendBox(elements, -20, 20, -0.3, 0, 0, 10, 3);
    test::AppendBox(elements, -0.5, 0.5, 0.2, 0.4, 1, 10, 3);
    return test::MakeProblem(std::move(elements), {0.09, 0.09});
}

TEST(AdaptiveMeshTest, StartMeshIsFineWhereConductorsFaceEachOtherAndCoarseFarAway) {
    const Problem problem = StripOverWidePlane();
    DiscretisationOptions options;
    options.gradingExponent = 1.0;  // no grading: the knots are the breakpoints
    const StartMeshPlan plan;
    const ElementKnots knots = StartKnots(problem, options, plan);
    ASSERT_EQ(knots.size(), problem.elements.size());
    // The ground plane's top face (element 2, from x = 20 to x = -20).
    const std::vector<double>& top = knots[2];
    double underStrip = 1e9, farAway = 0.0;
    for (std::size_t j = 0; j + 1 < top.size(); ++j) {
        const double x = 20.0 - 40.0 * 0.5 * (top[j] + top[j + 1]);
        const double length = 40.0 * (top[j + 1] - top[j]);
        if (std::fabs(x) < 0.5) underStrip = std::min(underStrip, length);
        if (std::fabs(x) > 10.0) farAway = std::max(farAway, length);
        EXPECT_LE(length, plan.maxShareOfElement * 40.0 * 1.05);
    }
    // Under the strip the gap is 0.2 um: intervals of about 0.3 times it.
    EXPECT_LE(underStrip, 0.1);
    EXPECT_GT(farAway, 20 * underStrip);
    for (const std::vector<double>& k : knots)
        EXPECT_GE(static_cast<int>(k.size()) - 1, plan.minOpenIntervals);
}

TEST(AdaptiveMeshTest, RefinementSplitsTheLargestIndicatorsAndKeepsNeighboursWithinTwo) {
    std::vector<BoundaryElement> elements = {test::SegmentElement(1, 4, 0, 0, 1, 0),
                                             test::CircleElement(2, 8, 0, 3, 1, true)};
    const Problem problem = test::MakeProblem(std::move(elements), {0.1, 0.1, 0.1});
    const ElementKnots knots = {{0.0, 0.25, 0.5, 0.75, 1.0},
                                {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0}};
    // All of the indicator on the segment's first interval.
    std::vector<std::vector<double>> indicators = {{1.0, 0.0, 0.0, 0.0},
                                                   std::vector<double>(8, 0.0)};
    ElementKnots refined = RefineKnots(problem, knots, indicators, 0.5);
    EXPECT_EQ(refined[0], (std::vector<double>{0.0, 0.125, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(refined[1], knots[1]);

    // Split three times at the start: the neighbours follow, no jump above a factor 2.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> first(refined[0].size() - 1, 0.0);
        first[0] = 1.0;
        refined = RefineKnots(problem, refined, {first, std::vector<double>(8, 0.0)}, 0.5);
    }
    const std::vector<double>& k = refined[0];
    for (std::size_t j = 1; j + 1 < k.size(); ++j) {
        const double before = k[j] - k[j - 1], after = k[j + 1] - k[j];
        EXPECT_LE(std::max(before, after) / std::min(before, after), 2.0 + 1e-9) << j;
    }
    EXPECT_NEAR(k[1], 1.0 / 64.0, 1e-15);

    // A marked circle interval: the circle halves all of its intervals, staying uniform.
    std::vector<double> circle(8, 0.0);
    circle[3] = 1.0;
    const ElementKnots circleRefined = RefineKnots(problem, knots, {{0, 0, 0, 0}, circle}, 0.5);
    ASSERT_EQ(circleRefined[1].size(), 17u);
    for (std::size_t j = 0; j < 17; ++j) EXPECT_NEAR(circleRefined[1][j], j / 16.0, 1e-15);
}

}  // namespace
}  // namespace quorl
