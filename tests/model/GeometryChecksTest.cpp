// The geometry checks of assembly: inputs that cannot stand for conductors are refused
// with the message that names the conductor and element; conforming ones pass, at any
// unit scale and in any element order.
#include <gtest/gtest.h>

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

struct RefusedCase {
    const char* name;
    std::string input;
    std::string message;  ///< the whole refusal
};

TEST(GeometryChecksTest, RefusesWhatCannotBeConductors) {
    const std::vector<RefusedCase> cases = {
        {"empty input", "",
         "Error: no conductor to report: no element belongs to a conductor from 1 on;"},
        {"ground alone", kGround,
         "Error: no conductor to report: no element belongs to a conductor from 1 on;"},
        {"no return", "box -1 1 0.2 0.4 1\n",
         "Error: no return path: conductor 0 (the ground) has no elements and symm is off;"},
        {"box with xa > xb", kGround + "box 2 -2 0.2 0.4 1\n",
         "Error: the outer boundary of conductor  1  runs clockwise (boundary element  4): a "
         "conductor lies on the left of its boundary;"},
        {"clockwise wire over the mirror", "symm\nel c 1 16 0 1.5 0.5 1\n",
         "Error: the outer boundary of conductor  1  runs clockwise (boundary element  0): a "
         "conductor lies on the left of its boundary;"},
        {"three sides",
         kGround + "el s 1 4 -1 0.2 1 0.2\nel s 1 4 1 0.2 1 0.4\nel s 1 4 1 0.4 -1 0.4\n",
         "Error: the contour of conductor  1  is not closed: no element of it starts where "
         "boundary element  6  ends;"},
        {"gap of 1e-6 of the side",
         kGround + "box -1 1 0.2 0.4 2\nel s 1 4 3 1 5 1\nel s 1 4 5 1 5 3\nel s 1 4 5 3 3 3\nel s "
                   "1 4 3 3 3 1.000002\n",
         "Error: the contour of conductor  1  is not closed: no element of it starts where "
         "boundary element  11  ends;"},
        {"strip into the ground", kGround + "box -1 1 -0.1 0.2 1\n",
         "Error: the boundaries of conductors  0  and  1  cross or touch (boundary elements  2  "
         "and  5);"},
        {"strip on the ground", kGround + "box -1 1 0 0.2 1\n",
         "Error: the boundaries of conductors  0  and  1  cross or touch (boundary elements  2  "
         "and  4);"},
        {"overlapping strips", kGround + "box -1 1 0.2 0.4 1\nbox 0 2 0.3 0.5 2\n",
         "Error: the boundaries of conductors  1  and  2  cross or touch (boundary elements  5  "
         "and  8);"},
        {"strip inside a strip", kGround + "box -2 2 1 3 1\nbox -1 1 1.5 2.5 2\n",
         "Error: conductor  2  overlaps conductor  1  (boundary element  8  lies inside it);"},
        {"two boxes of one conductor", kGround + "box -1 1 0.2 0.4 1\nbox 0 2 0.3 0.5 1\n",
         "Error: two contours of conductor  1  cross or touch (boundary elements  5  and  8);"},
        {"anticlockwise hole", kGround + "box -2 2 1 3 1\nbox -1 1 1.5 2.5 1\n",
         "Error: a hole in conductor  1  runs anticlockwise (boundary element  8): a conductor "
         "lies on the left of its boundary;"},
        {"figure eight",
         kGround + "el s 1 4 -1 1 2 3\nel s 1 4 2 3 2 0\nel s 1 4 2 0 -1 3\nel s 1 4 -1 3 -1 1\n",
         "Error: the contour of conductor  1  crosses itself (boundary elements  4  and  6);"},
        {"segment there and back", kGround + "el s 1 4 -1 1 1 1\nel s 1 4 1 1 -1 1\n",
         "Error: the contour of conductor  1  encloses no area (boundary element  4);"},
        {"wire through the mirror axis", "symm\nel c 1 16 0 0.4 0.5 0\n",
         "Error: boundary element  0  of conductor  1  reaches the mirror axis (with symm every "
         "conductor lies above y = 0);"},
        {"strip on the mirror axis", "symm\nbox -1 1 0 0.2 1\n",
         "Error: boundary element  0  of conductor  1  reaches the mirror axis (with symm every "
         "conductor lies above y = 0);"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadInput(c.input);
        EXPECT_EQ(read.result.status, ReadStatus::Refused);
        EXPECT_EQ(read.result.message, c.message);
        EXPECT_NE(read.report.find("Checking input ... " + c.message + "\n"), std::string::npos)
            << read.report;
        EXPECT_FALSE(read.problem.dataReady);
        EXPECT_TRUE(read.problem.elements.empty());
    }
}

TEST(GeometryChecksTest, AcceptsConformingContours) {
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
        SCOPED_TRACE(scale);
        char text[256];
        std::snprintf(text, sizeof text,
                      "box %.17g %.17g %.17g 0 0\nbox %.17g %.17g %.17g %.17g 1\n", -20 * scale,
                      20 * scale, -0.3 * scale, -2 * scale, 2 * scale, 0.2 * scale, 0.4 * scale);
        EXPECT_EQ(ReadInput(text).result.status, ReadStatus::Ok);
    }
}

TEST(GeometryChecksTest, ConductorShapesGiveNetAreaAndPerimeter) {
    const Read read = ReadInput(
        "el c 1 8 0 0 1 0\nel c 0 8 0 0 3 1\nel c 0 8 0 0 4 0\n"
        "box 5 7 0 0.5 2\n");
    ASSERT_TRUE(read.problem.dataReady) << read.report;
    const std::vector<ConductorShape> shapes = ConductorShapes(read.problem);
    ASSERT_EQ(shapes.size(), 3u);
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(shapes[0].area, pi * (16 - 9), 1e-3 * pi * 7);
    EXPECT_NEAR(shapes[0].perimeter, 2 * pi * 7, 1e-9);
    EXPECT_NEAR(shapes[1].area, pi, 1e-3 * pi);
    EXPECT_DOUBLE_EQ(shapes[2].area, 1.0);
    EXPECT_DOUBLE_EQ(shapes[2].perimeter, 5.0);
}

}  // namespace
}  // namespace quorl
