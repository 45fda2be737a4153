/*
 * Checks how the program's arguments become options, and how a batch of several files is split
 * into one set of options per file. Each test passes an argument list through Parse and reads the
 * returned CommandLine: either exitNow is false and its options count, or exitNow is true and the
 * exit status and output texts count. OptionsForFile and FileRuns then take parsed options
 * further, to each file's result paths and to its share of the threads. The last two tests hold
 * the error texts to their wording, so a reworded message has to be changed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace quorl {
namespace {

// The list is taken by value so that the program name can be put in front. That insertion has to
// come before the pointers are gathered, since it may move the strings that argv points into. No
// null pointer ends argv, so the parser has to go by the count.
CommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorl");
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, OptionsAndTheirDefaults) {
    const CommandLine none = Parse({});
    EXPECT_FALSE(none.exitNow);
    // The input is an optional value: this asks whether a file was given at all, while the later
    // checks dereference it to read the name.
    EXPECT_FALSE(none.options.input);
    EXPECT_FALSE(none.options.batch);

    const CommandLine plain = Parse({"a.quorlin"});
    EXPECT_FALSE(plain.exitNow);
    EXPECT_EQ(*plain.options.input, "a.quorlin");
    EXPECT_FALSE(plain.options.batch);
    EXPECT_EQ(plain.options.threads, 0);
    EXPECT_EQ(plain.options.tolerance, 0.0);

    const CommandLine all = Parse({"--json", "-", "--csv", "r.csv", "--threads", "3", "--quiet",
                                   "--tol", "1e-6", "a.quorlin"});
    // An assertion rather than an expectation, so that a refused command line ends the test with
    // its error text before the options are read.
    ASSERT_FALSE(all.exitNow) << all.standardError;
    EXPECT_EQ(all.options.jsonPath, "-");
    EXPECT_EQ(all.options.csvPath, "r.csv");
    EXPECT_TRUE(all.options.batch) << "a result file implies --batch";
    EXPECT_TRUE(all.options.quiet);
    EXPECT_EQ(all.options.threads, 3);
    EXPECT_EQ(all.options.tolerance, 1e-6);

    // The --spice option takes two values, a length and a path, so the third word after it is the
    // input file.
    const CommandLine spice = Parse({"--spice", "250.5", "line.cir", "a.quorlin"});
    ASSERT_FALSE(spice.exitNow) << spice.standardError;
    EXPECT_EQ(spice.options.spiceLengthUm, 250.5);
    EXPECT_EQ(spice.options.spicePath, "line.cir");
    EXPECT_EQ(*spice.options.input, "a.quorlin");
    EXPECT_TRUE(spice.options.batch);

    // After "--" a word that begins with a dash is a file name, not an option.
    const CommandLine dashed = Parse({"--batch", "--", "-v"});
    ASSERT_FALSE(dashed.exitNow) << dashed.standardError;
    EXPECT_EQ(*dashed.options.input, "-v");
    EXPECT_TRUE(dashed.options.batch);
}

TEST(CommandLineTest, SeveralFilesAreABatchWithTheirResultsInFolders) {
    // Options stand before, between and after the files on purpose: the first file becomes the
    // input and the others keep their order in moreInputs.
    const CommandLine several = Parse({"-j", "2", "--json", "out/", "--csv", "out/", "a.quorlin",
                                       "--threads", "4", "sub/b.quorlin", "c"});
    ASSERT_FALSE(several.exitNow) << several.standardError;
    const ProgramOptions& options = several.options;
    EXPECT_EQ(*options.input, "a.quorlin");
    EXPECT_EQ(options.moreInputs, (std::vector<std::string>{"sub/b.quorlin", "c"}));
    EXPECT_EQ(options.jobs, 2);
    EXPECT_TRUE(options.batch) << "several files never open a window";

    // Each file's own results: the folder, its name without ".quorlin", the extension.
    const ProgramOptions b = OptionsForFile(options, "sub/b.quorlin");
    EXPECT_EQ(*b.input, "sub/b.quorlin");
    EXPECT_TRUE(b.moreInputs.empty());
    EXPECT_EQ(b.jsonPath, "out/b.json");
    EXPECT_EQ(b.csvPath, "out/b.csv");
    EXPECT_EQ(b.svgPath, "");
    EXPECT_EQ(OptionsForFile(options, "c").jsonPath, "out/c.json");
    // A name that is nothing but the extension is kept whole, as stripping it would leave an empty
    // result name.
    EXPECT_EQ(OptionsForFile(options, ".quorlin").jsonPath, "out/.quorlin.json");

    EXPECT_EQ(Parse({"--jobs", "3", "a.quorlin", "b.quorlin"}).options.jobs, 3);
    EXPECT_EQ(Parse({"a.quorlin", "b.quorlin"}).options.jobs, 1);
    EXPECT_EQ(Parse({"a.quorlin", "--", "-b.quorlin"}).options.moreInputs,
              std::vector<std::string>{"-b.quorlin"});

    // One file: a folder, or a plain PATH kept as it is.
    const CommandLine one =
        Parse({"--svg", "pictures/", "--spice", "100", "nets/", "--json", "r.json", "x.quorlin"});
    ASSERT_FALSE(one.exitNow) << one.standardError;
    EXPECT_TRUE(one.options.moreInputs.empty());
    // With a single file too, the trailing slash marks a folder: "pictures/" gives pictures/x.svg,
    // while "r.json" stays as it is.
    const ProgramOptions x = OptionsForFile(one.options, *one.options.input);
    EXPECT_EQ(x.svgPath, "pictures/x.svg");
    EXPECT_EQ(x.spicePath, "nets/x.cir");
    EXPECT_EQ(x.jsonPath, "r.json");
}

TEST(CommandLineTest, FilesAtOnceShareTheThreads) {
    struct Row {
        std::vector<std::string> arguments;
        int threads;  ///< the --threads or default count
        int jobs;     ///< files at once
        int share;    ///< each run's threads (0: its own default, one file at a time)
    };
    // The share is the thread count divided by the files at once, rounded down but at least 1: 5
    // threads over 2 jobs give 2, and 2 over 4 give 1. Eight jobs for two files are first cut to
    // 2, so 8 threads give 4 each. With one file at a time an explicit --threads 3 is passed on,
    // and without it the share stays 0.
    const Row rows[] = {
        {{"-j", "2", "a.quorlin", "b.quorlin", "c.quorlin"}, 5, 2, 2},
        {{"-j", "4", "a.quorlin", "b.quorlin", "c.quorlin", "d.quorlin"}, 2, 4, 1},
        {{"-j", "8", "a.quorlin", "b.quorlin"}, 8, 2, 4},  // no more jobs than files
        {{"--threads", "3", "a.quorlin", "b.quorlin"}, 3, 1, 3},
        {{"a.quorlin", "b.quorlin"}, 6, 1, 0},
        {{"-j", "3", "a.quorlin"}, 6, 1, 0},
    };
    for (const Row& row : rows) {
        const CommandLine line = Parse(row.arguments);
        ASSERT_FALSE(line.exitNow) << line.standardError;
        const std::vector<ProgramOptions> runs = FileRuns(line.options, row.threads);
        // One run for the input and one for each further file; the loop below relies on this count
        // for its index.
        ASSERT_EQ(runs.size(), line.options.moreInputs.size() + 1);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Every row ends with its files, so counting back from the end finds the matching one:
            // in the first row 5 arguments less 3 runs is index 2, "a.quorlin".
            EXPECT_EQ(*runs[i].input, row.arguments[row.arguments.size() - runs.size() + i]);
            EXPECT_EQ(runs[i].jobs, row.jobs);
            EXPECT_EQ(runs[i].threads, row.share);
        }
    }
}

TEST(CommandLineTest, HelpAndVersionPrintAndExitZero) {
    const CommandLine help = Parse({"--help"});
    EXPECT_TRUE(help.exitNow);
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option :
         {"--json", "--csv", "--batch", "--threads", "--jobs", "--tol", "--quiet", "--version"}) {
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    }
    const CommandLine version = Parse({"--version"});
    EXPECT_TRUE(version.exitNow);
    EXPECT_EQ(version.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the version itself open.
    EXPECT_EQ(version.standardOutput.rfind("quorl ", 0), 0u);
    EXPECT_EQ(version.standardError, "");
}

TEST(CommandLineTest, UsageErrorsNameTheFaultOnOneLineThenTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        // Text that the first error line has to contain, at any position: often just the option,
        // in its long spelling even when -j was typed.
        const char* named;
    };
    // When two options clash over one path, the later one is named. Numbers have to be read to
    // their end, so "1e-6x" and "10um" are refused, as are zero, negative and infinite lengths.
    const Case cases[] = {
        {{"--bogus", "a.quorlin"}, "--bogus"},
        {{"a.quorlin", "--json"}, "--json"},
        {{"--threads", "0", "a.quorlin"}, "--threads"},
        {{"--threads", "two", "a.quorlin"}, "--threads"},
        {{"--threads", "-2", "a.quorlin"}, "--threads"},
        {{"--tol", "0", "a.quorlin"}, "--tol"},
        {{"--tol", "0.2", "a.quorlin"}, "--tol"},
        {{"--tol", "1e-6x", "a.quorlin"}, "--tol"},
        {{"a.quorlin", "--tol"}, "--tol"},
        {{"--json", "out.json"}, "--json"},  // no input file
        {{"--batch"}, "--batch"},
        {{"--csv", "", "a.quorlin"}, "--csv"},
        {{"--json", "r", "--csv", "r", "a.quorlin"}, "--csv"},
        {{"--spice", "-3", "line.cir", "a.quorlin"}, "--spice"},
        {{"--spice", "0", "line.cir", "a.quorlin"}, "--spice"},
        {{"--spice", "10um", "line.cir", "a.quorlin"}, "--spice"},
        {{"--spice", "inf", "line.cir", "a.quorlin"}, "--spice"},
        {{"a.quorlin", "--spice", "100"}, "--spice"},
        {{"--spice", "100", "line.cir"}, "--spice"},  // no input file
        // Several FILEs: a result PATH is a folder, each FILE once, result names apart.
        {{"--json", "out.json", "a.quorlin", "b.quorlin"}, "--json out.json: with several FILEs"},
        {{"a.quorlin", "--csv", "-", "b.quorlin"}, "--csv -: with several FILEs"},
        {{"--json", "r/", "--spice", "9", "l.cir", "a.quorlin", "b.quorlin"}, "--spice l.cir"},
        {{"a.quorlin", "b.quorlin", "a.quorlin"}, "the FILE a.quorlin is given twice"},
        {{"--svg", "p/", "one/x.quorlin", "two/x.quorlin"}, "two FILEs have the result name x"},
        {{"-j", "0", "a.quorlin", "b.quorlin"}, "--jobs"},
        {{"--jobs", "two", "a.quorlin", "b.quorlin"}, "--jobs"},
        {{"-x", "a.quorlin"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.arguments);
        // The expectations below don't stop the loop, so the trace tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.named);
        EXPECT_TRUE(line.exitNow);
        EXPECT_EQ(line.exitStatus, 1);
        EXPECT_EQ(line.standardOutput, "");
        const std::string& err = line.standardError;
        const std::string first = err.substr(0, err.find('\n'));
        EXPECT_EQ(first.rfind("quorl: ", 0), 0u) << err;
        EXPECT_NE(first.find(c.named), std::string::npos) << err;
        // The leading line break requires the usage to begin a line of its own after the message.
        EXPECT_NE(err.find("\nUsage: quorl [OPTIONS] [FILE...]\n"), std::string::npos) << err;
    }
}

TEST(CommandLineTest, AMistypedOptionNamesTheOneItLikelyMeans) {
    struct Case {
        std::vector<std::string> arguments;
        const char* first;  ///< the first line of standard error
    };
    // The misspellings cover an extra letter, two swapped letters and a missing one. In
    // "--jsno=out.json" only the part before the equals sign is reported and matched. The last
    // case resembles no option closely enough, so its line ends without a suggestion.
    const Case cases[] = {
        {{"--toll", "1e-3", "a.quorlin"}, "quorl: unknown option --toll (did you mean --tol?)"},
        {{"--jsno=out.json", "a.quorlin"}, "quorl: unknown option --jsno (did you mean --json?)"},
        {{"--treads", "2", "a.quorlin"},
         "quorl: unknown option --treads (did you mean --threads?)"},
        {{"a.quorlin", "--max-unknown", "9"},
         "quorl: unknown option --max-unknown (did you mean --max-unknowns?)"},
        {{"--verbose", "a.quorlin"}, "quorl: unknown option --verbose"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_TRUE(line.exitNow);
        EXPECT_EQ(line.exitStatus, 1);
        const std::string& err = line.standardError;
        // The whole line is compared, not a part of it, so an unwanted suggestion after --verbose
        // would fail here.
        EXPECT_EQ(err.substr(0, err.find('\n')), c.first);
    }
}

}  // namespace
}  // namespace quorl
