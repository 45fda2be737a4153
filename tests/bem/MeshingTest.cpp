/*
 * Checks how boundary elements become a numbered mesh. The first tests take single steps on small
 * shapes with hand-worked results: the choice of an interval count, then the placing of nodes on
 * one element. The later ones run MeshProblem on whole problems and look at its counts, node
 * arrays, lambda values and numbering of unknowns. Nodes and matrix unknowns count from 1,
 * elements and conductors from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "TestSupport.h"
#include "bem/Meshing.h"
#include "support/TestProblems.h"

namespace quorl {
namespace {

using test::CircleElement;
using test::SegmentElement;

using test::MakeProblem;

TEST(MeshingTest, IntervalCounts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double length, meshStep;
        int given, expected;
    };
    // A given count other than 0 wins over the step and is then held within 3 to 500: 10 / 2 would
    // be 5, yet given 1 or -4 yields 3. Otherwise length / step is rounded up, so 700 / 1 is cut
    // to 500 and 1.2 / 1 is raised from 2 to 3. A zero, negative or NaN step yields the minimum,
    // even where the quotient would be infinite.
    const Case cases[] = {
        {10.0, 2.0, 0, 5},  {2.01, 1.0, 0, 3},     {1.2, 1.0, 0, 3},       {700.0, 1.0, 0, 500},
        {3e9, 1.0, 0, 500}, {1.0, 1e-310, 0, 500},  // +infinity
        {10.0, 0.0, 0, 3},  {1e300, 0.0, 0, 3},     // no step
        {10.0, -2.0, 0, 3}, {10.0, nan, 0, 3},     {1e300, -1e-310, 0, 3}, {10.0, 2.0, 1, 3},
        {10.0, 2.0, 2, 3},  {10.0, 2.0, 7, 7},     {10.0, 2.0, 1000, 500}, {10.0, 2.0, -4, 3},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IntervalCount(k.length, k.meshStep, k.given), k.expected)
            << "length " << k.length << ", step " << k.meshStep << ", given " << k.given;
    }
    EXPECT_EQ(kMinIntervals, 3);
    EXPECT_EQ(kMaxIntervals, 500);
}

TEST(MeshingTest, NodesOfSegmentsAndCircles) {
    BoundaryElement segment = SegmentElement(1, 5, 0, 0, 6, 8);  // length 10
    PlaceNodes(segment);
    // Segment nodes sit at the middle of their intervals, t = -1 + (2k - 1) / 5 for five of them,
    // so none falls on an end point. Node 3 has t = 0, the segment's midpoint (3, 4).
    const double t[] = {-0.8, -0.4, 0.0, 0.4, 0.8};
    // One entry more than there are nodes, because index 0 is not a node.
    ASSERT_EQ(segment.nodeT.size(), 6u);
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(segment.nodeT[k], t[k - 1], 1e-15);
    EXPECT_NEAR(segment.nodeX[3], 3.0, 1e-15);
    EXPECT_NEAR(segment.nodeY[3], 4.0, 1e-15);
    EXPECT_NEAR(segment.hMax, 2.0, 1e-14);

    // Bottom, rightmost, top and leftmost point anticlockwise; top first clockwise.
    for (const bool anticlockwise : {true, false}) {
        BoundaryElement circle = CircleElement(1, 4, 0, 0, 1, anticlockwise);
        PlaceNodes(circle);
        const double s = anticlockwise ? 1.0 : -1.0;
        const double x[] = {0, 1, 0, -1}, y[] = {-s, 0, s, 0};
        for (int k = 1; k <= 4; ++k) {
            // Circle nodes sit at the interval ends instead: four intervals give t = -0.5, 0, 0.5
            // and 1.
            EXPECT_NEAR(circle.nodeT[k], -1.0 + 0.5 * k, 1e-15);
            EXPECT_NEAR(circle.nodeX[k], x[k - 1], 1e-10);
            EXPECT_NEAR(circle.nodeY[k], y[k - 1], 1e-10);
        }
        // Spacing is the straight distance between neighbours, 2 sin(45 degrees) = 1.414 for a
        // quarter turn, not the arc of 1.571.
        EXPECT_NEAR(circle.hMax, std::sqrt(2.0), 1e-10);  // the closing gap does not count
    }
}

TEST(MeshingTest, NumberingWithAndWithoutTheGround) {
    struct Case {
        std::vector<BoundaryElement> elements;
        int symm;
        std::int64_t size;
        std::vector<int> conductorIndex;
    };
    // The size is two unknowns per interval plus one per conductor that has an unknown: 2 * (3 +
    // 4) + 2 = 16, and 2 * (3 + 4 + 3) + 3 = 23 with the ground. Conductor unknowns follow those
    // of the elements, hence 15 and 16, or 21 to 23; index 0 means the conductor has none.
    const Case cases[] = {
        {{SegmentElement(1, 3, 0, 0, 1, 0), SegmentElement(2, 4, 0, 1, 1, 1)}, 0, 16, {0, 15, 16}},
        {{SegmentElement(1, 3, 0, 0, 1, 0), SegmentElement(2, 4, 0, 1, 1, 1),
          SegmentElement(0, 3, 0, 2, 1, 2)},
         0,
         23,
         {21, 22, 23}},
        // Mirror mode: conductor 0 has no unknown.
        {{SegmentElement(1, 3, 0, 1, 1, 1), SegmentElement(2, 4, 0, 2, 1, 2)}, 1, 16, {0, 15, 16}},
    };
    for (const Case& k : cases) {
        const Discretisation mesh = MeshProblem(MakeProblem(k.elements, {}, k.symm), {});
        EXPECT_EQ(mesh.numbering.SystemSize(), k.size);
        // The first element has 3 intervals in every case, so 2 * 3 unknowns lie before the
        // second.
        EXPECT_EQ(mesh.numbering.ElementBase(1), 6);
        for (int c = 0; c <= 2; ++c) {
            EXPECT_EQ(mesh.numbering.ConductorUnknown(c),
                      k.conductorIndex[static_cast<std::size_t>(c)]);
        }
    }
}

TEST(MeshingTest, CountsFromTheMeshStepThenRefinedOrGraded) {
    // A 10 um segment without a count and a circle with 6; mesh step 2 um.
    Problem problem = MakeProblem(
        {SegmentElement(1, 0, 0, 0, 10, 0), CircleElement(2, 6, 0, 5, 1, true)}, {0.1, 0.2, 0.3});
    problem.meshStep = 2.0;
    DiscretisationOptions options;
    const Discretisation uniform = MeshProblem(problem, options);
    ASSERT_EQ(uniform.elements.size(), 2u);
    EXPECT_EQ(uniform.elements[0].ni, 5);
    EXPECT_EQ(uniform.elements[1].ni, 6);
    // The problem lists lambda by conductor, the mesh by element: conductors 1 and 2 pick 0.2 and
    // 0.3.
    EXPECT_EQ(uniform.lambdas, (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(uniform.numbering.SystemSize(), 2 * (5 + 6) + 2);
    EXPECT_EQ(uniform.elements[0].nodeT.size(), 6u);
    EXPECT_EQ(problem.elements[0].ni, 0) << "the problem keeps its own elements";

    options.refinement = 3;
    const Discretisation refined = MeshProblem(problem, options);
    // Refinement multiplies computed and given counts alike: 5 * 3 and 6 * 3.
    EXPECT_EQ(refined.elements[0].ni, 15);
    EXPECT_EQ(refined.elements[1].ni, 18);
    EXPECT_NEAR(refined.elements[0].hMax, 10.0 / 15, 1e-12);

    // Graded: the segment's free ends draw its nodes toward them; the cap of half a
    // lambda (0.1 um) raises its count.
    options.refinement = 1;
    options.graded = true;
    const Discretisation graded = MeshProblem(problem, options);
    const BoundaryElement& edge = graded.elements[0];
    // Lambda is 0.2 on this conductor, so intervals of at most 0.1 need at least 10 / 0.1 = 100.
    EXPECT_GE(edge.ni, 100);
    EXPECT_LT(edge.nodeT[2] - edge.nodeT[1], edge.nodeT[edge.ni / 2 + 1] - edge.nodeT[edge.ni / 2]);
}

}  // namespace
}  // namespace quorl
