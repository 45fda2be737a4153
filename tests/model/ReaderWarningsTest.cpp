// The reader's warnings: what it ignores or reads in part is said, at the end of the read,
// with its line; the model is the one it would be without the warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/Problem.h"

namespace quorl {
namespace {

const std::string kInput = "box -10 10 -0.3 0 0 12 3\nbox -1 1 0.2 0.4 1 6 3\n";

using test::Read;
using test::ReadInput;

// Each case pairs an input with the exact list of warnings, in order. All of them must still be
// read with status Ok, so a warning may not turn into an error.
TEST(ReaderWarningsTest, SaysWhatItIgnoresWithItsLine) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> warnings;
    };
    // Shared by each warning about a number with something left over behind it. It covers a
    // fraction too: where a whole number is wanted, "6.5" stops at the point and gives 6.
    const std::string suffix = " (what follows a number is ignored; lengths are in micrometres);";
    // Lambda values go to conductors in order, starting from 0. With conductors 0, 1 and 3 and a
    // single value, 1 and 3 are left without one, and 2 is not named because it has no elements.
    // Quoted remarks are cut after 60 characters: the box text up to and including "; " takes 26,
    // so 34 dashes remain before " ...".
    const std::vector<Case> cases = {
        {"clean", kInput + "lambda 0.09 0.09\n", {}},
        {"two typos, each naming the command it misspells",
         kInput + "lamda 0.05 0.05\nesp 3.9\nlambda 0.09 0.09\n",
         {"Warning: line 3: unknown command \"lamda\" ignored (did you mean \"lambda\"?);",
          "Warning: line 4: unknown command \"esp\" ignored (did you mean \"eps\"?);"}},
        {"a word like no command",
         kInput + "foo\nlambda 0.09 0.09\n",
         {"Warning: line 3: unknown command \"foo\" ignored;"}},
        {"units after numbers",
         "box -10 10 -0.3 0 0 12 3\nbox -2 2 200nm 400nm 1 6.5 3\nlambda 0.09 0.09\n",
         {"Warning: line 2: \"200nm\" is read as 200" + suffix,
          "Warning: line 2: \"400nm\" is read as 400" + suffix,
          "Warning: line 2: \"6.5\" is read as 6" + suffix}},
        {"lambda with a unit",
         kInput + "lambda 0.09um 0.09\n",
         {"Warning: line 3: \"0.09um\" is read as 0.09" + suffix}},
        // What the language lets pass without an error.
        {"a typo leaves every conductor at the default",
         kInput + "lamda 0.09 0.09\n",
         {"Warning: line 3: unknown command \"lamda\" ignored (did you mean \"lambda\"?);",
          "Warning: conductors 0 to 1 have no lambda value: 0.1 um assumed;"}},
        {"fewer values than conductors",
         kInput + "lambda 0.09\n",
         {"Warning: conductor 1 has no lambda value: 0.1 um assumed;"}},
        {"only conductors with elements need one",
         kInput + "box 3 4 0.2 0.4 3\nlambda 0.09\n",
         {"Warning: conductors 1 and 3 have no lambda value: 0.1 um assumed;"}},
        {"a default that is not read",
         kInput + "lmbddef 0.05\nlambda 0.09\n",
         {"Warning: conductor 1 has no lambda value: 0.1 um assumed (lmbddef is not used);"}},
        {"one value too many",
         kInput + "lambda 0.09 0.09\nlambda 0.2\n",
         {"Warning: 3 lambda values for conductors 0 to 1: the last one is not used;"}},
        {"several too many",
         kInput + "lambda 0.09 0.09 0.2 0.2 0.2\n",
         {"Warning: 5 lambda values for conductors 0 to 1: the last 3 are not used;"}},
        {"the mirror's conductor 0 keeps its place",
         "symm\nbox -1 1 0.2 0.4 1 6 3\nlambda 0.09 0.09\n",
         {}},
        {"an indented command is a remark",
         kInput + "lambda 0.09 0.09\n  layer -5 -0.3 11.45\n",
         {"Warning: line 4 starts with a space and is read as a remark: layer -5 -0.3 11.45"}},
        {"a long one is cut",
         kInput + "lambda 0.09 0.09\n box -2 2 0.2 0.4 1 60 8 ; " + std::string(60, '-') + "\n",
         {"Warning: line 4 starts with a space and is read as a remark: "
          "box -2 2 0.2 0.4 1 60 8 ; " +
          std::string(60 - 26, '-') + " ..."}},
        {"indented prose and a tab-indented command are what they seem",
         kInput + " box-shaped strips follow\n\tlambda 0.09 0.09\n",
         {}},
    };
    // The same warnings must arrive by three ways: the read's result, the problem itself and the
    // printed report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadInput(c.input);
        ASSERT_EQ(read.result.status, ReadStatus::Ok) << read.report;
        EXPECT_EQ(read.result.warnings, c.warnings);
        EXPECT_EQ(read.problem.warnings, c.warnings);
        // Builds the stretch of the report from the end of the read to the next step as one
        // string. Searching for it whole also catches an extra or misplaced warning, and for a
        // clean input it demands that nothing stands between the two.
        std::string atTheEnd = " Done;\n";
        for (const std::string& warning : c.warnings) atTheEnd += warning + "\n";
        EXPECT_NE(read.report.find(atTheEnd + "Checking input ... "), std::string::npos)
            << read.report;
    }
    // The warning changes nothing: the model is that of the clean spelling.
    const Read withUnit = ReadInput("box -10 10 -0.3 0 0 12 3\nbox -2 2 0.2um 0.4um 1\n");
    const Read clean = ReadInput("box -10 10 -0.3 0 0 12 3\nbox -2 2 0.2 0.4 1\n");
    ASSERT_EQ(withUnit.problem.elements.size(), clean.problem.elements.size());
    // Compared exactly, not within a tolerance: the digits before the unit are the same in both
    // inputs, so the values must be too.
    EXPECT_EQ(withUnit.problem.elements[5].y2, clean.problem.elements[5].y2);
}

TEST(ReaderWarningsTest, ThirdUnknownCommandIsStillTheLineError) {
    const Read read = ReadInput(kInput + "foo\nbar\nbaz\n");
    EXPECT_EQ(read.result.status, ReadStatus::LineError);
    EXPECT_EQ(read.result.line, 5);
    EXPECT_EQ(read.result.warnings,
              (std::vector<std::string>{"Warning: line 3: unknown command \"foo\" ignored;",
                                        "Warning: line 4: unknown command \"bar\" ignored;"}));
    // After a failed read the warnings gathered so far follow the error message, so they are not
    // lost.
    EXPECT_NE(read.report.find("\nCan not read data in line  5\nWarning: line 3: "),
              std::string::npos)
        << read.report;
}

// A box with only four numbers is the error in these inputs. The command has to be found before
// the failing line as well as after it.
TEST(ReaderWarningsTest, AnInvisibleFileWithAnErrorStillSaysInvisible) {
    // Start-up then ends the run without a window, wherever the line stands.
    EXPECT_TRUE(ReadInput("invisible\nbox 0 1 0 1\n").problem.invisible);
    // Here the lines end in a carriage return and a line feed, which must not keep the word from
    // being recognised.
    EXPECT_TRUE(ReadInput("box 0 1 0 1\nbox 0 1 0\r\ninvisible\r\n").problem.invisible);
    // A first line of 1100 characters must not hide the command on the line after it.
    EXPECT_TRUE(ReadInput(std::string(1100, 'x') + "\ninvisible\n").problem.invisible);
    // Only the whole word at the very start of a line counts: not within a remark, not indented,
    // and not as the beginning of a longer word.
    for (const char* notThere : {"rem invisible\n", " invisible\n", "invisibles\n", ""}) {
        const Read read = ReadInput("box 0 1 0 1\n" + std::string(notThere));
        EXPECT_EQ(read.result.status, ReadStatus::LineError);
        EXPECT_FALSE(read.problem.invisible) << notThere;
    }
}

// A command that is known but lacks arguments stops the read at once, unlike an unknown one, which
// is first only warned about.
TEST(ReaderWarningsTest, MissingArgumentsAreLineErrors) {
    // The last entry repeats the second with a trailing semicolon, which must not pass for the
    // missing argument.
    for (const char* line :
         {"lambda", "el c 1 8 0 2 0.5", "elp c 1 o 0.5", "el c 1 8 0 2 0.5  ;"}) {
        SCOPED_TRACE(line);
        // The pt line provides the point o that elp names and puts the line under test at 4.
        const Read read = ReadInput(kInput + "pt o 0 2\n" + std::string(line) + "\n");
        EXPECT_EQ(read.result.status, ReadStatus::LineError);
        EXPECT_EQ(read.result.line, 4);
    }
}

}  // namespace
}  // namespace quorl
