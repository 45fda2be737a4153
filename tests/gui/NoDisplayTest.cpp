// Start-up on a machine without any display: the batch path never needs one, and a
// window that cannot open is a clear one-line failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"

namespace quorl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct Outcome {
    std::optional<int> status;
    std::string output;
    std::string error;
};

/// Runs quorl without DISPLAY (or WAYLAND_DISPLAY) in `directory`.
Outcome RunWithoutDisplay(const std::string& directory, const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUORL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome;
    {
        ChildProcess quorl(argv, directory, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                           directory + "/../stdout.txt", directory + "/../stderr.txt");
        outcome.status = quorl.Wait(milliseconds(60000));
    }
    outcome.output = ReadFile(directory + "/../stdout.txt");
    outcome.error = ReadFile(directory + "/../stderr.txt");
    return outcome;
}

std::string CopyExample(const std::string& name, const std::string& directory, bool keepInvisible) {
    std::ifstream in(std::string(QUORL_SOURCE_DIR) + "/examples/" + name);
    std::ofstream out(directory + "/" + name);
    std::string line;
    while (std::getline(in, line))
        if (keepInvisible || line != "invisible") out << line << "\n";
    return name;
}

TEST(NoDisplayTest, BatchRunNeedsNoDisplay) {
    const std::string directory = FreshTestDirectory() + "/run";
    fs::create_directories(directory);
    const std::string input = CopyExample("microstrip.quorlin", directory, true);
    const Outcome outcome = RunWithoutDisplay(directory, {input});
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_NE(outcome.output.find("Comment string:  Nb microstrip"), std::string::npos);
    EXPECT_EQ(ReadFile(directory + "/" + input + ".log"), outcome.output);
}

TEST(NoDisplayTest, WindowThatCannotOpenExitsWithOneLineReason) {
    const std::string directory = FreshTestDirectory() + "/run";
    fs::create_directories(directory);
    // A file without "invisible" asks for the window; so does no argument at all.
    const std::string input = CopyExample("coax.quorlin", directory, false);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{input}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : input);
        const Outcome outcome = RunWithoutDisplay(directory, args);
        EXPECT_EQ(outcome.status, 1);
        ASSERT_FALSE(outcome.error.empty());
        EXPECT_EQ(outcome.error.find('\n'), outcome.error.size() - 1)
            << "exactly one line: " << outcome.error;
        EXPECT_NE(outcome.error.find("display"), std::string::npos) << outcome.error;
    }
}

}  // namespace
}  // namespace quorl::test
