// The real program in a real window: Xvfb, xdotool and ImageMagick's import drive and
// watch it as a person would. Screenshots stay in test-output/ under the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "Clipboard.h"
#include "Screenshot.h"
#include "XvfbDisplay.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const Rgb kBackground{255, 255, 196};
const Rgb kBlack{0, 0, 0};
const Rgb kMirrorBlue{0, 0, 220};
const Rgb kAxisGrey{100, 100, 100};
/// The light-yellow background inverted by the rubber band.
const Rgb kInvertedBackground{0, 0, 59};
/// The grid (its dots blended with the background) inverted.
const Rgb kInvertedGrid{48, 48, 55};
/// Colours of the toolbar pictures, to find the tools on the screen.
const Rgb kRunGreen{0, 180, 0};
const Rgb kHelpBlue{30, 90, 210};
const Rgb kFolderYellow{232, 184, 74};
const Rgb kPicturePurple{122, 60, 180};
/// The ends of the current-density colour scale: no current, the largest.
const Rgb kScaleLow{40, 90, 255};
const Rgb kScaleHigh{220, 0, 0};
/// The margins of the view that hold the axis numbers and the colour bar.
const Rgb kMargin{232, 236, 240};
/// The background of the editor's line with a read error.
const Rgb kErrorLine{255, 190, 190};

/// The frame opens at (50, 50) with 960 x 680 pixels.
const PixelRect kFrameArea{50, 50, 960, 680};
/// The menu bar and the toolbar below it.
const PixelRect kToolbarArea{50, 50, 400, 90};
/// A pointer position off the frame, so that no scrollbar of the view shows.
const char* const kAway = "mousemove 1020 764";

/// A fresh empty directory under the build tree, named after the running test; its
/// screenshots stay there.
std::string FreshTestDirectory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::current_path() / "test-output" /
                         (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

/// An example file, copied with every "invisible" line dropped and `extra` appended.
std::string CopyExample(const std::string& name, const std::string& directory,
                        const std::string& extra = "") {
    std::ifstream in(std::string(QUORL_SOURCE_DIR) + "/examples/" + name);
    const std::string path = directory + "/" + name;
    std::ofstream out(path);
    std::string line;
    while (std::getline(in, line))
        if (line != "invisible") out << line << "\n";
    out << extra;
    return path;
}

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

/// Pixel of a world point in a view that shows the coax (full extent +-4 um, wider than
/// tall): the padded height of 8.8 um fills the view's height.
struct CoaxMapping {
    PixelRect view;
    double scale;  // pixels per micrometre
    int X(double x) const { return view.x + view.width / 2 + static_cast<int>(x * scale); }
    int Y(double y) const { return view.y + view.height / 2 - static_cast<int>(y * scale); }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed, so the window tests cannot run "
                            "(scripts/install-deps.sh installs it)";
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        directory_ = FreshTestDirectory();
        runDirectory_ = directory_ + "/run";
        fs::create_directories(runDirectory_);
    }

    void TearDown() override {
        quorl_.reset();  // the program goes before its display
        display_.reset();
    }

    void StartQuorl(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QUORL_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Launch launch;
        launch.argv = std::move(argv);
        launch.directory = runDirectory_;
        // The recent files go to $HOME/.quorl: the test's own directory.
        launch.environment = {
            {"DISPLAY", display_->name()}, {"NO_AT_BRIDGE", "1"}, {"HOME", directory_}};
        quorl_ = std::make_unique<ChildProcess>(launch, directory_ + "/stdout.txt",
                                                directory_ + "/stderr.txt");
    }

    /// Whether a window name matches `pattern`: "^text$" the whole name, "^text" its
    /// start (case-sensitive, unlike xdotool's own search).
    static bool NameMatches(const std::string& name, const std::string& pattern) {
        const bool whole = pattern.size() > 1 && pattern.back() == '$';
        const std::string text = pattern.substr(1, pattern.size() - 1 - (whole ? 1 : 0));
        return whole ? name == text : name.rfind(text, 0) == 0;
    }

    /// The ids of the shown windows whose names match `pattern` (see NameMatches).
    std::vector<std::string> ShownWindows(const std::string& pattern) {
        std::vector<std::string> matching;
        std::istringstream ids(display_->Run("xdotool search --onlyvisible --name ."));
        for (std::string id; ids >> id;)
            if (NameMatches(WindowName(id), pattern)) matching.push_back(id);
        return matching;
    }

    /// The id of the first shown window whose name matches `pattern`, or "" after 15 s.
    std::string WaitForWindow(const std::string& pattern) {
        for (int i = 0; i < 150; ++i) {
            const std::vector<std::string> ids = ShownWindows(pattern);
            if (!ids.empty()) return ids.front();
            std::this_thread::sleep_for(milliseconds(100));
        }
        return "";
    }

    bool WaitForWindowGone(const std::string& pattern) {
        for (int i = 0; i < 100; ++i) {
            if (ShownWindows(pattern).empty()) return true;
            std::this_thread::sleep_for(milliseconds(100));
        }
        return false;
    }

    std::string WindowName(const std::string& id) {
        std::string name = display_->Run("xdotool getwindowname " + id);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    WindowGeometry Geometry(const std::string& id) {
        const std::string text = display_->Run("xdotool getwindowgeometry " + id);
        WindowGeometry g;
        if (const std::size_t at = text.find("Position: "); at != std::string::npos)
            std::sscanf(text.c_str() + at, "Position: %d,%d", &g.x, &g.y);
        if (const std::size_t at = text.find("Geometry: "); at != std::string::npos)
            std::sscanf(text.c_str() + at, "Geometry: %dx%d", &g.width, &g.height);
        return g;
    }

    /// Lets the program finish drawing (and GTK's overlay scrollbars fade out).
    static void Settle() { std::this_thread::sleep_for(milliseconds(1500)); }

    Screenshot Shoot(const std::string& name) {
        Screenshot shot(*display_, directory_ + "/" + name);
        EXPECT_TRUE(shot.ok()) << "no screenshot " << name;
        return shot;
    }

    void Mouse(const std::string& actions) {
        display_->Run("xdotool " + actions);
        std::this_thread::sleep_for(milliseconds(200));
    }

    /// Waits (up to a minute) until the computation of a file with "run" has ended: the
    /// Run tool is green again.
    bool WaitForComputation() {
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(milliseconds(200));
            if (Shoot("waiting").Count(kToolbarArea, kRunGreen) > 0) return true;
        }
        return false;
    }

    /// Starts Quorl on a file with "run", waits for its window and the computation, moves
    /// the mouse out of the view and lets it settle: the frame's id, empty when the window
    /// did not appear or the computation did not end.
    std::string StartComputed(const std::string& input) {
        StartQuorl({input});
        const std::string frame = WaitForWindow("^Quorl:  ");
        if (frame.empty() || !WaitForComputation()) return {};
        Mouse(kAway);
        Settle();
        return frame;
    }

    /// Clicks the centre of the toolbar picture drawn in `colour`.
    void ClickTool(const Screenshot& shot, Rgb colour) {
        const PixelRect box = shot.BoundingBox(kToolbarArea, colour);
        ASSERT_GT(box.width, 0) << "tool picture not found on the toolbar";
        Mouse("mousemove " + std::to_string(box.x + box.width / 2) + " " +
              std::to_string(box.y + box.height / 2) + " click 1");
    }

    /// Closes a dialog with the keyboard (without a window manager the dialog usually
    /// has the focus already; focusing it may fail harmlessly).
    void PressReturnIn(const std::string& id) {
        display_->Run("xdotool windowfocus " + id);
        display_->Run("xdotool key Return");
    }

    /// Gives the frame the keyboard and presses `keys` (xdotool key names).
    void PressIn(const std::string& frame, const std::string& keys) {
        display_->Run("xdotool windowfocus " + frame);
        std::this_thread::sleep_for(milliseconds(200));
        display_->Run("xdotool key " + keys);
        std::this_thread::sleep_for(milliseconds(300));
    }

    /// The client area of the view: the plot and its margins.
    static PixelRect ViewArea(const Screenshot& shot) {
        const PixelRect plot = shot.BoundingBox(kFrameArea, kBackground);
        const PixelRect margin = shot.BoundingBox(kFrameArea, kMargin);
        if (margin.width == 0) return plot;
        const int x = std::min(plot.x, margin.x), y = std::min(plot.y, margin.y);
        return {x, y, std::max(plot.x + plot.width, margin.x + margin.width) - x,
                std::max(plot.y + plot.height, margin.y + margin.height) - y};
    }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<ChildProcess> quorl_;
    std::string directory_;
    std::string runDirectory_;
};

TEST_F(WindowTest, WithoutArgumentOpensAnEmptyFrameAndWritesNoLog) {
    StartQuorl({});
    const std::string frame = WaitForWindow("^Quorl $");
    ASSERT_FALSE(frame.empty()) << "no window titled \"Quorl \"";
    const WindowGeometry g = Geometry(frame);
    EXPECT_EQ(g.x, 50);
    EXPECT_EQ(g.y, 50);
    EXPECT_EQ(g.width, 960);
    EXPECT_EQ(g.height, 680);
    Settle();
    const Screenshot shot = Shoot("empty-frame");
    const PixelRect view = shot.BoundingBox(kFrameArea, kBackground);
    // The view takes the upper left part, beside the editor and over the report.
    EXPECT_GT(view.width, 560);
    EXPECT_GT(view.height, 300);
    EXPECT_LT(view.width, 760);
    EXPECT_EQ(shot.Count(kFrameArea, kMargin), 0) << "no axis numbers before a file is read";
    EXPECT_EQ(shot.Count(view, kBlack), 0) << "nothing may be drawn before a file is read";
    EXPECT_GT(shot.Count(view, kBackground), view.width * view.height * 95 / 100);
    EXPECT_TRUE(fs::is_empty(runDirectory_)) << "no log file without an input file";

    // Closing the frame (a window manager's close button) ends the program normally.
    ASSERT_TRUE(display_->RequestClose(frame));
    EXPECT_EQ(quorl_->Wait(milliseconds(10000)), 0);
    EXPECT_EQ(ReadFile(directory_ + "/stdout.txt"), "");
}

TEST_F(WindowTest, OpenReadsTheChosenFileAndCancelChangesNothing) {
    CopyExample("coax.quorlin", runDirectory_);
    StartQuorl({});
    const std::string frame = WaitForWindow("^Quorl $");
    ASSERT_FALSE(frame.empty());
    Settle();
    const Screenshot start = Shoot("before-open");
    const PixelRect view = start.BoundingBox(kFrameArea, kBackground);

    ClickTool(start, kFolderYellow);
    std::string dialog = WaitForWindow("^Open Quorl input file;$");
    ASSERT_FALSE(dialog.empty()) << "no file dialog";
    display_->Run("xdotool key Escape");
    ASSERT_TRUE(WaitForWindowGone("^Open Quorl input file;$"));
    EXPECT_EQ(WindowName(frame), "Quorl ") << "a cancelled dialog changes nothing";

    // The dialog starts in the program's current directory: the file's name, typed into
    // the location field (Ctrl+L), is enough.
    ClickTool(start, kFolderYellow);
    dialog = WaitForWindow("^Open Quorl input file;$");
    ASSERT_FALSE(dialog.empty());
    Settle();
    display_->Run("xdotool key ctrl+l");
    display_->Run("xdotool type --delay 50 coax.quorlin");
    display_->Run("xdotool key Return");
    ASSERT_TRUE(WaitForWindowGone("^Open Quorl input file;$"));
    const std::string path = fs::canonical(runDirectory_).string() + "/coax.quorlin";
    ASSERT_FALSE(WaitForWindow("^Quorl: /").empty());
    EXPECT_EQ(WindowName(frame), "Quorl: " + path);
    Mouse(kAway);
    Settle();
    const Screenshot opened = Shoot("after-open");
    // The plot leaves margins for the axis numbers once a file is read.
    const PixelRect plot = opened.BoundingBox(kFrameArea, kBackground);
    EXPECT_LT(plot.width, view.width);
    const CoaxMapping at{plot, plot.height / 8.8};
    for (double r : {1.0, 3.0, 4.0}) EXPECT_TRUE(opened.Near(at.X(r), at.Y(0), 2, kBlack));
}

TEST_F(WindowTest, OpeningAnotherFileShowsItWholeWithoutTheOldZoomOrCurrent) {
    // The coax computed at start-up and zoomed onto its wire; then the wire over its
    // mirror (radius 0.5 um about (0, 1.5)) is opened: it must fill the view's height
    // with its ground axis, in black.
    const std::string coax = CopyExample("coax.quorlin", runDirectory_, "run\n");
    CopyExample("wire-over-mirror.quorlin", runDirectory_);
    StartQuorl({coax});
    ASSERT_FALSE(WaitForWindow("^Quorl:  ").empty());
    ASSERT_TRUE(WaitForComputation());
    Settle();
    const Screenshot computed = Shoot("coax-computed");
    const PixelRect view = computed.BoundingBox(kFrameArea, kBackground);
    const CoaxMapping at{view, view.height / 8.8};
    Mouse("mousemove " + std::to_string(at.X(1)) + " " + std::to_string(at.Y(-1)) + " mousedown 1");
    Mouse("mousemove " + std::to_string(at.X(-1)) + " " + std::to_string(at.Y(1)) + " mouseup 1");
    Settle();

    ClickTool(computed, kFolderYellow);
    ASSERT_FALSE(WaitForWindow("^Open Quorl input file;$").empty());
    Settle();
    display_->Run("xdotool key ctrl+l");
    display_->Run("xdotool type --delay 50 wire-over-mirror.quorlin");
    display_->Run("xdotool key Return");
    ASSERT_TRUE(WaitForWindowGone("^Open Quorl input file;$"));
    ASSERT_FALSE(WaitForWindow("^Quorl: /").empty());
    Mouse(kAway);
    Settle();
    const Screenshot opened = Shoot("wire-opened");
    EXPECT_EQ(opened.Count(view, kScaleHigh), 0) << "the coax's current is still shown";
    EXPECT_EQ(opened.Count(view, kScaleLow), 0) << "the coax's current is still shown";
    // The whole extent, y = 0..2 with 5 % margins, is the view's height: the wire's
    // diameter is 1/2.2 of it, the axis 0.1/2.2 above the bottom.
    const PixelRect wire = opened.BoundingBox(view, kBlack);
    EXPECT_NEAR(wire.height, view.height / 2.2, 4) << "the view does not show the new file whole";
    const PixelRect blue = opened.BoundingBox(view, kMirrorBlue);
    EXPECT_GT(blue.width, view.width * 9 / 10);
    EXPECT_NEAR(blue.y + blue.height / 2, view.y + view.height * (1 - 0.1 / 2.2), 4);
}

TEST_F(WindowTest, DrawsTheFileZoomsToADraggedRectangleAndResetsOnRightClick) {
    const std::string input = CopyExample("coax.quorlin", runDirectory_);
    StartQuorl({input});
    const std::string frame = WaitForWindow("^Quorl:  ");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(WindowName(frame), "Quorl:  " + input);
    Settle();
    const Screenshot whole = Shoot("coax-whole");
    const PixelRect view = whole.BoundingBox(kFrameArea, kBackground);
    ASSERT_GT(view.width, view.height) << "the test assumes a view wider than tall";
    const CoaxMapping at{view, view.height / 8.8};

    // The three circles (radius 1, 3, 4 about the origin) where their extremes must be,
    // and none half-way between the wire and the shell.
    for (double r : {1.0, 3.0, 4.0}) {
        EXPECT_TRUE(whole.Near(at.X(r), at.Y(0), 2, kBlack)) << "r = " << r << " right";
        EXPECT_TRUE(whole.Near(at.X(-r), at.Y(0), 2, kBlack)) << "r = " << r << " left";
        EXPECT_TRUE(whole.Near(at.X(0), at.Y(r), 2, kBlack)) << "r = " << r << " top";
        EXPECT_TRUE(whole.Near(at.X(0), at.Y(-r), 2, kBlack)) << "r = " << r << " bottom";
    }
    EXPECT_FALSE(whole.Near(at.X(2), at.Y(0), 3, kBlack));
    EXPECT_FALSE(whole.Near(at.X(0), at.Y(-2), 3, kBlack));
    EXPECT_GT(whole.Count(view, kBackground), view.width * view.height / 2);

    // Drag a rectangle around the wire, from its bottom right to its top left.
    const int x0 = at.X(1), y0 = at.Y(-1), x1 = at.X(-1), y1 = at.Y(1);
    Mouse("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1");
    Mouse("mousemove " + std::to_string((x0 + x1) / 2) + " " + std::to_string((y0 + y1) / 2));
    Mouse("mousemove " + std::to_string(x1) + " " + std::to_string(y1));
    const Screenshot dragging = Shoot("coax-dragging");
    // The top side lies on a grid line: over its dots the inversion is dark grey.
    const PixelRect topSide{x1 + 4, y1, x0 - x1 - 8, 1};
    const int invertedOnTop =
        dragging.Count(topSide, kInvertedBackground) + dragging.Count(topSide, kInvertedGrid);
    EXPECT_GT(invertedOnTop, (x0 - x1) / 4) << "the rubber band's top side is not drawn";
    Mouse("mouseup 1");
    Settle();

    // The wire now fills the view as the outer shell did; the shell is out of sight.
    const Screenshot zoomed = Shoot("coax-zoomed");
    for (auto [x, y] : {std::pair{4.0, 0.0}, {-4.0, 0.0}, {0.0, 4.0}, {0.0, -4.0}})
        EXPECT_TRUE(zoomed.Near(at.X(x), at.Y(y), 3, kBlack)) << "wire edge at " << x << "," << y;
    EXPECT_FALSE(zoomed.Near(at.X(3), at.Y(0), 3, kBlack));
    EXPECT_FALSE(zoomed.Near(at.X(0), at.Y(0), 3, kInvertedBackground)) << "band left behind";

    Mouse("mousemove " + std::to_string(at.X(0)) + " " + std::to_string(at.Y(2)) + " click 3");
    Mouse(kAway);
    Settle();
    const Screenshot reset = Shoot("coax-reset");
    // The overlay scrollbars at the right and bottom edges are left out.
    const PixelRect inner{view.x, view.y, view.width - 12, view.height - 12};
    EXPECT_LT(reset.Differences(whole, inner), inner.width * inner.height / 1000)
        << "right click must show the whole geometry again";
}

TEST_F(WindowTest, MirrorModeDrawsTheXAxisThickAndBlue) {
    // The stripline's x axis runs between its two ground planes, through the strip: grey
    // and dashed. In mirror mode (a strip above the axis, which is its ground) it is
    // three pixels thick and blue, across the whole plot.
    for (bool symm : {true, false}) {
        SCOPED_TRACE(symm ? "symm" : "no symm");
        std::string input = runDirectory_ + "/strip-over-mirror.quorlin";
        if (symm) {
            std::ofstream(input) << "cc strip over the mirror\nbox -2 2 0.5 0.7 1 20 4\n"
                                    "lambda 0.1 0.1\nsymm\n";
        } else {
            input = CopyExample("stripline.quorlin", runDirectory_);
        }
        StartQuorl({input});
        ASSERT_FALSE(WaitForWindow("^Quorl:  ").empty());
        Mouse(kAway);
        Settle();
        const Screenshot shot = Shoot(symm ? "strip-symm" : "stripline");
        const PixelRect view = shot.BoundingBox(kFrameArea, kBackground);
        if (symm) {
            const PixelRect blue = shot.BoundingBox(view, kMirrorBlue);
            EXPECT_GE(blue.height, 3);
            EXPECT_LE(blue.height, 4);
            EXPECT_GT(blue.width, view.width * 9 / 10);
            EXPECT_GT(shot.Count(blue, kMirrorBlue), 2 * view.width) << "three pixels thick";
            const PixelRect strip = shot.BoundingBox(view, kBlack);
            EXPECT_LT(strip.y + strip.height, blue.y) << "the strip lies above the axis";
        } else {
            const PixelRect axisBand{view.x, view.y + view.height / 2 - 3, view.width, 7};
            EXPECT_EQ(shot.Count(view, kMirrorBlue), 0);
            EXPECT_GT(shot.Count(axisBand, kAxisGrey), view.width / 4) << "grey dashed x axis";
        }
        quorl_.reset();
    }
}

TEST_F(WindowTest, MirrorExampleShowsItsGroundAxisBelowTheWire) {
    // The wire spans y = 1..2 um: the fitted view must reach down to the axis y = 0.
    const std::string input = CopyExample("wire-over-mirror.quorlin", runDirectory_);
    StartQuorl({input});
    ASSERT_FALSE(WaitForWindow("^Quorl:  ").empty());
    Settle();
    const Screenshot shot = Shoot("wire-over-mirror");
    const PixelRect view = shot.BoundingBox(kFrameArea, kBackground);
    const PixelRect blue = shot.BoundingBox(view, kMirrorBlue);
    EXPECT_GT(blue.width, view.width * 9 / 10) << "the ground axis is not on screen";
    const PixelRect wire = shot.BoundingBox(view, kBlack);
    ASSERT_GT(wire.height, 0);
    EXPECT_GT(blue.y, wire.y + wire.height) << "the axis must lie below the wire";
}

TEST_F(WindowTest, RunColoursTheBoundaryByCurrentDensityAndDrawsTheColourBar) {
    // The coax: the wire carries the largest current density (red), the shell's outer
    // surface none (the low end, blue); the colour bar stands in the view's right part.
    const std::string input = CopyExample("coax.quorlin", runDirectory_, "run\n");
    ASSERT_FALSE(StartComputed(input).empty());
    const Screenshot shot = Shoot("coax-current");
    const PixelRect view = shot.BoundingBox(kFrameArea, kBackground);
    const CoaxMapping at{view, view.height / 8.8};
    for (auto [x, y] : {std::pair{-1.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
        EXPECT_TRUE(shot.Near(at.X(x), at.Y(y), 2, kScaleHigh)) << "wire at " << x << "," << y;
        EXPECT_FALSE(shot.Near(at.X(x), at.Y(y), 3, kBlack))
            << "black contour at " << x << "," << y;
        EXPECT_TRUE(shot.Near(at.X(4 * x), at.Y(4 * y), 2, kScaleLow))
            << "shell at " << 4 * x << "," << 4 * y;
    }
    // The bar: in the margin right of the plot, a few pixels wide, with the scale's low
    // end in the same columns below its top; the plot's right edge leaves the shell clear.
    EXPECT_GT(view.x + view.width, at.X(4) + 2) << "the plot ends before the shell";
    const PixelRect margin = shot.BoundingBox(kFrameArea, kMargin);
    const PixelRect right{view.x + view.width, view.y,
                          margin.x + margin.width - view.x - view.width, view.height};
    ASSERT_GT(right.width, 40) << "no margin for the colour bar";
    const PixelRect top = shot.BoundingBox(right, kScaleHigh);
    ASSERT_GT(top.width, 0) << "no colour bar";
    EXPECT_GE(top.width, 10);
    EXPECT_LE(top.width, 30);
    EXPECT_GE(shot.Count({top.x, top.y + top.height, top.width, view.height / 2}, kScaleLow),
              top.width)
        << "the bar's low end is missing";
}

TEST_F(WindowTest, ChoosingAnotherDrivenConductorRedrawsItsCurrent) {
    // Two strips left and right of x = 0: the driven one has the largest current (red).
    const std::string input = CopyExample("coupled-microstrips.quorlin", runDirectory_, "run\n");
    ASSERT_FALSE(StartComputed(input).empty());
    // Zoom onto the strips (x -2..2 um, y -0.5..1 um): the whole extent, 33 um padded,
    // fills the plot's width about its centre (0, 0.05).
    const PixelRect plot = Shoot("driven-whole").BoundingBox(kFrameArea, kBackground);
    const double scale = plot.width / 33.0;
    const auto px = [&](double x) {
        return std::to_string(plot.x + plot.width / 2 + static_cast<int>(x * scale));
    };
    const auto py = [&](double y) {
        return std::to_string(plot.y + plot.height / 2 - static_cast<int>((y - 0.05) * scale));
    };
    Mouse("mousemove " + px(-2) + " " + py(1) + " mousedown 1");
    Mouse("mousemove " + px(0) + " " + py(0));
    Mouse("mousemove " + px(2) + " " + py(-0.5) + " mouseup 1");
    Mouse(kAway);
    Settle();
    const Screenshot first = Shoot("driven-1");
    const PixelRect view = first.BoundingBox(kFrameArea, kBackground);
    const int middle = view.x + view.width / 2;
    const PixelRect geometry{view.x, view.y, view.width * 3 / 4, view.height};  // not the bar
    const PixelRect red1 = first.BoundingBox(geometry, kScaleHigh);
    ASSERT_GT(red1.width, 0);
    EXPECT_LT(red1.x + red1.width, middle) << "conductor 1 (left) is not the driven one";

    // The choice stands at the toolbar's right end: open it, take the next entry.
    const PixelRect tool = first.BoundingBox(kToolbarArea, kPicturePurple);
    ASSERT_GT(tool.width, 0);
    const int row = tool.y + tool.height / 2;
    const Rgb toolbar = first.At(tool.x - 4, row);
    int choiceRight = 0;
    for (int x = kFrameArea.x + kFrameArea.width - 2; x > tool.x + tool.width && choiceRight == 0;
         --x)
        if (!(first.At(x, row) == toolbar)) choiceRight = x;
    ASSERT_GT(choiceRight, 0) << "no choice on the toolbar";
    Mouse("mousemove " + std::to_string(choiceRight - 12) + " " + std::to_string(row) + " click 1");
    Settle();
    display_->Run("xdotool key Down Return");
    Mouse(kAway);
    // The new picture needs a computation of its own: wait for it.
    PixelRect red2;
    for (int i = 0; i < 60 && !(red2.width > 0 && red2.x > middle); ++i) {
        std::this_thread::sleep_for(milliseconds(500));
        red2 = Shoot("driven-2").BoundingBox(geometry, kScaleHigh);
    }
    EXPECT_GT(red2.width, 0);
    EXPECT_GT(red2.x, middle) << "conductor 2 (right) is not shown driven";
}

TEST_F(WindowTest, SavePictureWritesAPngOfTheViewsSize) {
    const std::string input = CopyExample("coax.quorlin", runDirectory_);
    StartQuorl({input});
    ASSERT_FALSE(WaitForWindow("^Quorl:  ").empty());
    Settle();
    const Screenshot shot = Shoot("before-save");
    const PixelRect view = ViewArea(shot);
    ClickTool(shot, kPicturePurple);
    ASSERT_FALSE(WaitForWindow("^Save picture$").empty()) << "no save dialog";
    Settle();
    // The name field has the focus with the proposed name selected.
    const std::string path = runDirectory_ + "/view.png";
    display_->Run("xdotool key ctrl+a");
    display_->Run("xdotool type --delay 30 '" + path + "'");
    // The name field completes what was typed; on a busy machine its completion can
    // still be open when Return comes, which then takes the completion only.
    Settle();
    display_->Run("xdotool key Return");
    if (!WaitForWindowGone("^Save picture$")) display_->Run("xdotool key Return");
    ASSERT_TRUE(WaitForWindowGone("^Save picture$"));
    // The file exists before it is written through: wait for the PNG's closing chunk.
    for (int i = 0; i < 50 && ReadFile(path).find("IEND") == std::string::npos; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    const std::string png = ReadFile(path);
    ASSERT_GT(png.size(), 24u) << "no picture written";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto number = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // The plot and its margins are the client area, give or take the sunken border.
    EXPECT_NEAR(static_cast<int>(number(16)), view.width, 2);
    EXPECT_NEAR(static_cast<int>(number(20)), view.height, 2);
}

TEST_F(WindowTest, FileAskingForRunIsComputedAtOnceWhileTheWindowStaysDrawn) {
    // Two finely meshed wires: about a thousand unknowns, seconds of computation.
    const std::string input = runDirectory_ + "/wires.quorlin";
    std::ofstream(input) << "cc two wires\nel c 1 500 0 1.5 0.5 0\nel c 2 500 0 3.5 0.5 0\n"
                            "lambda 0.09 0.09 0.09\nsymm\nrun\n";
    StartQuorl({input});
    ASSERT_FALSE(WaitForWindow("^Quorl:  ").empty());
    // While it computes, Run and About are disabled and the view is drawn.
    const PixelRect toolbar = kToolbarArea;
    bool sawBusy = false;
    for (int i = 0; i < 200 && !sawBusy; ++i) {
        const Screenshot shot = Shoot("computing");
        const PixelRect view = shot.BoundingBox(kFrameArea, kBackground);
        // Run and About both disabled (their pictures greyed), the view drawn.
        sawBusy = shot.Count(toolbar, kRunGreen) == 0 && shot.Count(toolbar, kHelpBlue) == 0 &&
                  shot.Count(view, kBlack) > 0;
    }
    EXPECT_TRUE(sawBusy)
        << "no computation seen: Run and About were never disabled over a drawn view";
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
        std::this_thread::sleep_for(milliseconds(200));
        done = Shoot("computed").Count(toolbar, kRunGreen) > 0;
    }
    EXPECT_TRUE(done) << "Run is not enabled again after the computation";
    EXPECT_TRUE(quorl_->Running());
}

TEST_F(WindowTest, RunWithoutDataAndAboutShowTheirBoxes) {
    StartQuorl({});
    ASSERT_FALSE(WaitForWindow("^Quorl $").empty());
    Settle();
    const Screenshot start = Shoot("toolbar");

    ClickTool(start, kRunGreen);
    const std::string noData = WaitForWindow("^Quorl$");
    ASSERT_FALSE(noData.empty()) << "Run without data must show a box captioned \"Quorl\"";
    Settle();
    Shoot("no-data-box");
    const WindowGeometry noDataSize = Geometry(noData);
    PressReturnIn(noData);
    ASSERT_TRUE(WaitForWindowGone("^Quorl$"));

    ClickTool(start, kHelpBlue);
    const std::string about = WaitForWindow("^Quorl$");
    ASSERT_FALSE(about.empty()) << "About must show a box captioned \"Quorl\"";
    Settle();
    Shoot("about-box");
    // Four lines of text against one.
    EXPECT_GT(Geometry(about).height, noDataSize.height);
    PressReturnIn(about);
    EXPECT_TRUE(WaitForWindowGone("^Quorl$"));
    EXPECT_TRUE(quorl_->Running()) << "closing a box must leave the frame";
}

TEST_F(WindowTest, UnwritableLogIsRefusedInABoxAndOnStandardError) {
    // A directory where the log file should go cannot be opened as a file, not even by root.
    const std::string input = CopyExample("coax.quorlin", runDirectory_);
    fs::create_directory(input + ".log");
    StartQuorl({input});
    const std::string box = WaitForWindow("^Message$");
    ASSERT_FALSE(box.empty()) << "no \"Message\" box";
    Settle();
    Shoot("refusal-box");
    EXPECT_TRUE(ShownWindows("^Quorl").empty()) << "no frame may open";
    PressReturnIn(box);
    EXPECT_EQ(quorl_->Wait(milliseconds(10000)), 1);
    const std::string refusal = ReadFile(directory_ + "/stderr.txt");
    EXPECT_EQ(refusal.rfind("quorl: Can not open file  " + input + ".log", 0), 0u) << refusal;
}

/// The rows of the matrix under `title` in a report: `count` lines of numbers.
std::vector<std::vector<std::string>> ReportMatrix(const std::string& report,
                                                   const std::string& title, int count) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = report.find(title + "\n\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(report.substr(at + title.size() + 2));
    std::string line;
    for (int i = 0; i < count && std::getline(lines, line); ++i) {
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words),
                          std::istream_iterator<std::string>());
    }
    return rows;
}

/// The rows of the table under `title` in tab-separated text, without their labels.
std::vector<std::vector<std::string>> CopiedTable(const std::string& text,
                                                  const std::string& title) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = text.find(title + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(text.substr(at + title.size() + 1));
    std::string line;
    std::getline(lines, line);  // the column labels
    while (std::getline(lines, line) && !line.empty()) {
        std::vector<std::string>& row = rows.emplace_back();
        std::istringstream cells(line);
        std::string cell;
        std::getline(cells, cell, '\t');  // the row label
        while (std::getline(cells, cell, '\t')) row.push_back(cell);
    }
    return rows;
}

TEST_F(WindowTest, ResultsPanelShowsTheReportsNumbersAndCopiesThem) {
    // Two coupled strips in a dielectric: the inductance and capacitance matrices the
    // panel copies (Run > Copy results, Ctrl+Shift+C) are the batch report's numbers.
    const std::string input =
        CopyExample("coupled-microstrips.quorlin", runDirectory_, "eps 4\nrun\n");
    const std::string frame = StartComputed(input);
    ASSERT_FALSE(frame.empty());
    Shoot("results");
    PressIn(frame, "ctrl+shift+c");
    const std::string copied = ReadClipboard(display_->name());
    ASSERT_FALSE(copied.empty()) << "nothing on the clipboard";

    // The same file in batch, beside the window's (whose log the window holds).
    const std::string batchInput =
        CopyExample("coupled-microstrips.quorlin", directory_, "eps 4\nrun\n");
    Launch batch;
    batch.argv = {QUORL_BINARY, "--batch", batchInput};
    batch.directory = directory_;
    ChildProcess run(batch, directory_ + "/batch.txt", directory_ + "/batch-stderr.txt");
    ASSERT_EQ(run.Wait(milliseconds(60000)), 0);
    const std::string report = ReadFile(directory_ + "/batch.txt");
    const auto inductance = ReportMatrix(report, "Inductance matrix [picohenries/micrometer]:", 2);
    const auto capacitance =
        ReportMatrix(report, "Capacitance matrix [femtofarads/micrometer]:", 2);
    ASSERT_EQ(inductance.size(), 2u);
    ASSERT_EQ(inductance[0].size(), 2u);
    EXPECT_EQ(CopiedTable(copied, "Inductance matrix [pH/um]"), inductance) << copied;
    EXPECT_EQ(CopiedTable(copied, "Capacitance matrix [fF/um]"), capacitance) << copied;
    EXPECT_NE(copied.find("\nModes\n"), std::string::npos) << copied;
}

TEST_F(WindowTest, EditorShowsALineErrorOnItsLineAndRunsAndSavesTheEditedText) {
    // Line 3 cannot be read: the window starts without data, the editor shows the file
    // with that line highlighted. Emptying the line and Ctrl+R computes the edited text;
    // Ctrl+S writes it to the file.
    const std::string input = runDirectory_ + "/coax.quorlin";
    const std::string good =
        "cc coax\npt centre = (0, 0);\n%\nelp c 1 centre 1 anticlock 60\n"
        "elp c 0 centre 3 clock 100\nelp c 0 centre 4 anticlock 120\nlambda 0.09 0.09\n";
    std::string bad = good;
    bad.replace(bad.find('%'), 1, "box 1 2 x");
    std::string fixed = good;
    fixed.erase(fixed.find('%'), 1);
    std::ofstream(input) << bad;
    StartQuorl({input});
    const std::string frame = WaitForWindow("^Quorl:  ");
    ASSERT_FALSE(frame.empty());
    Mouse(kAway);
    Settle();
    const Screenshot error = Shoot("line-error");
    const PixelRect line = error.BoundingBox(kFrameArea, kErrorLine);
    ASSERT_GT(line.width, 0) << "no highlighted line";
    EXPECT_GT(line.x, error.BoundingBox(kFrameArea, kBackground).x + 300) << "not in the editor";
    EXPECT_GE(line.height, 8);
    EXPECT_LE(line.height, 30) << "more than one line highlighted";
    // The third line: two line heights below the text's first row (white above it).
    int textTop = line.y;
    while (textTop > kFrameArea.y && !(error.At(line.x, textTop - 1) == Rgb{255, 255, 255}))
        --textTop;  // the highlight's own rows
    while (textTop > kFrameArea.y && error.At(line.x, textTop - 1) == Rgb{255, 255, 255}) --textTop;
    EXPECT_NEAR(line.y - textTop, 2 * line.height, line.height / 2 + 6);

    // Empty the highlighted line and run the edited text.
    Mouse("mousemove " + std::to_string(line.x + 4) + " " +
          std::to_string(line.y + line.height / 2) + " click 1");
    PressIn(frame, "End shift+Home Delete");
    PressIn(frame, "ctrl+r");
    ASSERT_TRUE(WaitForComputation());
    Mouse(kAway);
    Settle();
    const Screenshot computed = Shoot("edited-and-run");
    EXPECT_EQ(computed.Count(kFrameArea, kErrorLine), 0) << "the error is still shown";
    const PixelRect view = computed.BoundingBox(kFrameArea, kBackground);
    EXPECT_GT(computed.Count(view, kScaleHigh), 20) << "the edited text was not computed";
    EXPECT_EQ(WindowName(frame), "Quorl: " + input);
    EXPECT_EQ(ReadFile(input), bad) << "nothing is saved before Ctrl+S";
    PressIn(frame, "ctrl+s");
    for (int i = 0; i < 30 && ReadFile(input) != fixed; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(ReadFile(input), fixed);
}

TEST_F(WindowTest, MenuShortcutsOpenTheirDialogsAndQuit) {
    const std::string input = CopyExample("coax.quorlin", runDirectory_);
    StartQuorl({input});
    const std::string frame = WaitForWindow("^Quorl:  ");
    ASSERT_FALSE(frame.empty());
    Settle();
    struct Case {
        const char* keys;
        const char* dialog;
        const char* close;
    };
    for (const Case c :
         {Case{"ctrl+o", "^Open Quorl input file;$", "Escape"},
          Case{"ctrl+shift+s", "^Save picture$", "Escape"}, Case{"F1", "^Quorl$", "Return"}}) {
        SCOPED_TRACE(c.keys);
        PressIn(frame, c.keys);
        const std::string dialog = WaitForWindow(c.dialog);
        ASSERT_FALSE(dialog.empty()) << "no dialog";
        Settle();
        display_->Run("xdotool windowfocus " + dialog);
        display_->Run(std::string("xdotool key ") + c.close);
        ASSERT_TRUE(WaitForWindowGone(c.dialog));
    }
    EXPECT_EQ(WindowName(frame), "Quorl:  " + input) << "a cancelled dialog changes nothing";
    PressIn(frame, "ctrl+q");
    EXPECT_EQ(quorl_->Wait(milliseconds(10000)), 0);
}

TEST_F(WindowTest, DielectricFillsTheirLegendAndTheMeshNodesToggle) {
    // The coax with a dielectric disk between the wire and the shell, computed at once:
    // the disk in its light colour under the contours, its swatch in the legend; the
    // View menu's Show mesh nodes (Ctrl+Shift+N) dots the nodes in black and hides them
    // again.
    const Rgb kDiskFill{204, 228, 255};
    const std::string input =
        CopyExample("coax.quorlin", runDirectory_, "dcirc 0 0 2.5 3.9\nrun\n");
    const std::string frame = StartComputed(input);
    ASSERT_FALSE(frame.empty());
    const Screenshot before = Shoot("dielectric");
    // The legend's background swatch has the plot's colour: the plot's right edge is taken
    // along its bottom row, below the legend.
    const PixelRect box = before.BoundingBox(kFrameArea, kBackground);
    const PixelRect row =
        before.BoundingBox({box.x, box.y + box.height - 3, box.width, 1}, kBackground);
    const PixelRect view{box.x, box.y, row.x + row.width - box.x, box.height};
    const CoaxMapping at{view, view.height / 8.8};
    EXPECT_TRUE(before.Near(at.X(1.8), at.Y(0.9), 2, kDiskFill)) << "no fill inside the disk";
    EXPECT_FALSE(before.Near(at.X(3.5), at.Y(0.0), 2, kDiskFill)) << "fill beyond the disk";
    const PixelRect right{view.x + view.width + 2, view.y,
                          kFrameArea.x + kFrameArea.width - view.x - view.width - 2, view.height};
    EXPECT_GT(before.Count(right, kDiskFill), 20) << "no swatch in the legend";
    const int blackBefore = before.Count(view, kBlack);

    PressIn(frame, "ctrl+shift+n");
    Settle();
    const Screenshot dotted = Shoot("nodes");
    EXPECT_GT(dotted.Count(view, kBlack), blackBefore + 100) << "no node dots";
    const PixelRect wire{at.X(-1.3), at.Y(1.3), at.X(1.3) - at.X(-1.3), at.Y(-1.3) - at.Y(1.3)};
    EXPECT_GT(dotted.Count(wire, kBlack), before.Count(wire, kBlack) + 20) << "no dots on the wire";

    PressIn(frame, "ctrl+shift+n");
    Settle();
    EXPECT_LE(Shoot("nodes-off").Count(view, kBlack), blackBefore + 10) << "the dots stay";
}

}  // namespace
}  // namespace quorl::test
