// Replays the seed corpus and every input the fuzzers found through the fuzz checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "support/TempDir.h"

namespace quorl::fuzz {
namespace {

namespace fs = std::filesystem;

// Lists the files that become test parameters. A missing directory is skipped, and the sort gives
// a fixed order, as directory iteration promises none.
std::vector<fs::path> FuzzInputs() {
    std::vector<fs::path> files;
    for (const char* dir : {"corpus", "regressions"}) {
        const fs::path root = fs::path(QUORL_SOURCE_DIR) / "tests" / "fuzz" / dir;
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzInputTest : public ::testing::TestWithParam<fs::path> {};

// A check returns an empty text when all is well, so comparing with "" prints the broken promise
// on failure.
TEST_P(FuzzInputTest, ReaderKeepsItsPromises) {
    EXPECT_EQ(CheckReader(test::ReadFile(GetParam())), "");
}

TEST_P(FuzzInputTest, ComputationKeepsItsPromises) {
    EXPECT_EQ(CheckSolver(test::ReadFile(GetParam())), "");
}

TEST_P(FuzzInputTest, WritersKeepTheirPromises) {
    EXPECT_EQ(CheckWriters(test::ReadFile(GetParam())), "");
}

TEST(FuzzOptionsTest, ParserKeepsItsPromisesOnEverySeed) {
    const fs::path root = fs::path(QUORL_SOURCE_DIR) / "tests" / "fuzz" / "options-corpus";
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++seeds;
        EXPECT_EQ(CheckOptions(test::ReadFile(entry.path().string())), "") << entry.path();
    }
    // Without this, an empty directory would pass with nothing checked.
    EXPECT_GT(seeds, 0);
}

// Test names allow letters, digits and underscores: corpus/a-b.txt becomes corpus_a_b. Names must
// be unique, so files in one directory have to differ in more than extension or punctuation.
std::string InputName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name =
        info.param.parent_path().filename().string() + "_" + info.param.stem().string();
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can have.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzInputTest, ::testing::ValuesIn(FuzzInputs()), InputName);

}  // namespace
}  // namespace quorl::fuzz
