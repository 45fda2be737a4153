#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <csignal>

#include "TestSupport.h"
#include "core/MessageChannel.h"

namespace quorl {
namespace {

TEST(MessageChannelTest, LongToString) {
    EXPECT_EQ(LongToString(0), "0");
    EXPECT_EQ(LongToString(-7), "-7");
    EXPECT_EQ(LongToString(INT32_MAX), "2147483647");
    EXPECT_EQ(LongToString(INT32_MIN), "-2147483648");
}

TEST(MessageChannelTest, WithoutWindowTextGoesToStandardOutputAndLog) {
    test::TempDir dir;
    const std::string log = (dir.path() / "a.quorlin.log").string();
    dir.Write("a.quorlin.log", "old content of an earlier run\n");
    ASSERT_EQ(OpenLogFile(log), "");
    testing::internal::CaptureStdout();
    OutputText("first part, ");
    OutputMessage("");
    OutputMessage("second part\n");
    // The log is flushed after every text: it is complete while the program runs.
    const std::string logNow = test::ReadFile(log);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "first part, second part\n");
    EXPECT_EQ(logNow, out);
    EXPECT_FALSE(LogWriteFailed());
}

TEST(MessageChannelTest, WindowSinkTakesTheText) {
    testing::internal::CaptureStdout();
    {
        test::ChannelCapture capture;
        OutputMessage("to the text area");
        EXPECT_EQ(capture.text(), "to the text area");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(MessageChannelTest, FullLogDiskIsRecordedAndStandardOutputStillWritten) {
    // A log that stops taking bytes (the file size limit stands for a full disk: the
    // write fails with EFBIG once SIGXFSZ is ignored).
    test::TempDir dir;
    const std::string log = (dir.path() / "full.quorlin.log").string();
    ASSERT_EQ(OpenLogFile(log), "");
    // The log first grows past the limit set below; standard output's capture stays under it.
    SetStandardOutputEnabled(false);
    OutputMessage(std::string(200, '.') + "\n");
    SetStandardOutputEnabled(true);
    ASSERT_FALSE(LogWriteFailed());
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    OutputMessage("report line\n");
    OutputMessage("next line\n");
    const std::string out = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(out, "report line\nnext line\n");
    EXPECT_TRUE(LogWriteFailed());
}

TEST(MessageChannelTest, ALogThatIsNoRegularFileIsRefused) {
    EXPECT_NE(OpenLogFile("/dev/full"), "");
}

}  // namespace
}  // namespace quorl
