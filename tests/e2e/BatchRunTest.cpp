// Runs the quorl program on real files without any display and checks its output,
// its log file and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace quorl {
namespace {

using test::ReadFile;
using test::RunQuorl;
using test::TempDir;

std::string ReaderReport(const std::string& path, const std::string& comment) {
    return "\nInput file: " + path + "\n\nReading input ...  Done;\nChecking input ...  Done;\n\n" +
           "Comment string:  " + comment + "\n\n";
}

TEST(BatchRunTest, InvisibleFileRunsWithoutDisplayAndLogsExactlyStandardOutput) {
    TempDir dir;
    dir.Write("line.quorlin",
              "cc Line over ground\nbox -5 5 -1 0 0 40 3\nbox -1 1 0.2 0.4 1\nlambda 0.1 0.1\n"
              "invisible\n");
    dir.Write("line.quorlin.log", "stale text from an earlier run that must disappear\n");
    const auto run = RunQuorl({"line.quorlin"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Standard error holds the report's warnings (the ground's 0.25 um intervals under a
    // 0.2 um gap, and the estimate above a thousandth), nothing else.
    std::string warnings;
    for (std::size_t at = run.out.find("\nWarning:"); at != std::string::npos;
         at = run.out.find("\nWarning:", at + 1)) {
        warnings += run.out.substr(at + 1, run.out.find('\n', at + 1) - at);
    }
    EXPECT_NE(warnings, "");
    EXPECT_EQ(run.err, warnings);
    EXPECT_EQ(run.out.substr(0, ReaderReport("line.quorlin", "Line over ground").size()),
              ReaderReport("line.quorlin", "Line over ground"));
    EXPECT_EQ(ReadFile(dir.path() / "line.quorlin.log"), run.out);
    EXPECT_EQ(run.out.find("waiting input file"), std::string::npos);
}

TEST(BatchRunTest, AnInvisibleFileWithAnErrorEndsWithoutTryingAWindow) {
    TempDir dir;
    // "invisible" after the line in error, which the reader never reaches.
    dir.Write("bad.quorlin", "box 0 1 0 1\ninvisible\n");
    test::Launch launch;
    launch.argv = {QUORL_BINARY, "bad.quorlin"};
    launch.directory = dir.path().string();
    launch.environment = {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}};
    const auto run = test::RunProgram(launch);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              "\nInput file: bad.quorlin\n\nReading input ... "
              "\nCan not read data in line  1\n");
    EXPECT_EQ(ReadFile(dir.path() / "bad.quorlin.log"), run.out);
    // The reader's reason, and nothing of a window or a display.
    EXPECT_EQ(run.err, "quorl: Can not read data in line  1\n");
}

TEST(BatchRunTest, AWarningShowsOncePerStream) {
    TempDir dir;
    dir.Write("line.quorlin", "box -5 5 -1 0 0 40 3\nbox -1 1 0.2 0.4 1\ninvisible\n");
    const std::string warning =
        "Warning: conductors 0 to 1 have no lambda value: 0.1 um assumed;\n";
    auto count = [&warning](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find(warning); at != std::string::npos;
             at = text.find(warning, at + 1)) {
            ++n;
        }
        return n;
    };
    // Two streams: the report's warning on standard output, its copy on standard error.
    const auto apart = RunQuorl({"line.quorlin"}, dir.path());
    EXPECT_EQ(apart.exitStatus, 0) << apart.err;
    EXPECT_EQ(count(apart.out), 1u) << apart.out;
    EXPECT_EQ(count(apart.err), 1u) << apart.err;
    // One stream for both, as on a terminal: once.
    test::Launch together;
    together.argv = {"/bin/sh", "-c", "exec \"$0\" line.quorlin 2>&1", QUORL_BINARY};
    together.directory = dir.path().string();
    const auto joined = test::RunProgram(together);
    EXPECT_EQ(joined.exitStatus, 0) << joined.out;
    EXPECT_EQ(count(joined.out), 1u) << joined.out;
}

TEST(BatchRunTest, ANetlistOnStandardOutputStandsAlone) {
    TempDir dir;
    dir.Write("line.quorlin",
              "box -5 5 -1 0 0 40 3\nbox -1 1 0.2 0.4 1\nlambda 0.1 0.1\neps 3.9\n");
    const auto run = RunQuorl({"--spice", "100", "-", "line.quorlin"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.rfind("* quorl_line: 100 um of the line of line.quorlin", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n.ends quorl_line\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Input file"), std::string::npos) << run.out;
    // Standard error holds the warnings alone (the coarse mesh's), never the report.
    std::istringstream errors(run.err);
    for (std::string line; std::getline(errors, line);) {
        EXPECT_EQ(line.rfind("Warning: ", 0), 0u) << line;
    }
    EXPECT_NE(ReadFile(dir.path() / "line.quorlin.log").find("Inductance matrix"),
              std::string::npos);
}

TEST(BatchRunTest, UnknownOptionIsAUsageErrorAndAFileAfterDashDashIsAPath) {
    TempDir dir;
    dir.Write("-v", "symm\nbox 0 1 1 2 1\ninvisible\n");
    const auto refused = RunQuorl({"-v"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("quorl: ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("-v"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Usage: quorl [OPTIONS] [FILE...]"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-v.log")) << "no log for a usage error";

    const auto run = RunQuorl({"--", "-v"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "-v.log"));
}

TEST(BatchRunTest, ResultFilesForScripts) {
    TempDir dir;
    // No "invisible": --json implies the batch run.
    dir.Write("line.quorlin", "cc Line\nbox -5 5 -1 0 0 40 3\nbox -1 1 0.2 0.4 1\n");
    const auto run =
        RunQuorl({"--json", "out.json", "--csv", "out.csv", "--quiet", "line.quorlin"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "") << "--quiet";
    const std::string log = ReadFile((dir.path() / "line.quorlin.log").string());
    EXPECT_NE(log.find("Inductance matrix"), std::string::npos);
    const std::string json = ReadFile((dir.path() / "out.json").string());
    EXPECT_NE(json.find("\"status\": \"ok\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"inductance_pH_per_um\""), std::string::npos) << json;
    EXPECT_EQ(ReadFile((dir.path() / "out.csv").string()).rfind("conductor,1\n1,", 0), 0u);

    // JSON on standard output: the report goes to the log only.
    dir.Write("bad.quorlin", "box 0 1 0 1 1\nbox 0 1 0\n");
    const auto bad = RunQuorl({"--json", "-", "bad.quorlin"}, dir.path());
    EXPECT_EQ(bad.exitStatus, 1) << bad.err;
    EXPECT_EQ(bad.out.rfind("{", 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("\"status\": \"input_error\""), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("\"line\": 2"), std::string::npos) << bad.out;
    EXPECT_EQ(bad.err, "quorl: Can not read data in line  2\n") << "the reason, for a person";
    EXPECT_NE(
        ReadFile((dir.path() / "bad.quorlin.log").string()).find("Can not read data in line  2"),
        std::string::npos);

    // A refused run: the JSON says so with the exit status, no CSV is written.
    dir.Write("refused.quorlin", "symm\nbox 0 1 1 2 1\nbox 2 3 1 2 3\n");
    const auto refused =
        RunQuorl({"--json", "r.json", "--csv", "r.csv", "refused.quorlin"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 2);
    const std::string refusedJson = ReadFile((dir.path() / "r.json").string());
    EXPECT_NE(refusedJson.find("\"status\": \"error\""), std::string::npos) << refusedJson;
    EXPECT_NE(refusedJson.find("\"exit_status\": 2"), std::string::npos) << refusedJson;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "r.csv"));
    // With the data on standard output the reason is on standard error.
    const auto refusedCsv = RunQuorl({"--csv", "-", "refused.quorlin"}, dir.path());
    EXPECT_EQ(refusedCsv.exitStatus, 2);
    EXPECT_EQ(refusedCsv.out, "");
    EXPECT_NE(refusedCsv.err.find("\nquorl: Error: conductor  2  has no boundary elements;\n"),
              std::string::npos)
        << refusedCsv.err;

    // A result file that cannot be written: one line, status 1, nothing half-written.
    const auto unwritable =
        RunQuorl({"--json", "no/such/folder/x.json", "line.quorlin"}, dir.path());
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_NE(unwritable.err.find("Can not write file  no/such/folder/x.json"), std::string::npos)
        << unwritable.err;
    EXPECT_EQ(unwritable.out, "") << "refused before the input is read";
}

// Several files in one run, one after the other and two at once: each its own log and
// JSON file in the result folder, the reports whole and in the files' order on standard
// output, and the worst exit status (the input error's 1).
TEST(BatchRunTest, SeveralFilesEachWithItsLogAndResultsAndTheWorstStatus) {
    TempDir dir;
    // No "invisible": several files are a batch.
    dir.Write("good.quorlin", "cc good\nsymm\nel c 1 16 0 2 1 0\nlambda 0.2 0.2\n");
    dir.Write("bad.quorlin", "box 0 1 0 1\n");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::filesystem::remove_all(dir.path() / "results");
        std::filesystem::create_directory(dir.path() / "results");
        const auto run =
            RunQuorl({"-j", jobs, "--json", "results/", "good.quorlin", "bad.quorlin"}, dir.path());
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        const std::string goodLog = ReadFile(dir.path() / "good.quorlin.log");
        const std::string badLog = ReadFile(dir.path() / "bad.quorlin.log");
        EXPECT_NE(goodLog.find("Inductance matrix"), std::string::npos) << goodLog;
        EXPECT_EQ(goodLog.find("bad.quorlin"), std::string::npos) << goodLog;
        EXPECT_EQ(badLog,
                  "\nInput file: bad.quorlin\n\nReading input ... "
                  "\nCan not read data in line  1\n");
        EXPECT_EQ(run.out, goodLog + badLog);
        EXPECT_NE(run.err.find("quorl: Can not read data in line  1\n"), std::string::npos)
            << run.err;
        const std::string good = ReadFile(dir.path() / "results" / "good.json");
        EXPECT_NE(good.find("\"status\": \"ok\""), std::string::npos) << good;
        EXPECT_NE(good.find("\"exit_status\": 0"), std::string::npos) << good;
        const std::string bad = ReadFile(dir.path() / "results" / "bad.json");
        EXPECT_NE(bad.find("\"status\": \"input_error\""), std::string::npos) << bad;
        EXPECT_NE(bad.find("\"exit_status\": 1"), std::string::npos) << bad;
    }
}

/// How many times `text` holds `part`.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The program starts once: the OpenMP runtime, which reports the settings it read each
// time it is loaded, finds the program's wait policy (or the user's) at its only load;
// and a batch run loads no library of the window toolkit, neither linked (ldd) nor
// opened later (the loader names every file it loads).
TEST(BatchRunTest, ABatchRunStartsOnceWithItsWaitPolicyAndWithoutTheWindowToolkit) {
    TempDir dir;
    dir.Write("wire.quorlin", "symm\nel c 1 16 0 2 1 0\nlambda 0.2 0.2\ninvisible\n");
    struct Row {
        std::string spinCount;  ///< the environment's GOMP_SPINCOUNT ("": none)
        std::string inForce;
    };
    for (const Row& row : {Row{"", "1000"}, Row{"7", "7"}}) {
        SCOPED_TRACE("GOMP_SPINCOUNT=" + row.spinCount);
        test::Launch launch;
        launch.argv = {QUORL_BINARY, "wire.quorlin"};
        launch.directory = dir.path().string();
        launch.environment = {{"OMP_DISPLAY_ENV", "verbose"},
                              {"OMP_WAIT_POLICY", ""},
                              {"GOMP_SPINCOUNT", row.spinCount},
                              {"LD_DEBUG", "files"},
                              {"DISPLAY", ":97"}};
        const auto run = test::RunProgram(launch);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(Count(run.err, "OPENMP DISPLAY ENVIRONMENT BEGIN"), 1U) << run.err;
        EXPECT_EQ(Count(run.err, "GOMP_SPINCOUNT = '" + row.inForce + "'"), 1U) << run.err;
        EXPECT_NE(run.err.find("file=libgomp"), std::string::npos) << "the loader's names";
        for (const char* toolkit : {"libwx", "libgtk", "quorl-window"}) {
            EXPECT_EQ(run.err.find(toolkit), std::string::npos) << toolkit;
        }
    }
    const std::string linked = test::CommandOutput("ldd " QUORL_BINARY);
    EXPECT_NE(linked.find("libgomp"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libwx"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libgtk"), std::string::npos) << linked;
}

TEST(BatchRunTest, ToleranceFromTheCommandLineRefinesAndReportsTheEstimate) {
    TempDir dir;
    dir.Write("wire.quorlin", "symm\nel c 1 16 0 2 1 0\nlambda 0.2 0.2\ninvisible\n");
    const auto run = RunQuorl({"--tol", "1e-3", "--json", "out.json", "wire.quorlin"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("\nEstimated error [picohenries/micrometer]:\n\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nMesh refinement: 3 meshes, the finest with linear system size  "),
              std::string::npos)
        << run.out;
    const std::string json = ReadFile((dir.path() / "out.json").string());
    EXPECT_NE(json.find("\"estimated_error_pH_per_um\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"tolerance_reached\": true"), std::string::npos) << json;
}

}  // namespace
}  // namespace quorl
