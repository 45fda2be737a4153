// The geometry both pictures share: the extent of a problem, its fit into a drawing area
// and the grid lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "report/PictureGeometry.h"

namespace quorl {
namespace {

void ExpectBox(const WorldBox& actual, const WorldBox& expected) {
    EXPECT_DOUBLE_EQ(actual.xMin, expected.xMin);
    EXPECT_DOUBLE_EQ(actual.xMax, expected.xMax);
    EXPECT_DOUBLE_EQ(actual.yMin, expected.yMin);
    EXPECT_DOUBLE_EQ(actual.yMax, expected.yMax);
}

TEST(PictureGeometryTest, ExtentIsTheBoundingBoxWithTheGroundPlaneInMirrorMode) {
    struct Case {
        const char* what;
        WorldBox bounds;
        int symm;
        WorldBox expected;
    };
    const Case cases[] = {
        {"plain box", {1, 3, 2, 5}, 0, {1, 3, 2, 5}},
        {"mirror, above the axis", {-1, 1, 1, 2}, 1, {-1, 1, 0, 2}},
        {"mirror, below the axis", {0, 4, -3, -1}, 1, {0, 4, -3, 0}},
        {"mirror, across the axis", {0, 4, -1, 2}, 1, {0, 4, -1, 2}},
        {"no mirror, above the axis", {-1, 1, 1, 2}, 0, {-1, 1, 1, 2}},
        {"horizontal segment", {-2, 3, 0.5, 0.5}, 0, {-2, 3, 0, 1}},
        {"mirror, segment above the axis", {-2, 3, 2, 2}, 1, {-2, 3, 0, 2}},
        {"mirror, segment on the axis", {-2, 3, 0, 0}, 1, {-2, 3, -0.5, 0.5}},
        {"a point", {3, 3, 7, 7}, 0, {2.5, 3.5, 6.5, 7.5}},
        {"small but not zero", {0, 0.2, 0, 0.1}, 0, {0, 0.2, 0, 0.1}},
        {"empty model", {0, 0, 0, 0}, 0, {-0.5, 0.5, -0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem problem;
        problem.xMin = c.bounds.xMin;
        problem.xMax = c.bounds.xMax;
        problem.yMin = c.bounds.yMin;
        problem.yMax = c.bounds.yMax;
        problem.symm = c.symm;
        ExpectBox(ProblemExtent(problem), c.expected);
    }
}

// Whichever direction fills the area, both axes get the same scale and the box with 5 %
// margins is centred in the other direction.
TEST(PictureGeometryTest, FitKeepsOneScaleAndCentresThePaddedBox) {
    struct Case {
        WorldBox visible;
        double width, height;
        WorldBox expected;
    };
    const Case cases[] = {
        // Wide geometry, square area: x fills (-5..105), y centred on 25 with half 55.
        {{0, 100, 0, 50}, 400, 400, {-5, 105, -30, 80}},
        // Tall geometry, square area: y fills (-5..105), x centred on 25 with half 55.
        {{0, 50, 0, 100}, 400, 400, {-30, 80, -5, 105}},
        // Wide geometry, wider area: y fills (-2.5..52.5), x = 50 -+ 55 * 800 / 200 / 2.
        {{0, 100, 0, 50}, 800, 200, {-60, 160, -2.5, 52.5}},
        // Off-centre box: x fills (0.9..3.1 with 0.1 margins), y = -1 -+ 2.2 * 100 / 400 / 2.
        {{1, 3, -1.1, -0.9}, 400, 100, {0.9, 3.1, -1.275, -0.725}},
        // The coax (+-4 um) on the SVG's 800 x 600 plot: y fills (+-4.4), x = +-4.4 * 4 / 3.
        {{-4, 4, -4, 4}, 800, 600, {-4.4 * 4 / 3, 4.4 * 4 / 3, -4.4, 4.4}},
    };
    for (const Case& c : cases) {
        const PictureFit fit = FitPicture(c.visible, c.width, c.height);
        ExpectBox(fit.edges, c.expected);
        EXPECT_NEAR(fit.scale * (fit.edges.xMax - fit.edges.xMin), c.width, 1e-9);
        EXPECT_NEAR(fit.scale * (fit.edges.yMax - fit.edges.yMin), c.height, 1e-9);
    }
    // A collapsed area (a minimised window) counts as one unit each way: finite numbers.
    const PictureFit collapsed = FitPicture({0, 10, 0, 5}, 0, -3);
    EXPECT_EQ(collapsed.width, 1.0);
    EXPECT_EQ(collapsed.height, 1.0);
    EXPECT_DOUBLE_EQ(collapsed.scale, 1.0 / 11);
    ExpectBox(collapsed.edges, {-0.5, 10.5, -3, 8});
}

TEST(PictureGeometryTest, GridRunsFromTheMicrometreBeforeOneEdgeToTheOneAfterTheOther) {
    // The coax on the SVG's plot: x -5.87..5.87, y -4.4..4.4.
    const GridLines grid = PictureGrid(FitPicture({-4, 4, -4, 4}, 800, 600));
    ASSERT_EQ(grid.x.size(), 13u);
    ASSERT_EQ(grid.y.size(), 11u);
    for (std::size_t i = 0; i < grid.x.size(); ++i) EXPECT_EQ(grid.x[i], -6.0 + i);
    for (std::size_t i = 0; i < grid.y.size(); ++i) EXPECT_EQ(grid.y[i], -5.0 + i);
    // Edges on whole micrometres are lines themselves, with none beyond them.
    const GridLines exact = PictureGrid({{-2, 3, 1, 2}, 10.0, 50, 10});
    EXPECT_EQ(exact.x, (std::vector<double>{-2, -1, 0, 1, 2, 3}));
    EXPECT_EQ(exact.y, (std::vector<double>{1, 2}));
}

TEST(PictureGeometryTest, GridIsLeftOutWhenTooDenseOrTooMany) {
    struct Case {
        const char* what;
        PictureFit fit;
        bool drawn;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"lines exactly the least spacing apart", {{0.5, 400.5, 0.5, 300.5}, 2.0, 800, 600}, true},
        {"lines closer than that", {{0.5, 400.5, 0.5, 300.5}, 1.99, 800, 600}, false},
        // Edges rounded far beyond the area's size: more lines than 800 units can hold.
        {"more lines than the area holds", {{0, 1000, 0, 10}, 2.0, 800, 600}, false},
        {"undefined scale", {{0, 10, 0, 10}, nan, 800, 600}, false},
        {"undefined edges", {{nan, 10, 0, 10}, 80, 800, 600}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GridLines grid = PictureGrid(c.fit);
        EXPECT_EQ(!grid.x.empty(), c.drawn);
        EXPECT_EQ(!grid.y.empty(), c.drawn);
    }
}

TEST(PictureGeometryTest, GridFarFromTheOriginEnds) {
    // 1e17 um out, neighbouring doubles are 16 um apart and x + 1 == x: the lines are
    // counted, so the grid ends, with no more lines than the area holds.
    const double far = 1e17;
    ASSERT_EQ(far + 1, far);
    const auto start = std::chrono::steady_clock::now();
    const GridLines grid = PictureGrid(FitPicture({far, far + 256, -1, 1}, 800, 600));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(grid.x.empty());
    EXPECT_LE(grid.x.size(), 403u);
    for (const double x : grid.x) EXPECT_TRUE(x >= far - 64 && x <= far + 320) << x;
}

}  // namespace
}  // namespace quorl
