#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/GroupElimination.h"
#include "numerics/LapackLu.h"
#include "numerics/LuFactorisation.h"

namespace quorl {
namespace {

/// A random n x n system whose groups' rows vanish outside their unknowns and coupled
/// ones, its diagonal large enough that every block is comfortably regular.
DenseMatrix SeparatedSystem(int n, const std::vector<EliminationGroup>& groups, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    DenseMatrix a(1, n, 1, n);
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) a[r][c] = entry(random);
        a[r][r] += n;
    }
    for (const EliminationGroup& group : groups) {
        for (const int u : group.unknowns) {
            for (int c = 1; c <= n; ++c) {
                const bool allowed =
                    std::count(group.unknowns.begin(), group.unknowns.end(), c) > 0 ||
                    std::count(group.coupled.begin(), group.coupled.end(), c) > 0;
                if (!allowed) a[u][c] = 0.0;
            }
        }
    }
    return a;
}

/// A right-hand side that vanishes in the groups' rows.
std::vector<double> RightHandSide(int n, const std::vector<EliminationGroup>& groups) {
    std::vector<double> b(static_cast<std::size_t>(n) + 1, 0.0);
    for (int u = 1; u <= n; ++u) b[static_cast<std::size_t>(u)] = std::sin(1.0 + u);
    for (const EliminationGroup& group : groups) {
        for (const int u : group.unknowns) b[static_cast<std::size_t>(u)] = 0.0;
    }
    return b;
}

/// The solution by one factorisation of the whole.
std::vector<double> WholeSolution(DenseMatrix a, std::vector<double> b) {
    std::vector<int> pivots;
    EXPECT_TRUE(LapackFactorise(a, pivots));
    LapackSolve(a, pivots, b.data() + 1);
    return b;
}

struct GroupCase {
    const char* name;
    int n;
    std::vector<EliminationGroup> groups;
};

// Layouts as the solver's: interleaved unknowns (odd kept, even grouped), groups of
// different sizes, a coupled unknown at the end (a conductor's), groups whose unknowns
// are not contiguous, and a group without coupled unknowns.
const GroupCase kCases[] = {
    {"two interleaved groups", 12, {{{2, 4, 6, 8}, {1, 3, 5, 7, 11}}, {{10}, {9, 12}}}},
    {"three groups, one split",
     15,
     {{{2, 4, 12}, {1, 3, 11, 15}}, {{6, 8}, {5, 7}}, {{10, 14}, {9, 13}}}},
    {"a group seeing only itself", 8, {{{2, 4, 6}, {}}, {{8}, {7, 1}}}},
};

TEST(GroupEliminationTest, SolvesAsTheWholeFactorisation) {
    for (const GroupCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DenseMatrix a = SeparatedSystem(c.n, c.groups, 7);
        ASSERT_TRUE(GroupElimination::Separates(a, c.groups));
        const std::vector<double> expected = WholeSolution(a, RightHandSide(c.n, c.groups));
        GroupElimination elimination;
        ASSERT_EQ(elimination.Factorise(a, c.groups, {}), FactoriseOutcome::Done);
        std::vector<double> x = RightHandSide(c.n, c.groups);
        elimination.Solve(a, x);
        for (int u = 1; u <= c.n; ++u) {
            EXPECT_NEAR(x[static_cast<std::size_t>(u)], expected[static_cast<std::size_t>(u)],
                        1e-13)
                << "unknown " << u;
        }
        // The group's rows must not carry a right-hand side: their elimination dropped it.
        x = RightHandSide(c.n, c.groups);
        x[static_cast<std::size_t>(c.groups.front().unknowns.front())] = 1.0;
        EXPECT_THROW(elimination.Solve(a, x), std::logic_error);
    }
}

TEST(GroupEliminationTest, SeparatesOnlyGroupsWhoseRowsStayInside) {
    const std::vector<EliminationGroup> groups = kCases[0].groups;
    DenseMatrix a = SeparatedSystem(12, groups, 3);
    EXPECT_TRUE(GroupElimination::Separates(a, groups));
    a[4][12] = 1e-300;  // a group row touching an unknown it is not coupled to
    EXPECT_FALSE(GroupElimination::Separates(a, groups));
    a[4][12] = 0.0;
    std::vector<EliminationGroup> overlapping = groups;
    overlapping[1].unknowns.push_back(8);
    EXPECT_FALSE(GroupElimination::Separates(a, overlapping));
    std::vector<EliminationGroup> coupledToAGroup = groups;
    coupledToAGroup[1].coupled.push_back(2);
    EXPECT_FALSE(GroupElimination::Separates(a, coupledToAGroup));
    std::vector<EliminationGroup> sharedCoupling = groups;
    sharedCoupling[1].coupled.push_back(1);  // coupled to both groups
    EXPECT_FALSE(GroupElimination::Separates(a, sharedCoupling));
    std::vector<EliminationGroup> outside = groups;
    outside[0].coupled.push_back(13);
    EXPECT_FALSE(GroupElimination::Separates(a, outside));
}

TEST(GroupEliminationTest, SingularBlockAndStopEndTheFactorisation) {
    const std::vector<EliminationGroup> groups = kCases[0].groups;
    DenseMatrix singular = SeparatedSystem(12, groups, 5);
    for (const int u : groups[0].unknowns) singular[4][u] = singular[2][u];  // two equal rows of D
    GroupElimination elimination;
    EXPECT_EQ(elimination.Factorise(singular, groups, {}), FactoriseOutcome::Singular);

    DenseMatrix a = SeparatedSystem(12, groups, 5);
    EXPECT_EQ(elimination.Factorise(a, groups, [] { return true; }), FactoriseOutcome::Stopped);
}

// LuFactorisation eliminates the groups only where that saves work and the matrix
// separates them; either way it solves the system.
TEST(GroupEliminationTest, FactorisationChoosesTheGroupsWhereTheyPay) {
    // Four groups of 30 beside 124 kept unknowns: a third of the whole's operations.
    const int n = 244;
    std::vector<EliminationGroup> many(4);
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 30; ++k) {
            many[static_cast<std::size_t>(g)].unknowns.push_back(2 + 2 * (30 * g + k));
            many[static_cast<std::size_t>(g)].coupled.push_back(1 + 2 * (30 * g + k));
        }
        many[static_cast<std::size_t>(g)].coupled.push_back(n - g);
    }
    EXPECT_LT(GroupElimination::Operations(n, many), 0.5 * 2.0 / 3.0 * std::pow(n, 3));
    // One group of all the derivatives: as costly as the whole.
    std::vector<EliminationGroup> one(1);
    for (const EliminationGroup& g : many) {
        one[0].unknowns.insert(one[0].unknowns.end(), g.unknowns.begin(), g.unknowns.end());
        one[0].coupled.insert(one[0].coupled.end(), g.coupled.begin(), g.coupled.end());
    }
    std::sort(one[0].unknowns.begin(), one[0].unknowns.end());

    struct Choice {
        const char* name;
        const std::vector<EliminationGroup>& groups;
        bool leak;  // a group row touching a kept unknown outside its coupled ones
        bool grouped;
    };
    const Choice choices[] = {{"groups that pay", many, false, true},
                              {"one group", one, false, false},
                              {"rows not separated", many, true, false}};
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        DenseMatrix a = SeparatedSystem(n, choice.groups, 11);
        if (choice.leak) a[choice.groups[0].unknowns[0]][choice.groups[1].coupled[0]] = 0.5;
        const std::vector<double> expected = WholeSolution(a, RightHandSide(n, choice.groups));
        LuFactorisation lu;
        ASSERT_EQ(lu.Factorise(a, {}, choice.groups), FactoriseOutcome::Done);
        EXPECT_EQ(lu.Grouped(), choice.grouped);
        std::vector<double> x = RightHandSide(n, choice.groups);
        lu.Solve(a, x);
        for (int u = 1; u <= n; ++u) {
            ASSERT_NEAR(x[static_cast<std::size_t>(u)], expected[static_cast<std::size_t>(u)],
                        1e-13)
                << "unknown " << u;
        }
    }
}

}  // namespace
}  // namespace quorl
