#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace quorl {
namespace {

CommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorl");
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, OptionsAndTheirDefaults) {
    const CommandLine none = Parse({});
    EXPECT_FALSE(none.exitNow);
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
    ASSERT_FALSE(all.exitNow) << all.standardError;
    EXPECT_EQ(all.options.jsonPath, "-");
    EXPECT_EQ(all.options.csvPath, "r.csv");
    EXPECT_TRUE(all.options.batch) << "a result file implies --batch";
    EXPECT_TRUE(all.options.quiet);
    EXPECT_EQ(all.options.threads, 3);
    EXPECT_EQ(all.options.tolerance, 1e-6);

    const CommandLine spice = Parse({"--spice", "250.5", "line.cir", "a.quorlin"});
    ASSERT_FALSE(spice.exitNow) << spice.standardError;
    EXPECT_EQ(spice.options.spiceLengthUm, 250.5);
    EXPECT_EQ(spice.options.spicePath, "line.cir");
    EXPECT_EQ(*spice.options.input, "a.quorlin");
    EXPECT_TRUE(spice.options.batch);

    const CommandLine dashed = Parse({"--batch", "--", "-v"});
    ASSERT_FALSE(dashed.exitNow) << dashed.standardError;
    EXPECT_EQ(*dashed.options.input, "-v");
    EXPECT_TRUE(dashed.options.batch);
}

TEST(CommandLineTest, HelpAndVersionPrintAndExitZero) {
    const CommandLine help = Parse({"--help"});
    EXPECT_TRUE(help.exitNow);
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option :
         {"--json", "--csv", "--batch", "--threads", "--tol", "--quiet", "--version"}) {
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    }
    const CommandLine version = Parse({"--version"});
    EXPECT_TRUE(version.exitNow);
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.standardOutput.rfind("quorl ", 0), 0u);
    EXPECT_EQ(version.standardError, "");
}

TEST(CommandLineTest, UsageErrorsNameTheFaultOnOneLineThenTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    };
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
        {{"a.quorlin", "b.quorlin", "c.quorlin"}, "(extra arguments: b.quorlin c.quorlin)"},
        {{"--batch", "a.quorlin", "--", "-b.quorlin"}, "-b.quorlin"},
        {{"-x", "a.quorlin"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.arguments);
        SCOPED_TRACE(c.named);
        EXPECT_TRUE(line.exitNow);
        EXPECT_EQ(line.exitStatus, 1);
        EXPECT_EQ(line.standardOutput, "");
        const std::string& err = line.standardError;
        const std::string first = err.substr(0, err.find('\n'));
        EXPECT_EQ(first.rfind("quorl: ", 0), 0u) << err;
        EXPECT_NE(first.find(c.named), std::string::npos) << err;
        EXPECT_NE(err.find("\nUsage: quorl [OPTIONS] [FILE]\n"), std::string::npos) << err;
    }
}

TEST(CommandLineTest, AMistypedOptionNamesTheOneItLikelyMeans) {
    struct Case {
        std::vector<std::string> arguments;
        const char* first;  ///< the first line of standard error
    };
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
        EXPECT_EQ(err.substr(0, err.find('\n')), c.first);
    }
}

}  // namespace
}  // namespace quorl
