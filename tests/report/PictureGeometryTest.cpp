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

TEST(PictureGeometryTest, MarginsKeepTheFitOfTheInnerAreaAndReachTheOuterEdges) {
    // The coax in a 600 x 400 area less 60 left, 100 right, 20 bottom: the plot is
    // 440 x 380, the padded 8.8 um fill its height.
    const PictureMargins margins{60, 100, 0, 20};
    const PictureFit fit = FitPicture({-4, 4, -4, 4}, 600, 400, margins);
    const PictureFit inner = FitPicture({-4, 4, -4, 4}, 440, 380);
    EXPECT_DOUBLE_EQ(fit.scale, inner.scale);
    EXPECT_DOUBLE_EQ(fit.scale, 380 / 8.8);
    ExpectBox(fit.edges, {inner.edges.xMin - 60 / fit.scale, inner.edges.xMax + 100 / fit.scale,
                          inner.edges.yMin - 20 / fit.scale, inner.edges.yMax});
    EXPECT_EQ(fit.width, 600.0);
    EXPECT_EQ(fit.height, 400.0);
    // The plot's centre (the coax's origin) lies in the middle of the inner area.
    EXPECT_NEAR((0 - fit.edges.xMin) * fit.scale, 60 + 440 / 2.0, 1e-9);
    EXPECT_NEAR((fit.edges.yMax - 0) * fit.scale, 380 / 2.0, 1e-9);
    // Margins wider than the area leave one unit: finite numbers.
    const PictureFit squeezed = FitPicture({0, 1, 0, 1}, 50, 50, {40, 40, 40, 40});
    EXPECT_TRUE(std::isfinite(squeezed.scale) && squeezed.scale > 0);
    EXPECT_TRUE(std::isfinite(squeezed.edges.xMin) && std::isfinite(squeezed.edges.yMax));
}

TEST(PictureGeometryTest, StepsFollowTheOneTwoFiveSeries) {
    struct Case {
        double least, step, minor;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.2},    {1.01, 2.0, 0.5},  {0.3, 0.5, 0.1},        {3, 5, 1},
        {7, 10, 2},         {0.15, 0.2, 0.05}, {0.001, 0.001, 0.0002}, {120, 200, 50},
        {2e-5, 2e-5, 5e-6}, {4.9e6, 5e6, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.least);
        EXPECT_NEAR(NiceStep(c.least), c.step, c.step * 1e-12);
        EXPECT_NEAR(MinorStep(c.step), c.minor, c.minor * 1e-12);
    }
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(NiceStep(bad), 0.0) << bad;
        EXPECT_EQ(MinorStep(bad), 0.0) << bad;
    }
}

TEST(PictureGeometryTest, GridWithAStepLiesOnItsMultiplesAndNeverCloserThanTheLeast) {
    // The 40 um microstrip (x -22..22 padded) in 600 units: 13.6 units per um.
    const PictureFit fit = FitPicture({-20, 20, -0.3, 0.4}, 600, 300);
    const GridLines grid = PictureGrid(fit, 5.0);
    EXPECT_EQ(grid.x, (std::vector<double>{-25, -20, -15, -10, -5, 0, 5, 10, 15, 20, 25}));
    EXPECT_EQ(grid.y.front(), -15.0);
    EXPECT_EQ(grid.y.back(), 15.0);
    const GridLines fine = PictureGrid(fit, 0.2);
    ASSERT_FALSE(fine.x.empty());
    EXPECT_NEAR(fine.x[1] - fine.x[0], 0.2, 1e-12);
    EXPECT_TRUE(PictureGrid(fit, 0.1).x.empty()) << "1.36 units apart";
    EXPECT_TRUE(PictureGrid(fit, 0.0).x.empty());
    // The 1 um grid of the SVG is the step-1 grid.
    const PictureFit coax = FitPicture({-4, 4, -4, 4}, 800, 600);
    EXPECT_EQ(PictureGrid(coax).x, PictureGrid(coax, 1.0).x);
}

TEST(PictureGeometryTest, TickLabelsHaveTheDecimalsOfTheirStep) {
    struct Case {
        double value, step;
        const char* label;
    };
    const Case cases[] = {
        {5, 5, "5"},          {-20, 10, "-20"},
        {0.2, 0.2, "0.2"},    {-0.6000000001, 0.2, "-0.6"},
        {1.5, 0.5, "1.5"},    {0.05, 0.05, "0.05"},
        {-1e-17, 0.1, "0.0"}, {0, 1, "0"},
        {200, 100, "200"},    {0.0003, 0.0001, "0.0003"},
    };
    for (const Case& c : cases) EXPECT_EQ(TickLabel(c.value, c.step), c.label) << c.value;
}

BoundaryElement Segment(double x1, double y1, double x2, double y2) {
    BoundaryElement e;
    e.kind = quorl::Segment;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    e.ComputeLength();
    return e;
}

BoundaryElement Circle(double xc, double yc, double radius) {
    BoundaryElement e;
    e.kind = quorl::Circle;
    e.x1 = xc, e.y1 = yc, e.radius = radius, e.anticlockwise = true;
    e.ComputeLength();
    return e;
}

/// The four anticlockwise sides of a box.
void AddBox(std::vector<BoundaryElement>& elements, double xa, double xb, double ya, double yb) {
    elements.push_back(Segment(xa, ya, xb, ya));
    elements.push_back(Segment(xb, ya, xb, yb));
    elements.push_back(Segment(xb, yb, xa, yb));
    elements.push_back(Segment(xa, yb, xa, ya));
}

TEST(PictureGeometryTest, SmallestFeatureIsTheNarrowestSizeOrGap) {
    std::vector<BoundaryElement> microstrip;  // the shipped one: 0.3 ground, 0.2 gap, 0.2 strip
    AddBox(microstrip, -20, 20, -0.3, 0);
    AddBox(microstrip, -2, 2, 0.2, 0.4);
    EXPECT_NEAR(SmallestFeature(microstrip, false), 0.2, 1e-12);
    std::vector<BoundaryElement> wide;  // a 1 um gap under a 2 um thick strip: the gap counts
    AddBox(wide, -20, 20, -3, 0);
    AddBox(wide, -2, 2, 1, 3);
    EXPECT_NEAR(SmallestFeature(wide, false), 1.0, 1e-12);
    // Circles: the coax's 2 um gap between wire and shell, not a shared corner.
    const std::vector<BoundaryElement> coax{Circle(0, 0, 1), Circle(0, 0, 3), Circle(0, 0, 4)};
    EXPECT_NEAR(SmallestFeature(coax, false), 1.0, 0.01);
    // In mirror mode the ground is the x axis: a wire of radius 0.5 at height 0.6.
    const std::vector<BoundaryElement> wire{Circle(0, 0.6, 0.5)};
    EXPECT_NEAR(SmallestFeature(wire, false), 1.0, 1e-12);
    EXPECT_NEAR(SmallestFeature(wire, true), 0.1, 1e-3);
    // A box standing on the mirror axis touches it: no gap there.
    std::vector<BoundaryElement> standing;
    AddBox(standing, 0, 3, 0, 2);
    EXPECT_NEAR(SmallestFeature(standing, true), 2.0, 1e-12);
    EXPECT_TRUE(std::isinf(SmallestFeature({}, false)));
}

TEST(PictureGeometryTest, ContourWidthNeverExceedsTheFeatureButIsAtLeastOneUnit) {
    struct Case {
        double preferred, feature, scale, width;
    };
    const Case cases[] = {
        {4, 0.2, 800 / 44.0, 0.2 * 800 / 44.0},  // the microstrip's SVG: 3.6 units, not 4
        {4, 1.0, 800 / 8.8, 4},                  // the coax: far wider than 4 units
        {4, 0.5, 8, 4},                          // exactly 4 units wide: kept
        {2, 0.01, 10, 1},                        // a feature under a unit: one unit
        {4, std::numeric_limits<double>::infinity(), 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        EXPECT_NEAR(ContourWidth(c.preferred, c.feature, c.scale), c.width, 1e-9);
    }
    EXPECT_EQ(ContourWidth(4, 1.0, 800 / 8.8), 4.0) << "unchanged bit for bit";
}

}  // namespace
}  // namespace quorl
