/*
 * Checks the reader of the input format: text goes into a temporary file, Problem reads it, and
 * the tests compare the model, the returned status and the printed report. Three kinds of failure
 * are kept apart: a file that does not open, a line that cannot be read, which stops the read
 * there, and a model refused at assembly, after the last line was read. The last two leave no
 * elements behind. Tests of line rules and assembly switch the contour checks off, so a single
 * open segment can pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TestSupport.h"
#include "model/Problem.h"

namespace quorl {
namespace {

using test::ChannelCapture;
using test::TempDir;

/// Reads `content` as a .quorlin file; returns the model and the reader's report.
struct TextRead {
    Problem problem;
    std::string report;
    quorl::ReadResult read;
    std::string path;
};

TextRead ReadText(const std::string& content) {
    // Static so that the folder outlives the call: ResetClearAndCopy later writes a second file
    // next to the first.
    static TempDir dir;
    static int counter = 0;
    TextRead result;
    result.path = dir.Write("input" + std::to_string(counter++) + ".quorlin", content);
    // The line rules and assembly steps read partial geometries (GeometryChecksTest has
    // the contour checks).
    result.problem.checkGeometry = false;
    ChannelCapture capture;
    result.read = result.problem.read(result.path);
    result.report = capture.text();
    return result;
}

// The tail that a failed line puts on the report; the message in ReadResult has the same words
// without the line feeds.
std::string LineError(int line) {
    return "\nCan not read data in line  " + std::to_string(line) + "\n";
}

TEST(ProblemReaderTest, SuccessfulReadReportsEveryLineInOrder) {
    const TextRead r = ReadText("cc Line over ground\nbox 0 10 0 2 1\nlambda 0.1 0.1\n");
    EXPECT_TRUE(r.problem.dataReady);
    EXPECT_EQ(r.report, "\nInput file: " + r.path + "\n" + "\nReading input ... " + " Done;\n" +
                            "Checking input ... " + " Done;\n\n" +
                            "Comment string:  Line over ground\n\n");
    EXPECT_EQ(r.read.status, ReadStatus::Ok);
    EXPECT_EQ(r.problem.inputPath, r.path);
}

TEST(ProblemReaderTest, LineErrorStopsTheReadAndEmptiesTheModel) {
    const TextRead r = ReadText("box 0 10 0 2 1\npt a 1 2\nel s 0 10 0 0 5\nbox 0 1 0 1 2\n");
    EXPECT_FALSE(r.problem.dataReady);
    EXPECT_TRUE(r.problem.elements.empty());
    EXPECT_TRUE(r.problem.points.empty());
    EXPECT_EQ(r.report, "\nInput file: " + r.path + "\n" + "\nReading input ... " + LineError(3));
    EXPECT_EQ(r.read.status, ReadStatus::LineError);
    EXPECT_EQ(r.read.line, 3);
    EXPECT_EQ(r.read.message, "Can not read data in line  3");
}

// Tries paths that fail in different ways on a problem that has already read a file; inputPath
// must still name that earlier file although the model is no longer ready.
TEST(ProblemReaderTest, FileThatCannotBeOpenedKeepsTheEarlierPath) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    // A link that points to itself, so resolving it can never end in a file.
    std::filesystem::create_symlink("loop", dir.path() / "loop");
    const std::string file = dir.Write("file", "run\n");
    for (const std::string& path :
         {std::string("no/such/file.quorlin"), (dir.path() / "folder").string(),
          (dir.path() / "loop").string(), file + "/in.quorlin"}) {
        SCOPED_TRACE(path);
        TextRead first = ReadText("run\n");
        Problem& problem = first.problem;
        ChannelCapture capture;
        const quorl::ReadResult read = problem.read(path);
        EXPECT_FALSE(problem.dataReady);
        EXPECT_EQ(problem.inputPath, first.path);
        EXPECT_EQ(capture.text(),
                  "\nInput file: " + path + "\n\nCan not open this input file: " + path + "\n");
        EXPECT_EQ(read.status, ReadStatus::CannotOpen);
        EXPECT_EQ(read.message, "Can not open this input file: " + path);
    }
}

// One line or a few, what the model must hold afterwards, or the error report's tail.
struct ReaderCase {
    const char* name;
    std::string content;
    std::string errorTail;  // empty: the read must succeed
    // Left null in the error cases, where the model is empty and there is nothing to look at.
    std::function<void(const Problem&)> check;
};

// Compares with exact equality, which holds because the tests pass small whole numbers that a
// double represents exactly.
void ExpectSegment(const BoundaryElement& e, int conductor, int ni, double x1, double y1, double x2,
                   double y2) {
    EXPECT_EQ(e.kind, Segment);
    EXPECT_EQ(e.conductor, conductor);
    EXPECT_EQ(e.ni, ni);
    EXPECT_EQ(e.x1, x1);
    EXPECT_EQ(e.y1, y1);
    EXPECT_EQ(e.x2, x2);
    EXPECT_EQ(e.y2, y2);
}

TEST(ProblemReaderTest, CommandsAndLineRules) {
    // The longest line that is accepted: 8 characters of command and 1015 blanks, 1023 together.
    const std::string line1023 = "pt a 1 2" + std::string(1015, ' ');
    // Two unknown commands are warnings and the third ends the read; the warnings are then printed
    // after the error line. A line starting with a space is skipped, but one made of other
    // delimiters is an error, having no first token. The integer 4294967296 is 2^32, which a cut
    // to 32 bits would turn into 0. Of the two NUL cases the first is 9 + 1023 = 1032 characters
    // long and over the limit, the second 9 + 1014 = 1023 and just within it.
    const ReaderCase cases[] = {
        {"only run and comments", "rem nothing\nrun\n", "",
         [](const Problem& p) {
             // Defaults of a text without geometry: conductor 0 exists even with no element, and
             // the extents are zero.
             EXPECT_TRUE(p.runRequested);
             EXPECT_TRUE(p.elements.empty());
             EXPECT_EQ(p.comment, "Empty data");
             EXPECT_EQ(p.lastConductor, 0);
             ASSERT_EQ(p.conductors.size(), 1u);
             EXPECT_EQ(p.conductors[0].lambda, 0.1);
             EXPECT_EQ(p.xMin, 0.0);
             EXPECT_EQ(p.yMax, 0.0);
         }},
        {"comment text and last comment wins", "cc first\ncc Line over ground\n", "",
         [](const Problem& p) { EXPECT_EQ(p.comment, "Line over ground"); }},
        {"bare cc gives an empty comment", "cc\n", "",
         [](const Problem& p) { EXPECT_EQ(p.comment, ""); }},
        {"line starting with a space is ignored", " this is no command at all\n", "",
         [](const Problem& p) { EXPECT_TRUE(p.elements.empty()); }},
        {"remark and REM are ignored, blank lines too", "remark\nREM x\n\n\nrun\n", "",
         [](const Problem& p) { EXPECT_TRUE(p.runRequested); }},
        {"tab-led line is read", "\trun\n", "",
         [](const Problem& p) { EXPECT_TRUE(p.runRequested); }},
        {"keywords are case-sensitive whole tokens", "Run\nrunning\n", "",
         [](const Problem& p) { EXPECT_FALSE(p.runRequested); }},
        {"third wrong command", "Rem\nfoo\nbar\n",
         "\nToo many wrong commands!\n" + LineError(3) +
             "Warning: line 1: unknown command \"Rem\" ignored;\n"
             "Warning: line 2: unknown command \"foo\" ignored;\n",
         nullptr},
        {"line of delimiters only", "run\n ;\n,;()=\n", LineError(3), nullptr},
        {"switches", "invisible\nsymm\naggr 2\nah 0.5\nlmbddef 0.2\n", "",
         [](const Problem& p) {
             EXPECT_TRUE(p.invisible);
             EXPECT_EQ(p.symm, 1);
             EXPECT_TRUE(p.aggressorMode);
             EXPECT_EQ(p.aggressor, 2);
             EXPECT_EQ(p.meshStep, 0.5);
             EXPECT_EQ(p.defaultLambda, 0.2);
         }},
        {"aggr needs an integer", "aggr x\n", LineError(1), nullptr},
        {"eps, the last one given counts", "eps 2\neps 11.7\n", "",
         [](const Problem& p) { EXPECT_EQ(p.eps, 11.7); }},
        {"eps 0", "run\neps 0\n", LineError(2), nullptr},
        {"eps negative", "eps -3.9\n", LineError(1), nullptr},
        {"eps below the smallest normal double is still positive", "eps 1e-310\n", "",
         [](const Problem& p) { EXPECT_GT(p.eps, 0.0); }},
        {"eps infinite", "eps inf\n", LineError(1), nullptr},
        {"eps beyond the largest double", "eps 1e400\n", LineError(1), nullptr},
        {"eps not a number", "eps nan\n", LineError(1), nullptr},
        {"eps a word", "eps glass\n", LineError(1), nullptr},
        {"eps without a value", "eps\n", LineError(1), nullptr},
        {"tol, the loosest tolerance too", "tol 1e-6\ntol 0.1\n", "",
         [](const Problem& p) { EXPECT_EQ(p.tolerance, 0.1); }},
        {"no tol: no tolerance", "run\n", "",
         [](const Problem& p) { EXPECT_EQ(p.tolerance, 0.0); }},
        {"tol needs a value", "run\ntol\n", LineError(2), nullptr},
        {"tol needs a number", "tol tight\n", LineError(1), nullptr},
        {"tol 0", "tol 0\n", LineError(1), nullptr},
        {"negative tol", "tol -1e-6\n", LineError(1), nullptr},
        {"tol above 0.1", "tol 0.1000001\n", LineError(1), nullptr},
        {"tol below the estimate's floor", "tol 1e-9\n",
         "Error tol 1e-09 is below 1e-08, the smallest relative error the estimate can resolve "
         "(the kernels hold the values to about 1e-08):  " +
             LineError(1),
         nullptr},
        {"integers ignore trailing characters", "aggr 3.7\n", "",
         [](const Problem& p) { EXPECT_EQ(p.aggressor, 3); }},
        {"numbers ignore trailing characters", "ah 2.5um\n", "",
         [](const Problem& p) { EXPECT_EQ(p.meshStep, 2.5); }},
        {"non-finite number", "ah inf\n", LineError(1), nullptr},
        {"not-a-number", "pt a nan 1\n", LineError(1), nullptr},
        {"integer beyond 32 bits", "aggr 4294967296\n", LineError(1), nullptr},
        {"lambda without a value", "lambda 0.1\nlambda\n", LineError(2), nullptr},
        {"lambda lines append", "lambda 0.09, 0.1\nlambda 0.2\n", "",
         [](const Problem& p) {
             // The comma is a delimiter, so one line may give several values; the next lambda line
             // goes on where the last stopped.
             ASSERT_EQ(p.lambdas.size(), 3u);
             EXPECT_EQ(p.lambdas[0], 0.09);
             EXPECT_EQ(p.lambdas[1], 0.1);
             EXPECT_EQ(p.lambdas[2], 0.2);
         }},
        {"lambda with a word", "lambda 0.1 thick\n", LineError(1), nullptr},
        {"pt with punctuation", "pt a = (1.5, -2);\npt a 3 4\n", "",
         [](const Problem& p) {
             // The second pt line replaces the first, so one entry remains, with 3 and 4.
             ASSERT_EQ(p.points.count("a"), 1u);
             EXPECT_EQ(p.points.at("a").x, 3.0);
             EXPECT_EQ(p.points.at("a").y, 4.0);
         }},
        {"el segment", "el s 0 10 0 0 5 0\n", "",
         [](const Problem& p) {
             ASSERT_EQ(p.elements.size(), 1u);
             ExpectSegment(p.elements[0], 0, 10, 0, 0, 5, 0);
             EXPECT_TRUE(p.elements[0].pointName1.empty());  // coordinates in the line
             EXPECT_EQ(p.elements[0].length, 5.0);
         }},
        {"el segment missing a number", "el s 0 10 0 0 5\n", LineError(1), nullptr},
        {"el digit form and long form words", "el 0 1 4 0 0 1 0\nel quad 1 0 0 0 1 1 2 0\n", "",
         [](const Problem& p) {
             // The form may be a digit or a word as well as a letter. The six coordinates of the
             // parabola are start, middle and end point, so x3 is the 2.
             ASSERT_EQ(p.elements.size(), 2u);
             EXPECT_EQ(p.elements[0].kind, Segment);
             EXPECT_EQ(p.elements[1].kind, Parabola);
             EXPECT_EQ(p.elements[1].x3, 2.0);
         }},
        {"el circle anticlockwise", "el c 1 40 0 0 2 0\n", "",
         [](const Problem& p) {
             ASSERT_EQ(p.elements.size(), 1u);
             const BoundaryElement& e = p.elements[0];
             EXPECT_EQ(e.kind, Circle);
             // Direction 0 is anticlockwise and 1 clockwise in el; elp takes the words anticlock
             // and clock instead and refuses the digit.
             EXPECT_TRUE(e.anticlockwise);
             EXPECT_EQ(e.radius, 2.0);
             EXPECT_EQ(e.ni, 40);
         }},
        {"el circle clockwise by digit form", "el 2 1 40 0 0 2 1\n", "",
         [](const Problem& p) { EXPECT_FALSE(p.elements.at(0).anticlockwise); }},
        {"el circle without direction", "el c 1 40 0 0 2\n", LineError(1), nullptr},
        {"el circle with a wrong direction", "el c 1 40 0 0 2 anticlock\n",
         "Error circle direction:  " + LineError(1), nullptr},
        {"el form letters are case-sensitive", "el Q 0 0 0 0 1 1 2 0\n",
         "Error boundary element form:  " + LineError(1), nullptr},
        {"elp forms, names and optional ni",
         "elp q 0 left mid right\nelp Q 0 left mid right 12\nelp S 1 left right\n"
         "pt left -1 1\npt mid 0 0\npt right 1 1\n",
         "",
         [](const Problem& p) {
             ASSERT_EQ(p.elements.size(), 3u);
             EXPECT_EQ(p.elements[0].ni, 0);
             EXPECT_EQ(p.elements[1].ni, 12);
             EXPECT_EQ(p.elements[0].pointName2, "mid");
             EXPECT_EQ(p.elements[0].pointName3, "right");
             EXPECT_EQ(p.elements[0].x1, -1.0);  // resolved after the last line
             EXPECT_TRUE(p.elements[2].pointName3.empty());
             EXPECT_EQ(p.elements[2].x2, 1.0);
         }},
        {"elp circle directions", "pt o 0 0\nelp C 2 o 1.5 clock 30\nelp c 2 o 2 anticlock\n", "",
         [](const Problem& p) {
             ASSERT_EQ(p.elements.size(), 2u);
             EXPECT_FALSE(p.elements[0].anticlockwise);
             EXPECT_EQ(p.elements[0].ni, 30);
             EXPECT_TRUE(p.elements[1].anticlockwise);
         }},
        {"elp circle with a digit direction", "pt o 0 0\nelp c 2 o 1 0\n",
         "Error circle direction:  " + LineError(2), nullptr},
        {"elp wrong form", "elp x 0 a b\n", "Error boundary element form:  " + LineError(1),
         nullptr},
        {"elp optional ni that is no integer", "pt a 0 0\npt b 1 0\nelp s 0 a b many\n",
         LineError(3), nullptr},
        {"box with one count", "box 0 10 0 2 3 20\n", "",
         [](const Problem& p) {
             // The sides run anticlockwise from (x1, y1): bottom, right, top, left. A single count
             // goes to the two horizontal sides, 20 here, and the vertical ones get 0.
             ASSERT_EQ(p.elements.size(), 4u);
             ExpectSegment(p.elements[0], 3, 20, 0, 0, 10, 0);
             ExpectSegment(p.elements[1], 3, 0, 10, 0, 10, 2);
             ExpectSegment(p.elements[2], 3, 20, 10, 2, 0, 2);
             ExpectSegment(p.elements[3], 3, 0, 0, 2, 0, 0);
             EXPECT_EQ(p.lastConductor, 3);
             // Sized by the highest number used: conductor 3 makes four entries, and the unused
             // numbers below it stay empty.
             ASSERT_EQ(p.conductors.size(), 4u);
             EXPECT_TRUE(p.conductors[1].elementIndices.empty());
         }},
        {"rect with both counts", "rect 0 1 0 1 0 5 6\n", "",
         [](const Problem& p) {
             // The first count is for the horizontal sides and the second for the vertical ones,
             // so element 1, the right side, has 6.
             ASSERT_EQ(p.elements.size(), 4u);
             EXPECT_EQ(p.elements[1].ni, 6);
             EXPECT_EQ(p.elements[2].ni, 5);
         }},
        {"box without conductor", "box 0 1 0 1\n", LineError(1), nullptr},
        {"CRLF line ends", "cc windows\r\nbox 0 1 0 1 2\r\n", "",
         [](const Problem& p) {
             // The carriage return is taken off with the line end; otherwise it would show up in
             // the comment.
             EXPECT_EQ(p.comment, "windows");
             EXPECT_EQ(p.elements.size(), 4u);
         }},
        {"last line without a line feed", "run\nbox 0 1 0 1 1", "",
         [](const Problem& p) { EXPECT_EQ(p.elements.size(), 4u); }},
        {"a line of 1023 characters is read", line1023 + "\n", "",
         [](const Problem& p) { EXPECT_EQ(p.points.count("a"), 1u); }},
        {"a longer line is an error of that line", "run\n" + line1023 + " \nrun\n", LineError(2),
         nullptr},
        {"a NUL byte does not shorten a longer line",
         std::string("pt a 1 2\0", 9) + line1023 + "\n", LineError(1), nullptr},
        {"what follows a NUL byte is not read",
         std::string("pt a 1 2\0", 9) + std::string(1023 - 9, 'x') + "\n", "",
         [](const Problem& p) { EXPECT_EQ(p.points.count("a"), 1u); }},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TextRead r = ReadText(c.content);
        if (c.errorTail.empty()) {
            EXPECT_TRUE(r.problem.dataReady) << r.report;
            if (c.check) c.check(r.problem);
        } else {
            EXPECT_FALSE(r.problem.dataReady);
            EXPECT_TRUE(r.problem.elements.empty());
            const std::string head = "\nInput file: " + r.path + "\n\nReading input ... ";
            // Equality against head plus tail, so nothing else may be printed, neither Done nor
            // the comment string.
            EXPECT_EQ(r.report, head + c.errorTail);
        }
    }
}

// Assembly failures: the report line, an empty model, dataReady false, while the
// reader still finishes its report and says the model was refused.
TEST(ProblemReaderTest, AssemblyChecks) {
    struct Case {
        const char* name;
        std::string content;
        std::string message;
        // 0 in the lambda case, where the fault belongs to a conductor.
        std::int64_t line;  ///< of the element at fault
    };
    const Case cases[] = {
        {"undefined point at element 5",
         "box 0 1 0 1 1\npt a 0 0\nelp s 1 a a2\nelp s 1 a missing\npt a2 1 0\nlambda 0.1 0.1\n",
         "Error with points in boundary element  \n5  (line 4)\n", 4},
        {"negative conductor", "el s -1 0 0 0 1 0\n",
         "Error with conductor number in boundary element  \n0  (line 1)\n", 1},
        {"conductor number beyond any real cross-section",
         "box 0 1 0 1 1\nel s 2000000 0 0 0 1 0\n",
         "Error with conductor number in boundary element  \n4  (line 2)\n", 2},
        {"zero-length segment", "box 0 1 0 1 1\nel s 1 0 2 2 2 2\nlambda 0.1 0.1\n",
         "Error with degenerate boundary element  \n4  (line 2)\n", 2},
        {"circle of radius 0", "el c 1 0 0 0 0 0\nlambda 0.1 0.1\n",
         "Error with degenerate boundary element  \n0  (line 1)\n", 1},
        {"parabola that turns back", "el q 1 0 0 0 1 0 0 0\nlambda 0.1 0.1\n",
         "Error with degenerate boundary element  \n0  (line 1)\n", 1},
        {"lambda 0 for a used conductor", "box 0 1 0 1 1\nlambda 0.1 0\n",
         "Error with lambda of conductor  \n1\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextRead r = ReadText(c.content);
        EXPECT_FALSE(r.problem.dataReady);
        EXPECT_TRUE(r.problem.elements.empty());
        EXPECT_TRUE(r.problem.conductors.empty());
        // The message brings its own line feed, so Done follows on a new line; unlike after a line
        // error, the report is finished with the comment string.
        EXPECT_EQ(r.report, "\nInput file: " + r.path + "\n\nReading input ... " + " Done;\n" +
                                "Checking input ... " + c.message + " Done;\n\n" +
                                "Comment string:  Empty data\n\n");
        EXPECT_EQ(r.read.status, ReadStatus::Refused);
        std::string message = c.message;
        message.pop_back();
        EXPECT_EQ(r.read.message, message);
        EXPECT_EQ(r.read.line, c.line);
    }
    const TextRead unusedLambda = ReadText("box 0 1 0 1 1\nlambda 0 0.1\n");
    EXPECT_TRUE(unusedLambda.problem.dataReady)
        << "conductor 0 has no element, its lambda is unused";
}

TEST(ProblemReaderTest, AssemblyBuildsConductorsLambdasAndBox) {
    // The numbers leave a gap: conductor 1 has no elements yet keeps its place and takes the
    // second lambda. The circle is element 4, after the four sides, and as no third value is
    // given, conductor 2 gets the default 0.1.
    const TextRead r = ReadText("box 0 10 0 2 0\nel c 2 0 5 5 2 0\nlambda 0.08 0.09\n");
    ASSERT_TRUE(r.problem.dataReady);
    const Problem& p = r.problem;
    ASSERT_EQ(p.conductors.size(), 3u);
    EXPECT_EQ(p.conductors[0].elementIndices, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(p.conductors[1].elementIndices.empty());
    EXPECT_EQ(p.conductors[2].elementIndices, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(p.conductors[0].lambda, 0.08);
    EXPECT_EQ(p.conductors[1].lambda, 0.09);
    EXPECT_EQ(p.conductors[2].lambda, 0.1);
    EXPECT_EQ(p.xMin, 0.0);
    EXPECT_EQ(p.xMax, 10.0);
    EXPECT_EQ(p.yMin, 0.0);
    // The circle reaches 5 + 2 = 7, above the box's 2, so the extents must include its radius and
    // not its centre alone.
    EXPECT_EQ(p.yMax, 7.0);
    // Surplus lambda values are ignored.
    const TextRead surplus = ReadText("box 0 1 0 1 1\nlambda 0.1 0.2 0.3 0.4 0.5\n");
    ASSERT_EQ(surplus.problem.conductors.size(), 2u);
    EXPECT_EQ(surplus.problem.conductors[1].lambda, 0.2);
}

TEST(ProblemReaderTest, AnyPointNameResolvesToItsPoint) {
    // Every name is a point like any other, whatever it spells: a name the reader might
    // use internally for "no point" must not stand for the origin.
    for (const char* name : {"empty", "a", "0", "none"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        // The point under test starts the first side of the square and ends the last, so both uses
        // of the name are resolved. Taken for the origin, it would pull xMin and yMin from 3 and 4
        // down to 0.
        const TextRead r =
            ReadText("pt " + n + " 3 4\npt b 5 4\npt c 5 6\npt d 3 6\n" + "elp s 1 " + n +
                     " b\nelp s 1 b c\nelp s 1 c d\nelp s 1 d " + n + "\n");
        ASSERT_TRUE(r.problem.dataReady) << r.report;
        const BoundaryElement& first = r.problem.elements[0];
        EXPECT_EQ(first.x1, 3.0);
        EXPECT_EQ(first.y1, 4.0);
        EXPECT_EQ(r.problem.elements[3].x2, 3.0);
        EXPECT_EQ(r.problem.elements[3].y2, 4.0);
        EXPECT_EQ(r.problem.xMin, 3.0);
        EXPECT_EQ(r.problem.yMin, 4.0);
    }
}

// Follows the state of a Problem through three operations: a copy can be changed without touching
// its source, clear drops the geometry and keeps the settings, and a new read resets the switches
// but not the mesh step.
TEST(ProblemTest, ResetClearAndCopy) {
    Problem fresh;
    EXPECT_EQ(fresh.comment, "Empty data");
    EXPECT_EQ(fresh.defaultLambda, 0.1);
    EXPECT_EQ(fresh.meshStep, 0.0);
    EXPECT_FALSE(fresh.dataReady);

    TextRead first =
        ReadText("cc one\nah 0.25\nsymm\nrun\ninvisible\naggr 1\neps 3.9\nbox 0 4 0 1 1\n");
    Problem& p = first.problem;
    ASSERT_TRUE(p.dataReady);
    EXPECT_EQ(p.eps, 3.9);

    Problem copy = p;
    copy.elements[0].x1 = 99.0;
    // Adds a map entry to the copy, as the line above changes a vector entry; the source must show
    // neither.
    copy.points["new"] = Point{1, 2};
    EXPECT_EQ(p.elements[0].x1, 0.0);
    EXPECT_TRUE(p.points.empty());
    EXPECT_EQ(copy.elements.size(), p.elements.size());
    EXPECT_EQ(copy.inputPath, p.inputPath);
    EXPECT_EQ(copy.xMax, 4.0);

    Problem cleared = p;
    cleared.clear();
    EXPECT_FALSE(cleared.dataReady);
    EXPECT_TRUE(cleared.elements.empty());
    EXPECT_TRUE(cleared.conductors.empty());
    EXPECT_EQ(cleared.comment, "one");
    EXPECT_EQ(cleared.symm, 1);
    EXPECT_TRUE(cleared.invisible);
    // The extents stay as they were after clear, so they no longer go with any element; dataReady
    // tells whether they apply.
    EXPECT_EQ(cleared.xMax, 4.0);

    // A second read resets the switches but keeps the mesh step.
    ChannelCapture capture;
    const std::string second = first.path + ".second.quorlin";
    {
        // The inner block closes the stream, which writes out its buffer before read opens the
        // file.
        std::ofstream out(second);
        out << "box 0 1 0 1 1\n";
    }
    p.read(second);
    ASSERT_TRUE(p.dataReady);
    // The second file has no ah line, so 0.25 can only have been carried over from the first.
    EXPECT_EQ(p.meshStep, 0.25);
    EXPECT_EQ(p.symm, 0);
    EXPECT_FALSE(p.runRequested);
    EXPECT_FALSE(p.invisible);
    EXPECT_FALSE(p.aggressorMode);
    EXPECT_EQ(p.eps, 0.0);
    EXPECT_EQ(p.comment, "Empty data");
}

// A line longer than the limit is refused as it is read: an endless one (/dev/zero)
// ends the read at once, and the line number is that of the long line.
TEST(ProblemReader, RefusesALongLineWithoutReadingItWhole) {
    Problem p;
    // Takes the reader's messages and drops them, since status and line are what counts here.
    const auto silent = [](const std::string&) {};
    // This source gives NUL bytes without end and no line feed, so a reader that looked for the
    // end of the line before checking its length would not return.
    const ReadResult endless = p.read("/dev/zero", silent);
    EXPECT_EQ(endless.status, ReadStatus::LineError);
    EXPECT_EQ(endless.line, 1);
    // The second line is one character over the limit of 1023 and follows a good one, so the
    // reported line must be 2.
    const ReadResult second =
        p.readText("lambda 1 0.1\n" + std::string(1024, 'x') + "\ninvisible\n", "long", silent);
    EXPECT_EQ(second.status, ReadStatus::LineError);
    EXPECT_EQ(second.line, 2);
    // "invisible" after the refused line still keeps the window shut; the endless file's
    // look for it ends (it once grew one line until the memory ran out).
    EXPECT_TRUE(p.invisible);
    // 3 + 1020 = 1023 characters are just within the limit; the carriage return does not count.
    // The status is compared with LineError alone, because the text has no elements and may be
    // refused for that.
    const ReadResult atLimit =
        p.readText("rem" + std::string(1020, 'x') + "\r\nlambda 1 0.1\n", "limit", silent);
    EXPECT_NE(atLimit.status, ReadStatus::LineError);
}

}  // namespace
}  // namespace quorl
