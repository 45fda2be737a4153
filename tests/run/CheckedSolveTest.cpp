// The guards around a computation: results that do not depend on the unit of length, a
// lambda the kernels cannot hold refused, the mesh's warnings carried to the JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "run/CheckedSolve.h"
#include "run/Compute.h"
#include "run/UnitScale.h"

namespace quorl {
namespace {

Problem Read(const std::string& text) {
    Problem problem;
    problem.readText(text, "in.quorlin", [](const std::string&) {});
    EXPECT_TRUE(problem.dataReady) << text;
    return problem;
}

/// A strip over its ground with every length times `scale`.
std::string Microstrip(double scale, double lambda = 0.09) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "box %.17g %.17g %.17g 0 0 40 4\nbox %.17g %.17g %.17g %.17g 1 12 4\n"
                  "lambda %.17g %.17g\n",
                  -10 * scale, 10 * scale, -0.3 * scale, -1 * scale, 1 * scale, 0.2 * scale,
                  0.4 * scale, lambda * scale, lambda * scale);
    return text;
}

TEST(CheckedSolveTest, ResultsDoNotDependOnTheUnitOfLength) {
    RunObserver silent;
    const RunRecord reference = Compute(Read(Microstrip(1.0)), RunSettings{}, silent);
    ASSERT_TRUE(reference.solve->ok()) << reference.solve->message;
    const double l = reference.solve->L(1, 1);
    for (const double scale : {1e-20, 1e-15, 1e-5, 1e5, 1e15, 1e20}) {
        SCOPED_TRACE(scale);
        std::string report;
        ReportWriter writer([&report](const std::string& text) { report += text; });
        const RunRecord run = Compute(Read(Microstrip(scale)), RunSettings{}, writer);
        ASSERT_TRUE(run.solve->ok()) << run.solve->message;
        EXPECT_NEAR(run.solve->L(1, 1), l, 1e-9 * l);
        // The listing and the current density in the file's units.
        char lambda[64];
        std::snprintf(lambda, sizeof lambda, "lmbd=%g ", 0.09 * scale);
        EXPECT_NE(report.find(lambda), std::string::npos) << report.substr(0, 400);
        const double density = run.solve->currentDensity[5][3];
        EXPECT_NEAR(density * scale, reference.solve->currentDensity[5][3],
                    1e-8 * std::fabs(reference.solve->currentDensity[5][3]));
    }
    // Within the range that is computed as it is, the scale is 1: the bits stay.
    EXPECT_EQ(ComputationScale(Read(Microstrip(1e-2))), 1.0);
    EXPECT_EQ(ComputationScale(Read(Microstrip(1e3))), 1.0);
    EXPECT_EQ(ComputationScale(Read(Microstrip(1e-5))), 8192.0);  // extent 2e-4
}

TEST(CheckedSolveTest, LambdaFarAboveTheThicknessIsRefused) {
    RunObserver silent;
    const RunRecord refused = Compute(Read(Microstrip(1.0, 3000.0)), RunSettings{}, silent);
    EXPECT_FALSE(refused.solve->ok());
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.solve->message.rfind("Error: lambda of conductor  0  (3000) is 1.01e+04 "
                                           "times its thickness (2 area / perimeter = 0.2955",
                                           0),
              0u)
        << refused.solve->message;
    // Kinetic-dominated but within the bound: computed.
    const RunRecord kinetic = Compute(Read(Microstrip(1.0, 30.0)), RunSettings{}, silent);
    EXPECT_TRUE(kinetic.solve->ok()) << kinetic.solve->message;
}

TEST(CheckedSolveTest, WarningsReachTheJsonOnlyWhenThereAreSome) {
    RunObserver silent;
    RunRecord coarse =
        Compute(Read("lamda 0.1\nbox -20 20 -0.3 0 0\nbox -2 2 0.2 0.4 1\nlambda 0.09 0.09\n"),
                RunSettings{}, silent);
    ASSERT_TRUE(coarse.solve->ok());
    const nlohmann::json json = nlohmann::json::parse(ResultJson(coarse));
    ASSERT_TRUE(json.contains("warnings"));
    const auto& warnings = json["warnings"];
    ASSERT_EQ(warnings.size(), 6u) << warnings.dump(1);
    EXPECT_EQ(warnings[0],
              "Warning: line 1: unknown command \"lamda\" ignored (did you mean \"lambda\"?);");
    EXPECT_EQ(warnings[1].get<std::string>().rfind(
                  "Warning: boundary element  0  (conductor  0): h_max/lmbd = 148.148 is above "
                  "10: the mesh is too coarse to trust",
                  0),
              0u);
    // The ground's intervals of 13 um do not resolve the strip's 0.2 um gap.
    EXPECT_EQ(warnings[5].get<std::string>().rfind(
                  "Warning: conductors  0  and  1  (boundary elements  2  and  4) come 0.2 um "
                  "close, closer than their intervals there (13.3333 um)",
                  0),
              0u);
    EXPECT_EQ(RunWarnings(coarse).size(), 6u);

    // The coax's file mesh: fine, and its estimate far below a thousandth.
    const RunRecord clean = Compute(test::ReadExample("coax.quorlin"), RunSettings{}, silent);
    EXPECT_FALSE(nlohmann::json::parse(ResultJson(clean)).contains("warnings"));
}

}  // namespace
}  // namespace quorl
