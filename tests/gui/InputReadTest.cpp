// The window's reads of an input, without a display: an input too large for the memory
// is a failed read with the allocation message, not an exception that would end the
// window.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gui/InputRead.h"
#include "support/TempDir.h"

namespace quorl {
namespace {

/// Reads `path` with 300 MB of address space more than the process maps now, and exits
/// with 0 when the read failed as an input too large for the memory, 1 otherwise.
[[noreturn]] void ReadWithinLimit(const std::string& path) {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t mapped = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + (rlim_t{300} << 20), mapped + (rlim_t{300} << 20)};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    Problem problem;
    std::string report;
    const ReadResult read =
        ReadInputFile(problem, path, [&report](const std::string& text) { report += text; });
    const bool failed = read.status == ReadStatus::CannotOpen &&
                        read.message == kInputTooLargeMessage && !problem.dataReady &&
                        problem.elements.empty() &&
                        report.find(kInputTooLargeMessage) != std::string::npos;
    std::fprintf(stderr, "status %d: %s\n", static_cast<int>(read.status), read.message.c_str());
    std::_Exit(failed ? 0 : 1);
}

TEST(InputReadTest, InputTooLargeForTheMemoryIsAFailedRead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    test::TempDir dir;
    const std::string path = (dir.path() / "boxes.quorlin").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 2000000; ++i) out << "box " << i << " " << i + 1 << " 0 1 1\n";
    }
    EXPECT_EXIT(ReadWithinLimit(path), ::testing::ExitedWithCode(0), "");
}

TEST(InputReadTest, ReadsFilesAndTextAsTheReaderDoes) {
    test::TempDir dir;
    const std::string text =
        "cc strip\nbox -20 20 -0.3 0 0 40 4\nbox -2 2 0.2 0.4 1 20 4\nlambda 0.09 0.09\n";
    const std::string path = dir.Write("strip.quorlin", text);
    Problem fromFile, fromText;
    const TextSink quiet = [](const std::string&) {};
    EXPECT_EQ(ReadInputFile(fromFile, path, quiet).status, ReadStatus::Ok);
    EXPECT_EQ(ReadInputText(fromText, text, "strip", quiet).status, ReadStatus::Ok);
    EXPECT_EQ(fromFile.elements.size(), fromText.elements.size());
    EXPECT_EQ(ReadFileBytes(path), text);
    EXPECT_EQ(ReadFileBytes((dir.path() / "missing").string()), std::nullopt);
    EXPECT_EQ(ReadInputFile(fromFile, (dir.path() / "missing").string(), quiet).status,
              ReadStatus::CannotOpen);
}

}  // namespace
}  // namespace quorl
