// The JSON and CSV renderings against the text report, and whole-or-nothing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ResultFile.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "run/Compute.h"

namespace quorl {
namespace {

using nlohmann::json;

/// An example read and computed, with its whole text report.
struct ExampleRun {
    RunRecord record;
    // Holds the reader's messages followed by the computation's report, because both write through
    // the same sink.
    std::string report;
};

// Reads the named example below QUORL_SOURCE_DIR and computes it. A failed read is recorded with
// EXPECT, since ASSERT's bare return does not compile in a function that returns a value.
ExampleRun RunExample(const std::string& name, int threads = 0) {
    ExampleRun run;
    // The sink holds a reference to run, so it must not be used once this function has returned.
    const TextSink sink = [&run](const std::string& text) { run.report += text; };
    Problem problem;
    problem.read(std::string(QUORL_SOURCE_DIR) + "/examples/" + name, sink);
    EXPECT_TRUE(problem.dataReady) << run.report;
    RunSettings settings;
    settings.threads = threads;
    ReportWriter report(sink);
    run.record = Compute(problem, settings, report);
    return run;
}

/// The numbers of the report's result block (after its title line), in order.
std::vector<double> ReportNumbers(const std::string& report, const std::string& title) {
    std::vector<double> numbers;
    // The title is searched for literally and its first occurrence counts.
    const std::size_t at = report.find(title);
    EXPECT_NE(at, std::string::npos) << report;
    // EXPECT does not stop the function. Without this return, npos plus the title's length would
    // wrap round: a title of 22 characters would start reading at offset 21.
    if (at == std::string::npos) return numbers;
    std::istringstream in(report.substr(at + title.size()));
    // Extraction skips blanks and line breaks, so a matrix comes out row by row as one flat list.
    // It ends at the first word that is no number; callers therefore check the count before
    // comparing.
    double x = 0.0;
    while (in >> x) numbers.push_back(x);
    return numbers;
}

// A separator at the very end adds no empty part: "a\nb\n" gives two parts. Empty text gives none,
// while "a,,b" keeps its empty middle part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

/// x as the text report prints it.
std::string AsReported(double x) {
    // Six significant digits: 0.27426387 becomes "0.274264". The longest finite results, such as
    // "-1.23457e-300", take 13 characters, well within the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

// The parameter is an example's file name. The fixture keeps no state, so each instance computes
// its own run.
class ExampleDataTest : public ::testing::TestWithParam<const char*> {};

// The JSON is compared with the report at the report's six digits, then the CSV with the JSON
// exactly, which ties the CSV to the report through the JSON. Both branches fill values and
// csvValues in the same order, so that one index serves for both.
TEST_P(ExampleDataTest, JsonAndCsvCarryTheReportsNumbersAtFullPrecision) {
    const ExampleRun run = RunExample(GetParam());
    ASSERT_TRUE(run.record.solve->ok()) << run.report;
    const SolveResult& result = *run.record.solve;
    const json data = json::parse(ResultJson(run.record));
    EXPECT_EQ(data["program"], "quorl");
    EXPECT_EQ(data["status"], "ok");
    // A message belongs to a run that failed; ReadErrorAndRefusedRunInJson expects one for each
    // refusal.
    EXPECT_FALSE(data.contains("message"));
    EXPECT_EQ(data["comment"], run.record.comment);
    EXPECT_EQ(data["system_size"], result.systemSize);
    // dump() writes an integer without a decimal point, so this match also fails if the size were
    // stored as a floating-point number.
    EXPECT_NE(run.report.find("Linear system size is  " + data["system_size"].dump() + "\n"),
              std::string::npos);
    EXPECT_EQ(data["conductors"].size(), result.conductors.size());
    for (const json& c : data["conductors"]) {
        // Rebuilds the conductor's line of the report. The report's n_memb is one more than the
        // JSON's element count: 4 elements are listed as n_memb=5.
        const std::string listed = "Cond[" + c["number"].dump() +
                                   "]:  lmbd=" + AsReported(c["lambda_um"].get<double>()) +
                                   "   n_memb=" + std::to_string(c["elements"].get<int>() + 1);
        EXPECT_NE(run.report.find(listed), std::string::npos) << listed;
    }
    const std::vector<std::string> csv = Split(ResultCsv(result), '\n');
    const int n = result.conductorCount;
    // One header line and one row per conductor: two conductors make three lines. The rows below
    // are indexed on the strength of this.
    ASSERT_EQ(static_cast<int>(csv.size()), n + 1);

    std::vector<double> values;  // the JSON's values in the report's order
    // Kept as text, so that the last loop can test what a reader of the CSV would parse.
    std::vector<std::string> csvValues;
    if (result.aggressorMode) {
        EXPECT_FALSE(data.contains("inductance_pH_per_um"));
        EXPECT_EQ(data["aggressor"]["conductor"], result.aggressor);
        EXPECT_EQ(csv[0], "conductor,inductance_over_mu0,flux_over_mu0");
        for (int j = 0; j < n; ++j) {
            // The report's block starts each row with the conductor number, so it belongs in the
            // sequence too: two conductors give six values, three for each.
            values.push_back(j + 1);
            values.push_back(data["aggressor"]["inductance_over_mu0"][j].get<double>());
            values.push_back(data["aggressor"]["flux_over_mu0"][j].get<double>());
            const std::vector<std::string> row = Split(csv[static_cast<std::size_t>(j + 1)], ',');
            ASSERT_EQ(row.size(), 3u);
            EXPECT_EQ(row[0], std::to_string(j + 1));
            csvValues.insert(csvValues.end(), {row[0], row[1], row[2]});
        }
        // The spelling must equal the report's letter for letter, or ReportNumbers does not find
        // the block.
        const std::string title = "fluxes for agressor " + std::to_string(result.aggressor) + ":";
        const std::vector<double> reported = ReportNumbers(run.report, title);
        ASSERT_EQ(reported.size(), values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Formatting both sides hides the digits the report has dropped: 0.27426387 and the
            // reported 0.274264 both become "0.274264".
            EXPECT_EQ(AsReported(values[k]), AsReported(reported[k])) << "value " << k;
        }
    } else {
        const json& matrix = data["inductance_pH_per_um"];
        ASSERT_EQ(static_cast<int>(matrix.size()), n);
        std::string header = "conductor";
        // For two conductors the header is "conductor,1,2".
        for (int j = 1; j <= n; ++j) header += "," + std::to_string(j);
        EXPECT_EQ(csv[0], header);
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> row = Split(csv[static_cast<std::size_t>(i + 1)], ',');
            ASSERT_EQ(static_cast<int>(row.size()), n + 1);
            EXPECT_EQ(row[0], std::to_string(i + 1));
            for (int j = 0; j < n; ++j) {
                values.push_back(matrix[i][j].get<double>());
                // Column 0 holds the conductor number, so entry j of the matrix stands in column j
                // + 1.
                csvValues.push_back(row[static_cast<std::size_t>(j + 1)]);
            }
        }
        const std::vector<double> reported =
            ReportNumbers(run.report, "Inductance matrix [picohenries/micrometer]:");
        ASSERT_EQ(reported.size(), values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            EXPECT_EQ(AsReported(values[k]), AsReported(reported[k])) << "entry " << k;
        }
        // Full precision: the JSON holds the result's doubles exactly.
        EXPECT_EQ(values.front(), result.L(1, 1));
    }
    // The CSV's text reads back as exactly the JSON's double.
    ASSERT_EQ(csvValues.size(), values.size());
    // An exact comparison, without tolerance: the CSV has to carry enough digits to give back the
    // same double.
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(std::stod(csvValues[k]), values[k]) << csvValues[k];
    }
    // Times differ from run to run, so only their presence as numbers and their sign can be
    // tested.
    for (const char* phase : {"mesh", "fill", "factorise", "solve"}) {
        EXPECT_GE(data["timings_s"][phase].get<double>(), 0.0) << phase;
    }
}

// Makes one test per shipped example; the last argument generates the name of each instance.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleDataTest, ::testing::ValuesIn(test::kShippedExamples),
                         test::ExampleTestName);

// The factorisation's blocking follows the thread count; what it changes stays within
// 1e-14 of the self inductances (the last digits of the JSON's 17, as documented).
TEST(ResultDataTest, ThreadCountChangesTheMatrixOnlyByRounding) {
    const ExampleRun one = RunExample("coupled-microstrips.quorlin", 1);
    const ExampleRun two = RunExample("coupled-microstrips.quorlin", 2);
    ASSERT_TRUE(one.record.solve->ok());
    ASSERT_TRUE(two.record.solve->ok());
    const DenseMatrix& a = one.record.solve->inductance;
    const DenseMatrix& b = two.record.solve->inductance;
    ASSERT_EQ(a.rows(), 2);
    ASSERT_EQ(b.rows(), 2);
    for (int i = 1; i <= 2; ++i) {
        // The tolerance is absolute, scaled by the first self inductance. A small coupling term is
        // therefore not held to 1e-14 of its own size.
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-14 * a[1][1]) << i << j;
    }
}

// Covers refusals while reading, with status "input_error", and one from the solver, with status
// "error". Messages are compared whole, including their line breaks and double blanks.
TEST(ResultDataTest, ReadErrorAndRefusedRunInJson) {
    struct Case {
        const char* name;
        const char* input;
        const char* status;
        const char* message;
        int line;  // 0: no "line" key
    };
    const Case cases[] = {
        {"line error", "box 0 1 0 1 1\nel x 1 3 0 0 1 1\n", "input_error",
         "Error boundary element form:\nCan not read data in line  2", 2},
        {"assembly refusal", "el s 1 0 0 0 0 0\n", "input_error",
         "Error with degenerate boundary element  \n0  (line 1)", 1},
        {"geometry refusal", "box -5 5 -1 0 0\n\nbox 1 -1 0.2 0.4 1\n", "input_error",
         "Error: the outer boundary of conductor  1  runs clockwise (line 3): box takes two "
         "corners, x1 x2 y1 y2 with x1 < x2 and y1 < y2: swap the corners, or give the far "
         "corner in place of a size;",
         3},
        {"refusal without a line", "box -1 1 0.2 0.4 1\n", "input_error",
         "Error: no return path: conductor 0 (the ground) has no elements and symm is off;", 0},
        {"solver refusal", "symm\nbox 0 1 1 2 1\nbox 2 3 1 2 3\n", "error",
         "Error: conductor  2  has no boundary elements;", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord record;
        Problem problem;
        const TextSink quiet = [](const std::string&) {};
        record.input = "case.quorlin";
        record.read = problem.readText(c.input, record.input, quiet);
        // A refused input leaves record.solve empty, so the status and message must come from
        // record.read.
        if (problem.dataReady) {
            ReportWriter report(quiet);
            // Only the solve is taken from the returned record, which keeps the input and read set
            // above.
            record.solve = Compute(problem, {}, report).solve;
        }
        // No program runs here, so the status is set by hand; the JSON has to repeat it.
        record.exitStatus = 2;
        const json data = json::parse(ResultJson(record));
        EXPECT_EQ(data["status"], c.status);
        EXPECT_EQ(data["message"], c.message);
        EXPECT_EQ(data["exit_status"], 2);
        // Without a line number the key must be missing altogether, not present as 0.
        EXPECT_EQ(data.contains("line"), c.line != 0);
        if (c.line != 0) {
            EXPECT_EQ(data["line"], c.line);
        }
        EXPECT_FALSE(data.contains("inductance_pH_per_um"));
    }
}

TEST(ResultDataTest, LineParametersInJson) {
    // One strip over its ground, then two: z0_ohm and friends, then modes and a matrix.
    const std::string strip = "box -10 10 -0.3 0 0 60 4\nbox -1 1 0.2 0.4 1 20 4\neps 3.9\n";
    // The second strip is conductor 2 at the same height, from x = 2 to 4, which leaves a gap of 1
    // to the first.
    const std::string pair = strip + "box 2 4 0.2 0.4 2 20 4\n";
    for (const std::string& text : {strip, pair}) {
        RunRecord record;
        Problem problem;
        const TextSink quiet = [](const std::string&) {};
        record.read = problem.readText(text, "case.quorlin", quiet);
        // A plain RunObserver takes the place of a ReportWriter, as the checks read the record and
        // no report.
        RunObserver silent;
        record.solve = Compute(problem, {}, silent).solve;
        ASSERT_TRUE(record.solve->ok()) << record.solve->message;
        ASSERT_TRUE(record.solve->lineParameters);
        const json data = json::parse(ResultJson(record));
        const int n = record.solve->conductorCount;
        ASSERT_EQ(static_cast<int>(data["capacitance_fF_per_um"].size()), n);
        // The solver's matrices count from 1 and the JSON's arrays from 0, so [0][0] answers to
        // [1][1]. The modes count from 0 on both sides.
        EXPECT_EQ(data["capacitance_fF_per_um"][0][0].get<double>(),
                  record.solve->capacitance[1][1]);
        const LineParameters& line = *record.solve->lineParameters;
        // The two forms exclude each other: a single conductor has plain numbers and no modes,
        // several have modes and no z0_ohm.
        if (n == 1) {
            EXPECT_EQ(data["z0_ohm"].get<double>(), line.impedance[1][1]);
            EXPECT_EQ(data["velocity_c"].get<double>(), line.modes[0].velocity);
            EXPECT_EQ(data["delay_ps_per_mm"].get<double>(), line.modes[0].delay);
            EXPECT_FALSE(data.contains("modes"));
        } else {
            EXPECT_FALSE(data.contains("z0_ohm"));
            ASSERT_EQ(data["modes"].size(), 2u);
            EXPECT_EQ(data["modes"][1]["delay_ps_per_mm"].get<double>(), line.modes[1].delay);
            EXPECT_EQ(data["z0_matrix_ohm"][0][1].get<double>(), line.impedance[1][2]);
        }
    }
}

TEST(ResultDataTest, RoundTripIsShortestAndExact) {
    for (const double x : {0.1, 1.0 / 3.0, 0.27426387042202827, -2.5e-300, 1e22}) {
        EXPECT_EQ(std::stod(RoundTrip(x)), x);
    }
    // Reading back alone would also accept 0.10000000000000001; this line is what demands the
    // shortest text.
    EXPECT_EQ(RoundTrip(0.1), "0.1");
}

TEST(ResultFileTest, StandardOutputAndDevicesAreWrittenInPlace) {
    testing::internal::CaptureStdout();
    // An empty string means success; on failure the returned text is the error message.
    EXPECT_EQ(WriteResultFile("-", "to the terminal\n"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the terminal\n");
    EXPECT_EQ(CheckResultPath("/dev/null"), "");
    EXPECT_EQ(WriteResultFile("/dev/null", "x"), "");
    // Tested after the write, because writing a new file and renaming it over the path would leave
    // a regular file here.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")) << "a device is never replaced";
    // Not every system has this device. Each write to it fails for lack of space, which with
    // buffered output may only show at the flush or close.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_NE(WriteResultFile("/dev/full", "x"), "") << "a full disk is an error";
    }
    test::TempDir dir;
    // The directory "no" is not created, so both the check beforehand and the write itself must
    // fail and name the full path.
    const std::string missing = (dir.path() / "no" / "out.json").string();
    EXPECT_NE(CheckResultPath(missing).find(missing), std::string::npos);
    EXPECT_NE(WriteResultFile(missing, "x").find(missing), std::string::npos);
}

}  // namespace
}  // namespace quorl
