// Dielectric regions and mesh nodes in the pictures: the fills' colours, order and clip,
// the legend and its layout, the extent that includes finite regions, and the SVG that
// draws them and dots the nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "model/LineTokenizer.h"
#include "report/DielectricPicture.h"
#include "report/SvgPicture.h"
#include "solver/InductanceSolver.h"

namespace quorl {
namespace {

using test::ChannelCapture;

const Colour kBackground{255, 255, 196};

/// A ground plane and a strip, with the given extra lines (regions, symm).
Problem StripProblem(const std::string& extra) {
    ChannelCapture capture;
    Problem problem;
    problem.readText(
        "cc strip\nbox -4 4 -0.3 0 0 8 2\nbox -1 1 0.2 0.4 1 6 2\nlambda 0.09 0.09\n" + extra,
        "strip.quorlin");
    EXPECT_TRUE(problem.dataReady) << capture.text();
    return problem;
}

/// The inductance solve of `problem` without its dielectrics (the pictures need only its
/// current density and nodes).
SolveResult SolveWithoutDielectrics(const Problem& problem) {
    Problem plain = problem;
    plain.dielectrics.clear();
    plain.eps = 0.0;
    ChannelCapture capture;
    SolveResult result = InductanceSolver(plain, SolverOptions{}).Run();
    EXPECT_TRUE(result.ok()) << result.message;
    return result;
}

/// The value of attribute `name` in the tag that starts at `at`.
std::string Attribute(const std::string& svg, std::size_t at, const std::string& name) {
    const std::size_t end = svg.find('>', at);
    const std::size_t found = svg.find(" " + name + "=\"", at);
    if (found == std::string::npos || found > end) return {};
    const std::size_t from = found + name.size() + 3;
    return svg.substr(from, svg.find('"', from) - from);
}

/// The start of every tag of `svg` holding `marker`, in document order.
std::vector<std::size_t> Tags(const std::string& svg, const std::string& marker) {
    std::vector<std::size_t> at;
    for (std::size_t i = svg.find(marker); i != std::string::npos; i = svg.find(marker, i + 1))
        at.push_back(svg.rfind('<', i));
    return at;
}

/// Regions from their command lines ("dbox -1 1 0 1 3.9").
std::vector<DielectricRegion> Regions(const std::vector<std::string>& lines) {
    std::vector<DielectricRegion> regions;
    for (const std::string& line : lines) {
        LineTokenizer tokens(line);
        EXPECT_TRUE(tokens.Next());
        const std::string keyword = tokens.token();
        EXPECT_TRUE(ReadDielectricCommand(keyword, tokens, regions)) << line;
    }
    return regions;
}

std::string Hex(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

TEST(DielectricPictureTest, ExtentIncludesFiniteRegionsButNoLayer) {
    // Conductors spanning x -4..4, y 0.2..0.4.
    struct Case {
        std::vector<std::string> regions;
        int symm;
        WorldBox expected;
    };
    const Case cases[] = {
        {{}, 0, {-4, 4, 0.2, 0.4}},
        {{"layer -50 50 11.45"}, 0, {-4, 4, 0.2, 0.4}},
        {{"dbox -6 1 0 2 3.9"}, 0, {-6, 4, 0, 2}},
        {{"dcirc 5 0 1.5 2"}, 0, {-4, 6.5, -1.5, 1.5}},
        {{"dpoly 2 0 0 9 1 0 3", "layer -9 9 2"}, 0, {-4, 9, 0, 3}},
        // Mirror mode: the x axis is in; only a region's part above it counts, and one
        // wholly below adds nothing.
        {{"dbox -6 1 -5 2 3.9"}, 1, {-6, 4, 0, 2}},
        {{"dcirc 9 -9 1 2"}, 1, {-4, 4, 0, 0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regions.empty() ? "none" : c.regions.front());
        Problem problem;
        problem.xMin = -4;
        problem.xMax = 4;
        problem.yMin = 0.2;
        problem.yMax = 0.4;
        problem.symm = c.symm;
        problem.dielectrics = Regions(c.regions);
        const WorldBox box = ProblemExtent(problem);
        EXPECT_DOUBLE_EQ(box.xMin, c.expected.xMin);
        EXPECT_DOUBLE_EQ(box.xMax, c.expected.xMax);
        EXPECT_DOUBLE_EQ(box.yMin, c.expected.yMin);
        EXPECT_DOUBLE_EQ(box.yMax, c.expected.yMax);
    }
}

TEST(DielectricPictureTest, ColoursAreLightDistinctAndApartFromTheViewsOwn) {
    // Light enough for the contours and the current's colours to read over them, never a
    // colour of the current scale (whose channels spread by 100 or more), grey, or the
    // plot's background.
    std::set<std::tuple<int, int, int>> seen;
    for (std::size_t i = 0; i < 100; ++i) {
        const Colour c = DielectricColour(i);
        const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
        EXPECT_GE(low, 160) << i;
        EXPECT_LT(high - low, 100) << i;
        EXPECT_GE(high - low, 20) << i;
        EXPECT_GE(std::max({std::abs(c.r - kBackground.r), std::abs(c.g - kBackground.g),
                            std::abs(c.b - kBackground.b)}),
                  30)
            << i;
        EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << "colour " << i << " repeats";
    }
}

TEST(DielectricPictureTest, LegendListsTheBackgroundThenEachPermittivitySmallestFirst) {
    struct Case {
        double eps;
        std::vector<std::string> regions;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0.0, {}, {}},
        {0.0,
         {"dbox 0 1 0 1 11.45", "layer 2 3 3.9", "dcirc 0 5 1 11.45"},
         {"eps 1 (background)", "eps 3.9", "eps 11.45"}},
        // Values alike in six digits get as many as tell them apart.
        {2.0,
         {"layer 0 1 1.0000002", "layer 1 2 1.0000001"},
         {"eps 2 (background)", "eps 1.0000001", "eps 1.0000002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.empty() ? "no regions" : c.labels.back());
        Problem problem;
        problem.eps = c.eps;
        problem.dielectrics = Regions(c.regions);
        const std::vector<LegendEntry> legend = DielectricLegend(problem, kBackground);
        ASSERT_EQ(legend.size(), c.labels.size());
        for (std::size_t i = 0; i < legend.size(); ++i) {
            EXPECT_EQ(legend[i].label, c.labels[i]);
            EXPECT_EQ(legend[i].colour, i == 0 ? kBackground : DielectricColour(i - 1));
        }
    }
}

TEST(DielectricPictureTest, FillsFollowTheInputOrderWithLayersAcrossThePicture) {
    Problem problem;
    problem.dielectrics = Regions(
        {"layer -1 0 11.45", "dbox -2 2 0 1 3.9", "dpoly 11.45 0 0 1 0 1 1", "dcirc 0 1 0.5 2.5"});
    const WorldBox edges{-30, 40, -5, 6};
    for (const int symm : {0, 1}) {
        SCOPED_TRACE(symm);
        problem.symm = symm;
        const DielectricFills fills = MakeDielectricFills(problem, edges);
        ASSERT_EQ(fills.fills.size(), 4u);
        using Shape = DielectricFill::Shape;
        EXPECT_EQ(fills.fills[0].shape, Shape::Rectangle);
        EXPECT_EQ(fills.fills[0].box, (WorldBox{-30, 40, -1, 0}));
        EXPECT_EQ(fills.fills[1].box, (WorldBox{-2, 2, 0, 1}));
        EXPECT_EQ(fills.fills[2].shape, Shape::Polygon);
        EXPECT_EQ(fills.fills[2].vertices.size(), 3u);
        EXPECT_EQ(fills.fills[3].shape, Shape::Disk);
        EXPECT_DOUBLE_EQ(fills.fills[3].radius, 0.5);
        // One colour per value, by rank: 2.5 < 3.9 < 11.45.
        EXPECT_EQ(fills.fills[0].colour, DielectricColour(2));
        EXPECT_EQ(fills.fills[1].colour, DielectricColour(1));
        EXPECT_EQ(fills.fills[2].colour, DielectricColour(2));
        EXPECT_EQ(fills.fills[3].colour, DielectricColour(0));
        // Mirror mode draws only above the x axis.
        EXPECT_EQ(fills.clip, (WorldBox{-30, 40, symm ? 0.0 : -5.0, 6}));
    }
    problem.dielectrics.clear();
    EXPECT_TRUE(MakeDielectricFills(problem, edges).empty());
}

TEST(DielectricPictureTest, LegendRowsStackInsideTheirPanel) {
    const std::vector<double> widths{50, 120, 80};
    const LegendLayout layout = LayOutLegend(widths, 14, 6);
    ASSERT_EQ(layout.rows.size(), widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        SCOPED_TRACE(i);
        const LegendLayout::Row& row = layout.rows[i];
        EXPECT_GE(row.swatchX, 6);
        EXPECT_GE(row.textX, row.swatchX + row.swatchSize);
        EXPECT_LE(row.textX + widths[i], layout.width - 6);
        EXPECT_LE(row.textY + 14, layout.height - 6);
        if (i > 0) {
            EXPECT_GE(row.textY, layout.rows[i - 1].textY + 14) << "rows overlap";
        }
    }
    EXPECT_GE(layout.rows.front().textY, 6);
    const LegendLayout none = LayOutLegend({}, 14, 6);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.width, 0.0);
    EXPECT_EQ(none.height, 0.0);
}

TEST(DielectricSvgTest, RegionsAreFilledInInputOrderUnderTheContoursWithTheirLegend) {
    struct Case {
        const char* what;
        std::string extra;
        const char* clipY;  // the bottom of the fills' clip
    };
    for (const Case& c : {Case{"plain",
                               "layer -0.3 0.2 11.45\ndbox -2 2 0 0.8 3.9\n"
                               "dcirc 0 1 0.3 11.45\n",
                               nullptr},
                          Case{"mirror",
                               "symm\nlayer -0.3 0.2 11.45\ndbox -2 2 0 0.8 3.9\n"
                               "dcirc 0 1 0.3 11.45\n",
                               "0"}}) {
        SCOPED_TRACE(c.what);
        // In mirror mode the ground plane is the mirror: the strip alone.
        ChannelCapture capture;
        Problem problem;
        problem.readText(std::string(c.clipY ? "box -1 1 0.2 0.4 1 6 2\n"
                                             : "box -4 4 -0.3 0 0 8 2\nbox -1 1 0.2 0.4 1 6 2\n") +
                             "lambda 0.09 0.09\n" + c.extra,
                         "strip.quorlin");
        ASSERT_TRUE(problem.dataReady) << capture.text();
        const std::string svg = SvgPicture(problem, SolveWithoutDielectrics(problem));

        const std::vector<std::size_t> fills = Tags(svg, "class=\"dielectric\"");
        ASSERT_EQ(fills.size(), 3u);
        EXPECT_EQ(svg.compare(fills[0], 5, "<rect"), 0);
        EXPECT_EQ(svg.compare(fills[1], 5, "<rect"), 0);
        EXPECT_EQ(svg.compare(fills[2], 7, "<circle"), 0);
        EXPECT_EQ(Attribute(svg, fills[1], "x"), "-2");
        // The layer reaches across the whole plot, beyond the widest thing in it (the box).
        const double layerX = std::stod(Attribute(svg, fills[0], "x"));
        EXPECT_LT(layerX, -2.0);
        EXPECT_GT(layerX + std::stod(Attribute(svg, fills[0], "width")), 2.0);
        const std::string high = Attribute(svg, fills[0], "fill");
        const std::string low = Attribute(svg, fills[1], "fill");
        EXPECT_EQ(Attribute(svg, fills[2], "fill"), high) << "one colour per permittivity";
        EXPECT_NE(high, low);
        // Under the grid and the contours.
        EXPECT_LT(fills.back(), svg.find("class=\"grid\""));
        EXPECT_LT(fills.back(), svg.find("class=\"cell\""));
        const std::size_t clip = svg.find("<clipPath id=\"dielectric\">");
        ASSERT_NE(clip, std::string::npos);
        if (c.clipY) {
            EXPECT_EQ(Attribute(svg, svg.find("<rect", clip), "y"), c.clipY);
        }

        // The legend: a swatch and a label per value, the background first.
        const std::size_t legend = svg.find("<g class=\"legend\"");
        ASSERT_NE(legend, std::string::npos);
        std::size_t at = legend;
        for (const auto& [label, colour] :
             {std::pair<std::string, std::string>{"eps 1 (background)", Hex(kBackground)},
              {"eps 3.9", low},
              {"eps 11.45", high}}) {
            const std::size_t text = svg.find(">" + label + "</text>", at);
            ASSERT_NE(text, std::string::npos) << label;
            const std::size_t swatch = svg.rfind("<rect", text);
            EXPECT_GT(swatch, at);
            EXPECT_EQ(Attribute(svg, swatch, "fill"), colour) << label;
            at = text;
        }
    }
}

TEST(DielectricSvgTest, NodesOptionDotsEveryNodeOnItsContour) {
    const Problem problem = StripProblem("");
    const SolveResult result = SolveWithoutDielectrics(problem);
    const std::string plain = SvgPicture(problem, result);
    EXPECT_EQ(plain.find("class=\"node\""), std::string::npos);
    EXPECT_EQ(plain.find("dielectric"), std::string::npos);
    EXPECT_EQ(plain.find("legend"), std::string::npos);

    const std::string svg = SvgPicture(problem, result, SvgOptions{true});
    const std::vector<std::size_t> dots = Tags(svg, "class=\"node\"");
    // One cell of the boundary per node.
    EXPECT_EQ(dots.size(), Tags(svg, "class=\"cell\"").size());
    EXPECT_GE(dots.size(), 2u * (8 + 2) + 2u * (6 + 2));
    // Every dot on the outline of one of the two boxes, and over the contours.
    auto onOutline = [](double x, double y, const WorldBox& b) {
        const bool alongX = x >= b.xMin - 1e-9 && x <= b.xMax + 1e-9;
        const bool alongY = y >= b.yMin - 1e-9 && y <= b.yMax + 1e-9;
        return (alongX && (std::fabs(y - b.yMin) < 1e-9 || std::fabs(y - b.yMax) < 1e-9)) ||
               (alongY && (std::fabs(x - b.xMin) < 1e-9 || std::fabs(x - b.xMax) < 1e-9));
    };
    for (const std::size_t dot : dots) {
        const double x = std::stod(Attribute(svg, dot, "cx"));
        const double y = std::stod(Attribute(svg, dot, "cy"));
        EXPECT_TRUE(onOutline(x, y, {-4, 4, -0.3, 0}) || onOutline(x, y, {-1, 1, 0.2, 0.4}))
            << x << ", " << y;
        EXPECT_GT(dot, svg.rfind("class=\"cell\""));
    }
}

}  // namespace
}  // namespace quorl
