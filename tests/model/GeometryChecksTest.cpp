// The geometry checks of assembly: inputs that cannot stand for conductors are refused
// with the message that names the conductor and element; conforming ones pass, at any
// unit scale and in any element order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/GeometryChecks.h"
#include "model/Problem.h"

namespace quorl {
namespace {

const std::string kGround = "box -10 10 -0.3 0 0 12 3\n";

using test::Read;
using test::ReadInput;

// One input and the exact refusal it must give. The text is compared whole, down to the double
// blanks around conductor numbers.
struct RefusedCase {
    const char* name;
    std::string input;
    std::string message;  ///< the whole refusal
    std::int64_t line;    ///< the line at fault: of the first element the message names
};

TEST(GeometryChecksTest, RefusesWhatCannotBeConductorsNamingTheLinesAndTheFix) {
    // Shared by the cases in which a box comes out clockwise. A box runs (x1, y1), (x2, y1), (x2,
    // y2), (x1, y2), so its signed area is (x2 - x1)(y2 - y1): for 2 -2 0.2 0.4 that is -4 * 0.2 =
    // -0.8, and the minus sign means clockwise. A size given for a corner can do the same: -2 0.2
    // 4 0.2 reads as y from 4 down to 0.2.
    const std::string kClockwiseBox =
        "box takes two corners, x1 x2 y1 y2 with x1 < x2 and y1 < y2: swap the corners, or give "
        "the far corner in place of a size";
    // Messages count input lines, not elements, so a rem or symm line moves the numbers on by one.
    // The inputs with symm need no ground slab, since the mirror at y = 0 provides the return
    // path. In the 1e-6 gap the last side stops at y = 1.000002, a miss of 2e-6 on a side of 2;
    // the message rounds this and prints (3, 1), so the printed point looks like the start it
    // fails to meet.
    const std::vector<RefusedCase> cases = {
        {"empty input", "",
         "Error: no conductor to report: no element belongs to a conductor from 1 on;", 0},
        {"ground alone", kGround,
         "Error: no conductor to report: no element belongs to a conductor from 1 on;", 0},
        {"no return", "box -1 1 0.2 0.4 1\n",
         "Error: no return path: conductor 0 (the ground) has no elements and symm is off;", 0},
        {"box with swapped x corners", kGround + "box 2 -2 0.2 0.4 1\n",
         "Error: the outer boundary of conductor  1  runs clockwise (line 2): " + kClockwiseBox +
             ";",
         2},
        {"box given as corner and size", kGround + "rem a 4 by 0.2 strip\nbox -2 0.2 4 0.2 1\n",
         "Error: the outer boundary of conductor  1  runs clockwise (line 3): " + kClockwiseBox +
             ";",
         3},
        {"box of zero height (corner and size)", kGround + "box -2 4 0.2 0.2 1\n",
         "Error with degenerate boundary element  \n5  (line 2: the box has no width or no "
         "height; box takes two corners, x1 x2 y1 y2, not a corner and a size)",
         2},
        {"points listed clockwise",
         kGround + "el s 1 4 -1 0.2 -1 0.4\nel s 1 4 -1 0.4 1 0.4\nel s 1 4 1 0.4 1 0.2\n"
                   "el s 1 4 1 0.2 -1 0.2\n",
         "Error: the outer boundary of conductor  1  runs clockwise (lines 2 to 5): list its "
         "points anticlockwise (the conductor on the left of each element);",
         2},
        {"clockwise wire over the mirror", "symm\nel c 1 16 0 1.5 0.5 1\n",
         "Error: the outer boundary of conductor  1  runs clockwise (line 2): give the circle "
         "the direction 0 (anticlockwise);",
         2},
        {"anticlockwise circle as a hole",
         kGround + "pt o 0 2\nbox -2 2 1 3 1\nelp c 1 o 0.5 anticlock\n",
         "Error: a hole in conductor  1  runs anticlockwise (line 4): give the circle the "
         "direction clock (clockwise, for a hole);",
         4},
        {"three sides",
         kGround + "el s 1 4 -1 0.2 1 0.2\nel s 1 4 1 0.2 1 0.4\nel s 1 4 1 0.4 -1 0.4\n",
         "Error: the contour of conductor  1  is not closed: no element of it starts where the "
         "one in line 4 ends, at (-1, 0.4): start the next element of the contour there;",
         4},
        {"gap of 1e-6 of the side",
         kGround + "box -1 1 0.2 0.4 2\nel s 1 4 3 1 5 1\nel s 1 4 5 1 5 3\nel s 1 4 5 3 3 3\nel s "
                   "1 4 3 3 3 1.000002\n",
         "Error: the contour of conductor  1  is not closed: no element of it starts where the "
         "one in line 6 ends, at (3, 1): start the next element of the contour there;",
         6},
        {"strip into the ground", kGround + "box -1 1 -0.1 0.2 1\n",
         "Error: the boundaries of conductors  0  and  1  cross or touch (lines 1 and 2): "
         "conductors must not touch; leave a gap between them;",
         1},
        {"strip on the ground", kGround + "box -1 1 0 0.2 1\n",
         "Error: the boundaries of conductors  0  and  1  cross or touch (lines 1 and 2): "
         "conductors must not touch; leave a gap between them;",
         1},
        {"overlapping strips", kGround + "box -1 1 0.2 0.4 1\nbox 0 2 0.3 0.5 2\n",
         "Error: the boundaries of conductors  1  and  2  cross or touch (lines 2 and 3): "
         "conductors must not touch; leave a gap between them;",
         2},
        {"strip inside a strip", kGround + "box -2 2 1 3 1\nbox -1 1 1.5 2.5 2\n",
         "Error: conductor  2  overlaps conductor  1  (the shape in line 3 lies inside it): move "
         "it out, or draw a hole (a clockwise contour) in conductor  1  around it;",
         3},
        {"boxes of one conductor meeting at a corner",
         kGround + "box -1 0 0.2 0.4 1\nbox 0 1 0.4 0.6 1\n",
         "Error: two contours of conductor  1  cross or touch (lines 2 and 3): shapes that meet "
         "at a corner only are not merged; let them overlap or leave a gap;",
         2},
        {"a box touching a circle of its conductor",
         kGround + "box -1 1 0.2 0.4 1\nel c 1 16 1.2 0.3 0.25 0\n",
         "Error: two contours of conductor  1  cross or touch (lines 2 and 3): shapes with arcs "
         "or circles are not merged; draw the outline as one contour or leave a gap;",
         3},
        {"a swapped box overlapping a box of its conductor",
         kGround + "box -1 1 0.2 0.4 1\nbox 2 0 0.3 0.5 1\n",
         "Error: two contours of conductor  1  cross or touch (lines 2 and 3): the box in line 3 "
         "runs clockwise; " +
             kClockwiseBox + ";",
         2},
        {"figure eight",
         kGround + "el s 1 4 -1 1 2 3\nel s 1 4 2 3 2 0\nel s 1 4 2 0 -1 3\nel s 1 4 -1 3 -1 1\n",
         "Error: the contour of conductor  1  crosses itself (lines 2 and 4): list its points in "
         "order along the outline;",
         2},
        {"segment there and back", kGround + "el s 1 4 -1 1 1 1\nel s 1 4 1 1 -1 1\n",
         "Error: the contour of conductor  1  encloses no area (lines 2 and 3): its elements "
         "fold back onto one another;",
         2},
        {"wire through the mirror axis", "symm\nel c 1 16 0 0.4 0.5 0\n",
         "Error: conductor  1  reaches the mirror axis (line 2): with symm every conductor lies "
         "above y = 0; move it up;",
         2},
        {"strip on the mirror axis", "symm\nbox -1 1 0 0.2 1\n",
         "Error: conductor  1  reaches the mirror axis (line 2): with symm every conductor lies "
         "above y = 0; move it up;",
         2},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadInput(c.input);
        EXPECT_EQ(read.result.status, ReadStatus::Refused);
        EXPECT_EQ(read.result.message, c.message);
        EXPECT_EQ(read.result.line, c.line);
        // The refusal must come straight after the progress text and end its own line; searching
        // for both together catches a message printed elsewhere.
        EXPECT_NE(read.report.find("Checking input ... " + c.message + "\n"), std::string::npos)
            << read.report;
        // A refused model is left empty and not ready, so a caller that overlooks the status finds
        // no rejected geometry to work on.
        EXPECT_FALSE(read.problem.dataReady);
        EXPECT_TRUE(read.problem.elements.empty());
    }
}

TEST(GeometryChecksTest, AcceptsConformingContours) {
    // Several cases mark the edge of a tolerance. An end at 0.20000000000000004 against a start at
    // 0.2 is rounding and closes the contour, while the 2e-6 miss in the refused cases does not.
    // Two strips 1e-9 apart count as separate, whereas a shared edge is contact. In the coax,
    // conductor 0 is a ring: radius 4 anticlockwise outside, radius 3 clockwise as its hole, with
    // conductor 1 inside.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"hole run clockwise", kGround +
                                   "box -2 2 1 3 1\nel s 1 4 -1 1.5 -1 2.5\nel s 1 4 -1 2.5 1 2.5\n"
                                   "el s 1 4 1 2.5 1 1.5\nel s 1 4 1 1.5 -1 1.5\n"},
        {"strip in the hole of another", kGround + "box -3 3 1 5 1\nel s 1 4 -2 2 -2 4\n"
                                                   "el s 1 4 -2 4 2 4\nel s 1 4 2 4 2 2\n"
                                                   "el s 1 4 2 2 -2 2\nbox -1 1 2.5 3.5 2\n"},
        {"coax of circles", "el c 1 8 0 0 1 0\nel c 0 8 0 0 3 1\nel c 0 8 0 0 4 0\n"},
        {"elements in any order",
         kGround + "el s 1 4 1 0.4 -1 0.4\nel s 1 4 -1 0.2 1 0.2\nel s 1 4 -1 0.4 -1 0.2\n"
                   "el s 1 4 1 0.2 1 0.4\n"},
        {"ends apart by rounding", kGround + "el s 1 4 -1 0.2 1 0.2\nel s 1 4 1 0.2 1 0.4\n"
                                             "el s 1 4 1 0.4 -1 0.4\n"
                                             "el s 1 4 -1 0.4 -1 0.20000000000000004\n"},
        {"parabolic side walls",
         kGround + "pt a -2 0.2\npt b 2 0.2\npt c 2 0.4\npt d -2 0.4\npt r 2.05 0.3\n"
                   "pt l -2.05 0.3\nelp s 1 a b\nelp q 1 b r c\nelp s 1 c d\nelp q 1 d l a\n"},
        {"wire over the mirror", "symm\nel c 1 16 0 1.5 0.5 0\n"},
        {"strips side by side, apart by 1e-9", kGround + "box -1 0 0.2 0.4 1\n"
                                                         "box 1e-9 1 0.2 0.4 2\n"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        const Read read = ReadInput(input);
        EXPECT_EQ(read.result.status, ReadStatus::Ok) << read.report;
    }
    // The same microstrip at every unit scale: the checks are relative.
    for (const double scale : {1e-20, 1e-6, 1e6, 1e20}) {
        // A tolerance of fixed length would fail at one end of this range: at 1e-20 the gap of 0.2
        // between strip and ground is 2e-21, while at 1e20 the rounding of coordinates alone
        // reaches thousands.
        SCOPED_TRACE(scale);
        char text[256];
        // Seventeen significant digits bring a double back unchanged from text, so the reader sees
        // the very values scaled here.
        std::snprintf(text, sizeof text,
                      "box %.17g %.17g %.17g 0 0\nbox %.17g %.17g %.17g %.17g 1\n", -20 * scale,
                      20 * scale, -0.3 * scale, -2 * scale, 2 * scale, 0.2 * scale, 0.4 * scale);
        EXPECT_EQ(ReadInput(text).result.status, ReadStatus::Ok);
    }
}

// What a merge must produce, given as counts and sums rather than coordinates, because the element
// at which the merged contour starts is left open.
struct MergeCase {
    const char* name;
    std::string input;
    std::vector<std::string> merges;  ///< the report's lines of the merge
    // Four of these are the ground slab: the ring has 8 outer and 4 hole elements, which with the
    // slab makes 16.
    std::size_t elements;             ///< of the whole model after the merge
    // Net of holes, with overlaps counted once. The two overlapping strips have 0.4 each and share
    // 1 by 0.1, so 0.4 + 0.4 - 0.1 = 0.7.
    double area;                      ///< of conductor 1
    // Hole edges add to it: the ring has 20 outside and 12 inside, together 32.
    double perimeter;                 ///< of conductor 1
    // Zero is the count of a side whose input gave none, and its pieces keep zero.
    std::vector<int> intervals;       ///< of conductor 1's merged elements, sorted
};

TEST(GeometryChecksTest, ShapesOfOneConductorThatTouchOrOverlapMerge) {
    // Pieces in line are not joined where one shape takes over from the other: two boxes side by
    // side give 6 elements, not 4, with a cut at x = 0 above and below. For the finer spacing, 10
    // intervals over length 1 beat 6 over 1.5, which is 4 per unit, so the stretch from -1 to 0
    // gets 10 and the rest up to 1 gets 6 * 1 / 1.5 = 4. The drawn square's right side loses its
    // lower 0.2 of 0.8 and keeps 4 * 0.6 / 0.8 = 3.
    const std::vector<MergeCase> cases = {
        {"side by side",
         kGround + "box -1 0 0.2 0.4 1 4 2\nbox 0 1 0.2 0.4 1 4 2\n",
         {"Conductor 1: boxes in lines 2 and 3 merged into one contour of 6 elements;"},
         10,
         0.4,
         4.4,
         {2, 2, 4, 4, 4, 4}},
        {"overlapping",
         kGround + "box -1 1 0.2 0.4 1\nbox 0 2 0.3 0.5 1\n",
         {"Conductor 1: boxes in lines 2 and 3 merged into one contour of 8 elements;"},
         12,
         0.7,
         6.6,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        // Where two sides overlap the finer spacing wins; a piece gets its source's count in
        // proportion to its length.
        {"finer spacing wins",
         kGround + "box -1 0 0.2 0.4 1 10 2\nbox -0.5 1 0.2 0.4 1 6 2\n",
         {"Conductor 1: boxes in lines 2 and 3 merged into one contour of 6 elements;"},
         10,
         0.4,
         4.4,
         {2, 2, 4, 4, 10, 10}},
        {"L shape",
         kGround + "box -1 1 0.2 0.4 1\nbox -1 -0.8 0.4 1.4 1\n",
         {"Conductor 1: boxes in lines 2 and 3 merged into one contour of 7 elements;"},
         11,
         0.6,
         6.4,
         {0, 0, 0, 0, 0, 0, 0}},
        {"box inside a box",
         kGround + "box -2 2 1 3 1\nbox -1 1 1.5 2.5 1\n",
         {"Conductor 1: boxes in lines 2 and 3 merged into one contour of 4 elements;"},
         8,
         8.0,
         12.0,
         {0, 0, 0, 0}},
        // A drawn square and a box: the piece of a drawn side keeps its line and spacing.
        {"drawn contour and a box",
         kGround + "el s 1 4 -1 0.2 0 0.2\nel s 1 4 0 0.2 0 1\nel s 1 4 0 1 -1 1\n"
                   "el s 1 4 -1 1 -1 0.2\nbox -0.5 1 0.2 0.4 1 6 2\n",
         {"Conductor 1: shapes in lines 2 to 6 merged into one contour of 7 elements;"},
         11,
         1.0,
         5.6,
         {2, 3, 4, 4, 4, 4, 4}},
        // Four boxes in a ring enclose a hole: a clockwise contour of the same conductor.
        {"ring with a hole",
         kGround + "box -3 3 1 2 1\nbox -3 3 4 5 1\nbox -3 -2 2 4 1\nbox 2 3 2 4 1\n",
         {"Conductor 1: boxes in lines 2 to 5 merged into one contour of 8 elements and 1 hole "
          "of 4 elements;"},
         16,
         16.0,
         32.0,
         std::vector<int>(12, 0)},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadInput(c.input);
        // Stops the test on a refusal, since the model would be empty and the indexing below would
        // run past its ends.
        ASSERT_EQ(read.result.status, ReadStatus::Ok) << read.report;
        EXPECT_EQ(read.problem.merges, c.merges);
        std::string listed;
        for (const std::string& merge : c.merges) listed += merge + "\n";
        // The merge lines stand between Done and the comment string, one to a line and in the
        // order of problem.merges.
        EXPECT_NE(read.report.find("Checking input ...  Done;\n" + listed + "\nComment string:"),
                  std::string::npos)
            << read.report;
        EXPECT_EQ(read.problem.elements.size(), c.elements);
        const std::vector<ConductorShape> shapes = ConductorShapes(read.problem);
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_NEAR(shapes[1].area, c.area, 1e-12);
        EXPECT_NEAR(shapes[1].perimeter, c.perimeter, 1e-12);
        std::vector<int> intervals;
        for (const std::int32_t index : read.problem.conductors[1].elementIndices) {
            const BoundaryElement& e = read.problem.elements[static_cast<std::size_t>(index)];
            intervals.push_back(e.ni);
            EXPECT_GE(e.inputLine, 2);  // every piece keeps the line of its source
            EXPECT_TRUE(e.kind == Segment);
        }
        // Sorting drops the order along the contour, so a merge that starts at another element
        // still matches.
        std::sort(intervals.begin(), intervals.end());
        EXPECT_EQ(intervals, c.intervals);
    }
}

TEST(GeometryChecksTest, MergedBoxesAreTheOutlineDrawnPointByPoint) {
    // Two boxes side by side, as merged and as the user would draw them.
    const Read merged = ReadInput(kGround + "box -1 0 0.2 0.4 1 4 2\nbox 0 1 0.2 0.4 1 4 2\n");
    // The hand-drawn outline keeps the points at x = 0 on the bottom and top, with 4 intervals for
    // each length of 1 and 2 for each end side, as the merge gives.
    const Read drawn =
        ReadInput(kGround +
                  "el s 1 4 -1 0.2 0 0.2\nel s 1 4 0 0.2 1 0.2\nel s 1 2 1 0.2 1 0.4\n"
                  "el s 1 4 1 0.4 0 0.4\nel s 1 4 0 0.4 -1 0.4\n"
                  "el s 1 2 -1 0.4 -1 0.2\n");
    ASSERT_TRUE(merged.problem.dataReady && drawn.problem.dataReady);
    // The same elements, one contour starting anywhere: each drawn side is a merged one.
    ASSERT_EQ(merged.problem.elements.size(), drawn.problem.elements.size());
    for (const std::int32_t d : drawn.problem.conductors[1].elementIndices) {
        const BoundaryElement& want = drawn.problem.elements[static_cast<std::size_t>(d)];
        int found = 0;
        for (const std::int32_t m : merged.problem.conductors[1].elementIndices) {
            const BoundaryElement& e = merged.problem.elements[static_cast<std::size_t>(m)];
            // Exact comparison: the boxes and the drawn sides use the same literals, so no
            // rounding comes between them. Direction counts too, since start must match start.
            found += e.x1 == want.x1 && e.y1 == want.y1 && e.x2 == want.x2 && e.y2 == want.y2 &&
                     e.ni == want.ni;
        }
        // One match and no more. With equal element totals this pairs the two contours off and
        // leaves no extra merged side.
        EXPECT_EQ(found, 1) << want.x1 << " " << want.y1 << " " << want.x2 << " " << want.y2;
    }
}

// Area depends on the direction of a contour and perimeter does not: the clockwise hole takes its
// area away yet adds its edge.
TEST(GeometryChecksTest, ConductorShapesGiveNetAreaAndPerimeter) {
    const Read read = ReadInput(
        "el c 1 8 0 0 1 0\nel c 0 8 0 0 3 1\nel c 0 8 0 0 4 0\n"
        "box 5 7 0 0.5 2\n");
    ASSERT_TRUE(read.problem.dataReady) << read.report;
    const std::vector<ConductorShape> shapes = ConductorShapes(read.problem);
    ASSERT_EQ(shapes.size(), 3u);
    const double pi = std::acos(-1.0);
    // The ring between radii 3 and 4 has area 16 pi - 9 pi = 7 pi, and both circles add to its
    // perimeter, 2 pi (3 + 4). Circle areas are allowed an error of 0.1 %, lengths far less.
    EXPECT_NEAR(shapes[0].area, pi * (16 - 9), 1e-3 * pi * 7);
    EXPECT_NEAR(shapes[0].perimeter, 2 * pi * 7, 1e-9);
    EXPECT_NEAR(shapes[1].area, pi, 1e-3 * pi);
    EXPECT_DOUBLE_EQ(shapes[2].area, 1.0);
    EXPECT_DOUBLE_EQ(shapes[2].perimeter, 5.0);
}

}  // namespace
}  // namespace quorl
