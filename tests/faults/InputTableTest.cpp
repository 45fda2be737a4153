// Hostile and extreme inputs, read and computed in this process as a batch run would:
// every row checks the report and the status the program would end with, and a row
// that computes must not print a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FaultInputs.h"
#include "support/ReportChecks.h"

namespace quorl::faults {
namespace {

// A row left at its defaults expects the status of a successful computation, no particular report
// text and no reference run. The builder calls below change just what differs from that.
struct InputRow {
    std::string name;
    // A function rather than a text, so that a row can leave the making of a large input to the
    // moment its test runs; until then the table holds just the callable.
    std::function<std::string()> input;
    int exitStatus = kExitOk;
    /// Pieces that the report contains in this order.
    std::vector<std::string> reportHas;
    /// When set: the report equals that of this input (file names aside).
    std::function<std::string()> sameReportAs;
};

/// Row builder: each row reads as one line in the table below.
struct Row : InputRow {
    // Takes a finished text and keeps a copy in the closure. A lambda argument does not convert to
    // a string and so goes to the other constructor.
    Row(std::string rowName, std::string content) {
        name = std::move(rowName);
        input = [content] { return content; };
    }
    Row(std::string rowName, std::function<std::string()> content) {
        name = std::move(rowName);
        input = std::move(content);
    }
    /// Status 1: the read failed or the file lacks "invisible", so the window is wanted.
    Row& WantsWindow() {
        exitStatus = kExitCannotStart;
        return *this;
    }
    // Like the other builder calls it returns the row itself, so calls chain in any order; a later
    // call for the same field replaces the earlier value.
    Row& Status(int status) {
        exitStatus = status;
        return *this;
    }
    Row& Has(std::vector<std::string> pieces) {
        reportHas = std::move(pieces);
        return *this;
    }
    // Sets the second input of a comparison. The test reads and computes it too, so the expected
    // report never has to be written out in the table.
    Row& SameReportAs(std::string content) {
        sameReportAs = [content] { return content; };
        return *this;
    }
};

class InputTableTest : public ::testing::TestWithParam<InputRow> {};

// Runs one row from end to end: the text becomes a file in a temporary directory, is read and
// computed, and then status, ordered pieces, finite numbers and the optional reference are
// checked. These are EXPECT checks, so one mismatch does not hide the others.
TEST_P(InputTableTest, EndsWithItsReportAndStatus) {
    const InputRow& row = GetParam();
    const test::TempDir dir;
    const BatchOutcome run = ReadAndCompute(dir.Write("in.quorlin", row.input()));
    // A failure message shows at most the first 4000 characters of the report, which keeps it
    // readable for the very large inputs.
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.report.substr(0, 4000);
    ExpectInOrder(run.report, row.reportHas);
    // A run that ended with another status is not held to this check; its row judges it by its
    // message.
    if (run.exitStatus == kExitOk) {
        EXPECT_FALSE(checks::ShowsNonFinite(run.report)) << run.report;
    }
    // An empty function counts as false, so rows without a reference skip the second run.
    if (row.sameReportAs) {
        const BatchOutcome reference = ReadAndCompute(dir.Write("ref.quorlin", row.sameReportAs()));
        // The two files need different names in the shared directory. Both names are replaced by
        // the same marker, as the reports would otherwise differ wherever they mention their
        // input.
        EXPECT_EQ(Replace(run.report, "in.quorlin", "{input}"),
                  Replace(reference.report, "ref.quorlin", "{input}"));
    }
}

// Builds the whole table. Small inputs are put together here, while the inputs made by lambdas are
// generated when their row runs.
std::vector<InputRow> InputRows() {
    // The lengths are spelled out because a string built from a bare literal would end at its
    // first NUL. The first line counts 6 + 1 + 18 + 1 = 26 bytes. The third begins with its NUL,
    // so the reference input has an empty line in its place.
    const std::string nulInput = std::string("cc nul\0 after the comment\n", 26) +
                                 std::string("box -10 10 -2.3 -2 0 12 3\0 junk junk junk\n", 42) +
                                 std::string("\0invisible\n", 11) + kBase;
    auto hundredThousandLines = [] {
        std::string lines = kBase;
        for (int i = 0; i < 50000; ++i) {
            const std::string n = std::to_string(i);
            lines += "rem line " + n + "\npt p" + n + " = (" + n + ", -" + n + ");\n";
        }
        return lines;
    };
    // The same doubles as in "box -1 1 0.2 0.4", written in hexadecimal: 0x1.999999999999ap-3 is
    // the double nearest to 0.2, and p-2 gives 0.4. That is why the reports can be compared as
    // exact text.
    const std::string hexBox = "box -0x1p0 0x1 0x1.999999999999ap-3 0x1.999999999999ap-2";
    // A 10 000-sided polygon around the origin, anticlockwise, 3 intervals a side: a
    // system no memory holds.
    auto tenThousandElements = [] {
        std::string lines = "cc 10 000 elements\ninvisible\n";
        const int sides = 10000;
        for (int i = 0; i < sides; ++i) {
            // The end angle of one side is computed by the same expression as the start angle of
            // the next, so neighbours print identical coordinates for the point they share.
            const double a0 = 2 * 3.14159265358979 * i / sides,
                         a1 = 2 * 3.14159265358979 * (i + 1) / sides;
            // Seventeen significant digits bring a double back exactly. A number takes at most 24
            // characters, so a line needs no more than 9 + 4 * 24 + 3 + 1 = 109 and fits the
            // buffer.
            char line[160];
            std::snprintf(line, sizeof line, "el s 1 3 %.17g %.17g %.17g %.17g\n", std::cos(a0),
                          std::sin(a0), std::cos(a1), std::sin(a1));
            lines += line;
        }
        return lines;
    };
    const std::string tooLarge =
        "\nError: boundary element  0  is too large for its conductor's lambda;\n";

    // Each chain ends in a Row, of which the vector keeps the InputRow part; Row has no fields of
    // its own, so nothing is lost. A line appended to the base input is expected at kBaseLines +
    // 1. The overflow rows exceed the largest double, about 1.8e308, in the length alone: a circle
    // of radius 1e308 measures 6.28e308 and the segment 2e308, though their coordinates are
    // finite. TinyMeshStep asks for 2 * pi / 1e-300 = 6.28e300 intervals.
    std::vector<InputRow> rows = {
        Row("EmptyFile", "")
            .WantsWindow()
            .Has({kReadOk[0],
                  " Done;\nChecking input ... Error: no conductor to report: no element belongs "
                  "to a conductor from 1 on;\n Done;\n\n",
                  "Comment string:  Empty data\n\n"}),
        Row("NulBytesEndTheirLines", nulInput)
            .Has(kComputed)
            .SameReportAs("cc nul\nbox -10 10 -2.3 -2 0 12 3\n\n" + kBase),
        Row("CrLfLineEnds", Replace(kBase, "\n", "\r\n")).Has(kComputed).SameReportAs(kBase),
        Row("HundredThousandLines", hundredThousandLines).Has(kComputed).SameReportAs(kBase),
        Row("TenMegabyteLine",
            [] { return "invisible\ncc " + std::string(10 << 20, 'x') + "\n" + kBase; })
            .WantsWindow()
            .Has({LineError(2)}),
        Row("HexadecimalFloats", Replace(kBase, "box -1 1 0.2 0.4", hexBox))
            .Has(kComputed)
            .SameReportAs(kBase),
        Row("NegativeZeroCoordinate", Replace(kBase, "-0.3 0 0", "-0.3 -0 0"))
            .Has(kComputed)
            .SameReportAs(kBase),
        Row("NegativeZeroLambda", Replace(kBase, "lambda 0.09 0.09", "lambda -0 0.09"))
            .WantsWindow()
            .Has({"Error with lambda of conductor  \n0\n"}),
        Row("NonFiniteMeshStep", kBase + "ah inf\n").WantsWindow().Has({LineError(kBaseLines + 1)}),
        Row("CircleLongerThanTheLargestDouble", kBase + "el c 2 3 0 5 1e308 0\n")
            .WantsWindow()
            .Has({"Error with degenerate boundary element  \n8  (line " +
                  std::to_string(kBaseLines + 1) + ")\n"}),
        Row("SegmentLongerThanTheLargestDouble", kBase + "el s 2 3 -1e308 5 1e308 5\n")
            .WantsWindow()
            .Has({"Error with degenerate boundary element  \n8  (line " +
                  std::to_string(kBaseLines + 1) + ")\n"}),
        Row("TenThousandElements", [&] { return tenThousandElements() + "box -3 3 -5 -4 0\n"; })
            .Status(kExitComputeFailed)
            .Has({kAllocationError}),
        // What the system cannot represent is refused before anything is allocated.
        Row("ConductorNumberOfAMillion", "invisible\nsymm\nbox 0 1 1 2 1000000 3 3\n")
            .Status(kExitComputeFailed)
            .Has({"\nError: conductor  1  has no boundary elements;\n"}),
        Row("AggressorAboveLastConductor", kBase + "aggr 2\n")
            .Status(kExitComputeFailed)
            .Has({"\nError: aggr  2  is not a conductor number from 1 to 1;\n"}),
        Row("AggressorZero", kBase + "aggr 0\n")
            .Status(kExitComputeFailed)
            .Has({"\nError: aggr  0  is not a conductor number from 1 to 1;\n"}),
        Row("MirrorWithElementsOnConductorZero", kBase + "symm\n")
            .Status(kExitComputeFailed)
            .Has({"\nError: symm needs conductor 0 without elements (the x axis is the "
                  "ground);\n"}),
        Row("ElementTooLargeForItsLambda",
            "invisible\nsymm\nbox 0 1e10 1 1e10 1 3 3\nlambda 0.1 1e-300\n")
            .Status(kExitComputeFailed)
            .Has({tooLarge}),
        // Computed at a scale near 1: no node spacing overflows.
        Row("CircleOfRadius1e301", "invisible\nsymm\nel c 1 3 0 2e301 1e301 0\n")
            .Has({"LU decomposition .....Done;\n", "Inductance matrix"}),
        Row("NoElements", "invisible\n")
            .WantsWindow()
            .Has({"Error: no conductor to report: no element belongs to a conductor from 1 on;\n"}),
        Row("TinyMeshStep", "cc 500 intervals\nah 1e-300\ninvisible\nsymm\nel c 1 0 0 2 1 0\n")
            .Has({"\nE[0].ni=500 ",
                  "Warning: boundary element  0  (conductor  1): its interval "
                  "count is capped at 500 (6.28319e+300 asked for)",
                  "LU decomposition .....Done;\n"}),
        Row("HugeMeshStep", "ah 1e308\ninvisible\nsymm\nel c 1 0 0 2 1 0\n")
            .Has({"\nE[0].ni=3 ", "h_max/lmbd = 17.3205 is above 10",
                  "LU decomposition .....Done;\n"}),
        Row("TinyAndHugeLambdas", Replace(kBase, "lambda 0.09 0.09", "lambda 1e-300 1e300"))
            .Status(kExitComputeFailed)
            .Has({"\nError: lambda of conductor  1  (1e+300) is 5.5e+300 times its thickness"}),
        Row("CoordinatesOf1e150",
            "invisible\nsymm\nbox -1e150 1e150 1e150 3e150 1 3 3\nlambda 0.1 0.1\n")
            .Has(kComputed),
    };
    // Each spelling comes with a label, since a test name cannot hold a character such as the
    // minus sign. 1e309 is an ordinary decimal number, but it is beyond the range of a double.
    const std::pair<const char*, const char*> nonFinite[] = {
        {"nan", "Nan"},       {"NAN", "NanCapitals"},   {"inf", "Inf"},
        {"-inf", "MinusInf"}, {"infinity", "Infinity"}, {"1e309", "Overflow"}};
    for (const auto& [number, label] : nonFinite) {
        rows.push_back(Row(std::string("NonFiniteCoordinate") + label,
                           "invisible\nbox -1 " + std::string(number) + " 0.2 0.4 1\n")
                           .WantsWindow()
                           .Has({LineError(2)}));
    }
    return rows;
}

// GoogleTest finds this function through the row's namespace and prints the name with a failure;
// without it the message would show the raw bytes of the struct.
void PrintTo(const InputRow& row, std::ostream* os) { *os << row.name; }

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, InputTableTest, ::testing::ValuesIn(InputRows()),
                         [](const ::testing::TestParamInfo<InputRow>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace quorl::faults
