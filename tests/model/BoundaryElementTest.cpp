/*
 * Checks the geometry of segment, parabola and circle elements against known values, and the
 * logarithm helper SafeLog near zero. Three builders fill an element and compute its length; the
 * tests then query points, speeds, normals and lengths. The parameter t runs from -1 to 1 along an
 * element.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/BoundaryElement.h"

namespace quorl {
namespace {

BoundaryElement MakeSegment(double x1, double y1, double x2, double y2) {
    BoundaryElement e;
    e.kind = Segment;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    // Runs last, since the stored length has to match the coordinates set above.
    e.ComputeLength();
    return e;
}

BoundaryElement MakeParabola(double x1, double y1, double x2, double y2, double x3, double y3) {
    BoundaryElement e;
    e.kind = Parabola;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2, e.x3 = x3, e.y3 = y3;
    e.ComputeLength();
    return e;
}

BoundaryElement MakeCircle(double xc, double yc, double r, bool anticlockwise) {
    BoundaryElement e;
    e.kind = Circle;
    e.x1 = xc, e.y1 = yc, e.radius = r, e.anticlockwise = anticlockwise;
    e.ComputeLength();
    return e;
}

TEST(BoundaryElementTest, SegmentPointsJacobianNormal) {
    const BoundaryElement e = MakeSegment(0, 0, 2, 0);
    const double ts[] = {-1.0, 0.0, 1.0};
    const double xs[] = {0.0, 1.0, 2.0};
    for (int i = 0; i < 3; ++i) {
        double x, y;
        e.PointAt(ts[i], x, y);
        EXPECT_DOUBLE_EQ(x, xs[i]);
        EXPECT_DOUBLE_EQ(y, 0.0);
        // A length of 2 over a t range of 2 gives speed 1. The normal (0, 1) lies to the left of
        // the direction of travel.
        EXPECT_DOUBLE_EQ(e.JacobianAt(ts[i]), 1.0);
        double nx, ny;
        e.NormalAt(ts[i], nx, ny);
        EXPECT_DOUBLE_EQ(nx, 0.0);
        EXPECT_DOUBLE_EQ(ny, 1.0);
    }
    EXPECT_DOUBLE_EQ(e.ArcLength(0.0), 1.0);
    EXPECT_TRUE(e.IsOpen());
}

TEST(BoundaryElementTest, ParabolaLengthAllThreeCases) {
    // Equally spaced collinear points: A = D = 0.
    EXPECT_DOUBLE_EQ(MakeParabola(0, 0, 1, 0, 2, 0).length, 2.0);
    // y = t^2 from -1 to 1.
    const BoundaryElement p = MakeParabola(-1, 1, 0, 0, 1, 1);
    EXPECT_NEAR(p.length, std::sqrt(5.0) + 0.5 * std::log(2.0 + std::sqrt(5.0)), 1e-12);
    double xmin, xmax, ymin, ymax;
    p.BoundingBox(xmin, xmax, ymin, ymax);
    EXPECT_EQ(xmin, -1.0);
    EXPECT_EQ(xmax, 1.0);
    // The lowest point is inside the curve; both ends have y = 1.
    EXPECT_EQ(ymin, 0.0);
    EXPECT_EQ(ymax, 1.0);
    // Symmetric curve: half the length at the vertex.
    EXPECT_NEAR(p.ArcLength(0.0), 0.5 * p.length, 1e-12);
    // Collinear but unequally spaced (A = 0 impossible here; numeric check against
    // a fine midpoint sum of the speed).
    const BoundaryElement q = MakeParabola(0, 0, 3, 1, 4, 5);
    double sum = 0.0;
    const int n = 200000;
    // The step 2 / n = 1e-5 keeps the midpoint error well under the 1e-8 tolerance.
    for (int i = 0; i < n; ++i) sum += q.JacobianAt(-1.0 + (i + 0.5) * 2.0 / n) * 2.0 / n;
    EXPECT_NEAR(q.length, sum, 1e-8);
}

TEST(BoundaryElementTest, CircleIsPeriodicAndOriented) {
    const BoundaryElement a = MakeCircle(0, 0, 1, true);
    const BoundaryElement c = MakeCircle(0, 0, 1, false);
    double x, y;
    a.PointAt(-1.0, x, y);
    EXPECT_NEAR(x, -1.0, 1e-12);
    // With the rounded pi the sine at t = -1 is about 1e-11 instead of 0, so y needs a wider
    // tolerance than x, where the cosine error is far smaller.
    EXPECT_NEAR(y, 0.0, 1e-10);
    a.PointAt(1.0, x, y);
    EXPECT_NEAR(x, -1.0, 1e-12);
    // The literal has to be the same rounded pi: the exact value differs by about 1e-11, too much
    // for EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(a.length, 2.0 * 3.1415926536);
    EXPECT_DOUBLE_EQ(a.JacobianAt(0.3), 3.1415926536);
    double nx, ny;
    a.NormalAt(0.0, nx, ny);
    // Left of travel again: on the anticlockwise circle the normal points to the centre, and
    // reversing the direction flips it.
    EXPECT_DOUBLE_EQ(nx, -1.0);
    c.NormalAt(0.0, nx, ny);
    EXPECT_DOUBLE_EQ(nx, 1.0);
    double x2, y2;
    a.PointAt(-1.5, x, y);
    a.PointAt(0.5, x2, y2);
    // pi = 3.1415926536 is not the exact value: periodic only to about 1e-11.
    EXPECT_NEAR(x, x2, 1e-10);
    EXPECT_NEAR(y, y2, 1e-10);
    a.PointAt(0.5, x, y);  // anticlockwise: top at t = 0.5
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_FALSE(a.IsOpen());
}

TEST(BoundaryElementTest, SafeLogThreshold) {
    EXPECT_EQ(SafeLog(0.0), 0.0);
    EXPECT_EQ(SafeLog(5e-11), 0.0);
    // The sign is dropped, and a magnitude of 1e-10 still reaches the logarithm, while 5e-11 gives
    // 0.
    EXPECT_DOUBLE_EQ(SafeLog(-1e-10), std::log(1e-10));
    EXPECT_DOUBLE_EQ(SafeLog(-2.0), std::log(2.0));
}

TEST(BoundaryElementTest, DegenerateElements) {
    struct Case {
        const char* what;
        BoundaryElement element;
        bool degenerate;
    };
    // Collinear points alone are not degenerate: the straight arc passes, while the folded one has
    // zero speed where it turns back.
    const Case cases[] = {
        {"segment", MakeSegment(0, 0, 1, 0), false},
        {"zero-length segment", MakeSegment(1, 1, 1, 1), true},
        {"circle", MakeCircle(0, 0, 1, true), false},
        {"zero radius", MakeCircle(0, 0, 0, true), true},
        {"negative radius", MakeCircle(0, 0, -1, true), true},
        {"arc", MakeParabola(-1, 1, 0, 0, 1, 1), false},
        {"straight arc", MakeParabola(0, 0, 1, 0, 2, 0), false},
        {"folded arc (turns back at t = 0.5)", MakeParabola(0, 0, 1, 0, 0, 0), true},
        {"arc of one point", MakeParabola(1, 1, 1, 1, 1, 1), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.element.IsDegenerate(), c.degenerate) << c.what;
}

}  // namespace
}  // namespace quorl
