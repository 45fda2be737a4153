#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/ViewTransform.h"

namespace quorl {
namespace {

void ExpectBox(const WorldBox& actual, const WorldBox& expected) {
    EXPECT_DOUBLE_EQ(actual.xMin, expected.xMin);
    EXPECT_DOUBLE_EQ(actual.xMax, expected.xMax);
    EXPECT_DOUBLE_EQ(actual.yMin, expected.yMin);
    EXPECT_DOUBLE_EQ(actual.yMax, expected.yMax);
}

// A 100 x 50 um geometry fitted into a 400 x 400 pixel area: x spans -5..105, y 25 -+ 55
// (the fit itself is tested with the picture geometry).
TEST(ViewTransformTest, WideGeometryInASquareWindow) {
    const WorldBox draw = FitPicture({0, 100, 0, 50}, 400, 400).edges;
    ExpectBox(draw, {-5, 105, -30, 80});

    const ViewTransform transform(draw, 400, 400);
    EXPECT_DOUBLE_EQ(transform.WorldX(200), 50);
    EXPECT_DOUBLE_EQ(transform.WorldY(200), 25);
    EXPECT_EQ(transform.PixelX(50), 200);
    EXPECT_EQ(transform.PixelY(25), 200);
    // World y grows upwards: the top-left pixel shows (-5, 80), the bottom-right (105, -30).
    EXPECT_EQ(transform.PixelX(-5), 0);
    EXPECT_EQ(transform.PixelY(80), 0);
    EXPECT_EQ(transform.PixelX(105), 400);
    EXPECT_EQ(transform.PixelY(-30), 400);

    EXPECT_EQ(CursorStatusText(true, 200, 200, transform.WorldX(200), transform.WorldY(200)),
              "    50.00    25.00 [um]");
    EXPECT_EQ(CursorStatusText(false, 12, 34, 0, 0), " 12,34 px");
}

TEST(ViewTransformTest, ConversionsTruncateTowardZeroAndNeverDivideByZero) {
    EXPECT_EQ(WorldToPixel(-0.55, 0, 10, 0, 1), -5);  // -5.5 truncated, not floored
    EXPECT_EQ(WorldToPixel(0.59, 0, 10, 0, 1), 5);
    EXPECT_EQ(WorldToPixel(3, 7, 10, 2, 2), 7);            // empty world range
    EXPECT_DOUBLE_EQ(PixelToWorld(5, 3, 3, 1.5, 9), 1.5);  // empty pixel range
    // Deep zooms put far points beyond any int: they are pinned, never overflow.
    EXPECT_EQ(WorldToPixel(1e300, 0, 800, 0, 1e-6), kPixelLimit);
    EXPECT_EQ(WorldToPixel(-1e300, 0, 800, 0, 1e-6), -kPixelLimit);
    EXPECT_EQ(std::abs(WorldToPixel(std::numeric_limits<double>::quiet_NaN(), 0, 8, 0, 1)),
              kPixelLimit);
}

TEST(ViewTransformTest, DraggedBoxIsTheSameInEveryDirection) {
    const ViewTransform transform(FitPicture({0, 100, 0, 50}, 400, 400).edges, 400, 400);
    const WorldBox expected{transform.WorldX(100), transform.WorldX(300), transform.WorldY(250),
                            transform.WorldY(150)};
    ExpectBox(expected, {22.5, 77.5, 11.25, 38.75});
    ExpectBox(transform.BoxBetween(100, 150, 300, 250), expected);
    ExpectBox(transform.BoxBetween(300, 250, 100, 150), expected);
    ExpectBox(transform.BoxBetween(300, 150, 100, 250), expected);
}

TEST(ViewTransformTest, ScrollbarThumbsAndPositions) {
    const WorldBox full{0, 100, 0, 50};
    // Everything visible: thumbs 99 (100 x 1, capped), centred.
    EXPECT_EQ(ComputeScrollbars(full, full), (ScrollbarSettings{50, 99, 50, 99}));
    // Zoomed in: the integer part of the ratio is 0, so are the thumbs; the positions
    // are the centre (20, 10) in per cent of the full extent.
    EXPECT_EQ(ComputeScrollbars({10, 30, 5, 15}, full), (ScrollbarSettings{20, 0, 20, 0}));
    // A box larger than the full extent (zoom is not clipped): still 99.
    EXPECT_EQ(ComputeScrollbars({-150, 250, 0, 50}, full), (ScrollbarSettings{50, 99, 50, 99}));
}

TEST(ViewTransformTest, ThumbTrackMovesTheVisibleBoxInsideTheFullExtent) {
    const WorldBox full{0, 100, 0, 50};
    const WorldBox visible{40, 60, 20, 30};
    ExpectBox(ScrollHorizontally(visible, full, 0), {0, 20, 20, 30});      // left edge on left
    ExpectBox(ScrollHorizontally(visible, full, 100), {80, 100, 20, 30});  // right on right
    ExpectBox(ScrollHorizontally(visible, full, 25), {15, 35, 20, 30});
    // Towards the bottom of the vertical bar: larger y.
    ExpectBox(ScrollVertically(visible, full, 100), {40, 60, 40, 50});
    ExpectBox(ScrollVertically(visible, full, 0), {40, 60, 0, 10});
    // Wider than the full extent: exactly the full range once clamped.
    ExpectBox(ScrollHorizontally({-10, 110, 20, 30}, full, 50), {0, 100, 20, 30});
}

TEST(ViewTransformTest, PointGeometryMapsToTheCentreWithSaneScrollbars) {
    // A single point, guarded to 1 um: finite, centred pixels and sane scrollbars.
    const WorldBox full = AtLeastOneMicrometre({3, 3, 7, 7});
    const ViewTransform transform(FitPicture(full, 300, 200).edges, 300, 200);
    EXPECT_EQ(transform.PixelX(3), 150);
    EXPECT_EQ(transform.PixelY(7), 100);
    EXPECT_TRUE(std::isfinite(transform.WorldX(10)));
    EXPECT_EQ(ComputeScrollbars(full, full), (ScrollbarSettings{50, 99, 50, 99}));
}

}  // namespace
}  // namespace quorl
