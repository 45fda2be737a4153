/*
 * Checks the thread count a run takes by default, from a CPU quota's text and from the affinity
 * mask, and that a stop request ends a computation with a message in place of results.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string>

#include "model/Problem.h"
#include "run/Compute.h"
#include "run/ThreadDefault.h"

namespace quorl {
namespace {

// Quota over period, rounded up: 150000 / 100000 gives 2, and 50000 / 100000 gives 1, not 0.
TEST(ThreadDefault, CpuQuotaRoundsUpAndReadsNoLimitAsNone) {
    const struct {
        std::string cpuMax;
        std::optional<int> cpus;
    } rows[] = {{"max 100000", std::nullopt}, {"100000 100000", 1},        {"150000 100000", 2},
                {"50000 100000", 1},          {"-1 100000", std::nullopt}, {"", std::nullopt},
                {"400000 100000\n", 4}};
    for (const auto& row : rows) EXPECT_EQ(CpuQuotaOf(row.cpuMax), row.cpus) << row.cpuMax;
}

TEST(ThreadDefault, FollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_LE(DefaultThreadCount(), CPU_COUNT(&saved));
    cpu_set_t one;
    CPU_ZERO(&one);
    // The one CPU comes from the saved mask, since CPU 0 may not be among those allowed.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Not an ASSERT: a failure must still reach the restore below, or later tests in this process
    // would keep one CPU.
    EXPECT_EQ(DefaultThreadCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(ComputeStop, EndsTheRunWithoutResults) {
    Problem problem;
    ASSERT_EQ(
        problem
            .readText("box -20 20 -0.3 0 0 400 6\nbox -2 2 0.2 0.4 1 120 8\nlambda 0.09 0.09\n",
                      "strip", [](const std::string&) {})
            .status,
        ReadStatus::Ok);
    RunSettings settings;
    int asked = 0;
    // The first query answers no, so the run has to ask again to be stopped.
    settings.stopRequested = [&asked] { return ++asked >= 2; };
    RunObserver silent;
    const RunRecord record = Compute(problem, settings, silent);
    ASSERT_TRUE(record.solve);
    EXPECT_FALSE(record.solve->ok());
    EXPECT_EQ(record.solve->message, kStoppedMessage);
    EXPECT_GE(asked, 2);
}

}  // namespace
}  // namespace quorl
