// A window build on a machine without any display: a start that needs the window fails
// with one clear line instead of the toolkit's complaints. (Batch runs without a
// display are covered by the end-to-end batch tests.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quorl {
namespace {

TEST(NoDisplayTest, WindowThatCannotOpenExitsWithOneLineReason) {
    test::TempDir dir;
    // A valid file without "invisible" asks for the window; so does no argument at all.
    std::ifstream example(std::string(QUORL_SOURCE_DIR) + "/examples/coax.quorlin");
    std::string content, line;
    while (std::getline(example, line))
        if (line != "invisible") content += line + "\n";
    dir.Write("coax.quorlin", content);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"coax.quorlin"}, std::vector<std::string>{}}) {
        SCOPED_TRACE("arguments: " + std::to_string(arguments.size()));
        const test::ProgramOutcome run = test::RunQuorl(arguments, dir.path());
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "exactly one line: " << run.err;
        EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace quorl
