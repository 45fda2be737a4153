#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bem/MeshGrading.h"
#include "support/TestProblems.h"

namespace quorl {
namespace {

using test::SegmentElement;

TEST(MeshGradingTest, CornersAndFreeEndsAreSingularStraightJointsAreNot) {
    // An L of two segments whose second leg continues straight in a third; one free end
    // at each end of the chain; a segment of another conductor touching the corner.
    std::vector<BoundaryElement> elements = {
        SegmentElement(1, 10, 0, 0, 1, 0), SegmentElement(1, 10, 1, 0, 1, 1),
        SegmentElement(1, 10, 1, 1, 1, 2), SegmentElement(2, 10, 1, 0, 2, 0)};
    BoundaryElement circle;
    circle.kind = Circle;
    circle.conductor = 1;
    circle.radius = 1;
    circle.ComputeLength();
    elements.push_back(circle);
    const std::vector<ElementEnds> ends = FindElementEnds(elements);
    EXPECT_EQ(ends[0].start.joined, -1);
    EXPECT_TRUE(ends[0].start.singular);  // free end
    EXPECT_EQ(ends[0].end.joined, 1);
    EXPECT_TRUE(ends[0].end.joinedAtStart);
    EXPECT_TRUE(ends[0].end.singular);  // right angle
    EXPECT_TRUE(ends[1].start.singular);
    EXPECT_EQ(ends[1].end.joined, 2);
    EXPECT_FALSE(ends[1].end.singular);  // straight on
    EXPECT_FALSE(ends[2].start.singular);
    EXPECT_TRUE(ends[2].end.singular);
    EXPECT_EQ(ends[3].start.joined, -1);  // other conductor: not joined
    EXPECT_EQ(ends[4].start.joined, -1);
    EXPECT_FALSE(ends[4].start.singular);
    EXPECT_FALSE(ends[4].end.singular);
}

TEST(MeshGradingTest, BreakpointsAreMonotoneAndClusteredTowardSingularEnds) {
    DiscretisationOptions options;
    options.gradingExponent = 2.0;
    options.gradedShare = 0.3;
    const int n = 40;
    for (const int ends : {0, 1, 2, 3}) {
        SCOPED_TRACE(ends);
        const bool start = (ends & 1) != 0, end = (ends & 2) != 0;
        const std::vector<double> s = GradedBreakpoints(n, start, end, options);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(n) + 1);
        EXPECT_EQ(s.front(), -1.0);
        EXPECT_EQ(s.back(), 1.0);
        for (int k = 1; k <= n; ++k) EXPECT_GT(s[k], s[k - 1]);
        const double uniform = 2.0 / n;
        const double first = s[1] - s[0], last = s[n] - s[n - 1];
        // Graded: the end interval is about (1/(a n))^(q-1) of the zone's slope times
        // uniform, far below uniform; ungraded: the slope of the linear part (1 without
        // grading; 1 / (1 - a + a/q) beside one graded zone).
        const double slope = (start || end) ? 1.0 / (1.0 - 0.3 + 0.3 / 2.0) : 1.0;
        EXPECT_NEAR(first / uniform, start ? 0.0 : slope, start ? 0.1 : 1e-9);
        EXPECT_NEAR(last / uniform, end ? 0.0 : slope, end ? 0.1 : 1e-9);
        // The intervals grow away from a singular end through the zone.
        if (start) {
            for (int k = 2; k <= 6; ++k) EXPECT_GT(s[k] - s[k - 1], s[k - 1] - s[k - 2]);
        }
        // The map is C1: no jump in the interval lengths at the zone's end.
        for (int k = 2; k <= n; ++k) {
            const double ratio = (s[k] - s[k - 1]) / (s[k - 1] - s[k - 2]);
            EXPECT_LT(ratio, 3.5);
            EXPECT_GT(ratio, 1.0 / 3.5);
        }
    }
    // Refining by 2 puts a new interval end between every two old ones.
    const std::vector<double> coarse = GradedBreakpoints(n, true, true, options);
    const std::vector<double> fine = GradedBreakpoints(2 * n, true, true, options);
    for (int k = 0; k <= n; ++k) EXPECT_NEAR(fine[2 * k], coarse[k], 1e-14);
}

TEST(MeshGradingTest, CountHonoursTheCapAndTheRefinement) {
    const BoundaryElement edge = SegmentElement(1, 0, 0, 0, 20, 0);
    ElementEnds ends;
    ends.start.singular = ends.end.singular = true;
    DiscretisationOptions options;
    options.intervalCapOverLambda = 0.5;
    const double lambda = 0.09;
    const int n = GradedIntervalCount(edge, 400, ends, lambda, options);
    EXPECT_GT(n, 400);  // 20 / 400 = 0.05 is above 0.045, the zone's slope adds more
    const std::vector<double> s = GradedBreakpoints(n, true, true, options);
    for (int k = 1; k <= n; ++k) {
        EXPECT_LE(edge.ArcLength(s[k]) - edge.ArcLength(s[k - 1]), 0.5 * lambda * (1 + 1e-12));
    }
    // A fine enough count is kept; the refinement multiplies it.
    EXPECT_EQ(GradedIntervalCount(edge, 1000, ends, lambda, options), 1000);
    options.refinement = 4;
    EXPECT_EQ(GradedIntervalCount(edge, 1000, ends, lambda, options), 4000);
    options.intervalCapOverLambda = 0.0;  // no cap
    options.refinement = 1;
    EXPECT_EQ(GradedIntervalCount(edge, 10, ends, lambda, options), 10);

    // Coarsened counts round up, keep 3 intervals on a segment and 8 on a circle (or the
    // circle's own count), and are then refined.
    const BoundaryElement circle = test::CircleElement(1, 16, 0, 0, 1, true);
    options.coarsening = 8;
    EXPECT_EQ(GradedIntervalCount(edge, 400, ends, lambda, options), 50);
    EXPECT_EQ(GradedIntervalCount(edge, 60, ends, lambda, options), 8);
    EXPECT_EQ(GradedIntervalCount(edge, 12, ends, lambda, options), 3);
    EXPECT_EQ(GradedIntervalCount(circle, 16, ends, lambda, options), 8);
    EXPECT_EQ(GradedIntervalCount(circle, 6, ends, lambda, options), 6);
    options.refinement = 4;
    EXPECT_EQ(GradedIntervalCount(edge, 60, ends, lambda, options), 32);
    EXPECT_EQ(GradedIntervalCount(circle, 200, ends, lambda, options), 100);
}

TEST(MeshGradingTest, NodesAreIntervalMidpointsOnOpenElementsAndRightEndsOnCircles) {
    DiscretisationOptions options;
    BoundaryElement edge = SegmentElement(1, 12, -1, 0, 1, 0);
    const std::vector<double> s = GradedBreakpoints(12, true, false, options);
    PlaceNodesAt(edge, s);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_DOUBLE_EQ(edge.nodeT[k], 0.5 * (s[k - 1] + s[k]));
        EXPECT_NEAR(edge.nodeX[k], edge.nodeT[k], 1e-15);  // P(t) = (t, 0) on this segment
    }
    EXPECT_NEAR(edge.hMax, edge.nodeT[12] - edge.nodeT[11], 1e-12);

    BoundaryElement circle;
    circle.kind = Circle;
    circle.ni = 8;
    circle.radius = 1;
    PlaceNodesAt(circle, GradedBreakpoints(8, false, false, options));
    EXPECT_EQ(circle.nodeT[8], 1.0);
    EXPECT_NEAR(circle.nodeT[1], -0.75, 1e-15);
}

}  // namespace
}  // namespace quorl
