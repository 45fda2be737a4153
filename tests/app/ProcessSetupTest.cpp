// The program's OpenMP wait policy and the user's: which GOMP_SPINCOUNT the runtime finds.
// (That the runtime reads it at its only load is the end-to-end batch test's.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/ProcessSetup.h"

namespace quorl {
namespace {

/// Sets (or with nullopt removes) an environment variable for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(ProcessSetupTest, ThePolicyTheUserSetWinsOverTheProgramsSpinCount) {
    struct Row {
        std::optional<std::string> waitPolicy, spinCount;
        std::optional<std::string> spinCountAfter;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, kSpinCount}, {std::nullopt, "7", "7"},
        {"active", std::nullopt, std::nullopt},   {"passive", "0", "0"},
        {"", std::nullopt, std::nullopt},  // set, even empty: the user's choice
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.waitPolicy.value_or("-") + " " + row.spinCount.value_or("-"));
        const ScopedVariable policy("OMP_WAIT_POLICY", row.waitPolicy);
        const ScopedVariable count("GOMP_SPINCOUNT", row.spinCount);
        ChooseOpenMpWaitPolicy();
        const char* after = std::getenv("GOMP_SPINCOUNT");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, row.spinCountAfter);
        const char* policyAfter = std::getenv("OMP_WAIT_POLICY");
        EXPECT_EQ(policyAfter ? std::optional<std::string>(policyAfter) : std::nullopt,
                  row.waitPolicy);
    }
}

}  // namespace
}  // namespace quorl
