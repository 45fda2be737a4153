#include <gtest/gtest.h>

#include <climits>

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
    ASSERT_TRUE(OpenLogFile(log));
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
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    ASSERT_TRUE(OpenLogFile("/dev/full"));
    testing::internal::CaptureStdout();
    OutputMessage("report line\n");
    OutputMessage("next line\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "report line\nnext line\n");
    EXPECT_TRUE(LogWriteFailed());
}

}  // namespace
}  // namespace quorl
