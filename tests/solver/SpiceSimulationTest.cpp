#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/SpiceNetlist.h"
#include "solver/InductanceSolver.h"
#include "solver/LineParameters.h"

// The exported line simulated in ngspice (batch mode): a step through a matched source
// into a matched line, and the even and odd modes of a coupled pair.

namespace quorl {
namespace {

using test::TempDir;

bool NgspiceFound() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

/// Samples of a transient run: time and the voltages asked for, in that order.
struct Waveforms {
    std::vector<double> time;
    std::vector<std::vector<double>> v;
};

/// Runs ngspice on the netlist fragment and a test bench around it; the bench names the
/// voltages to keep in `probes` ("v(out1) v(in1)"). Fails the test when ngspice does.
Waveforms Simulate(const TempDir& dir, const std::string& fragment, const std::string& bench,
                   double step, double stop, const std::string& probes) {
    const std::string data = (dir.path() / "wave.dat").string();
    std::ostringstream deck;
    deck << "* quorl line test bench\n"
         << fragment << bench << ".control\ntran " << step << " " << stop << "\nwrdata " << data
         << " " << probes << "\nquit\n.endc\n.end\n";
    const std::string deckPath = dir.Write("bench.cir", deck.str());
    const std::string log = (dir.path() / "ngspice.log").string();
    const std::string command = "ngspice -b '" + deckPath + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << test::ReadFile(log);
    // wrdata writes a time column before every vector.
    Waveforms w;
    std::ifstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::vector<double> values;
        double x;
        while (row >> x) values.push_back(x);
        if (values.size() < 2 || values.size() % 2 != 0) continue;
        w.time.push_back(values[0]);
        w.v.resize(values.size() / 2);
        for (std::size_t k = 0; k < values.size() / 2; ++k) w.v[k].push_back(values[2 * k + 1]);
    }
    EXPECT_FALSE(w.time.empty()) << test::ReadFile(log);
    return w;
}

/// The first time the voltage reaches `level` (its sign counts), interpolated; -1 if never.
double Crossing(const Waveforms& w, std::size_t probe, double level) {
    const std::vector<double>& v = w.v[probe];
    for (std::size_t i = 1; i < v.size(); ++i) {
        if ((v[i] - level) * (level > 0 ? 1 : -1) >= 0) {
            const double f = (level - v[i - 1]) / (v[i] - v[i - 1]);
            return w.time[i - 1] + f * (w.time[i] - w.time[i - 1]);
        }
    }
    return -1.0;
}

/// The largest |v - level| over the samples from time `from` to `to`.
double Deviation(const Waveforms& w, std::size_t probe, double level, double from, double to) {
    double worst = 0.0;
    for (std::size_t i = 0; i < w.time.size(); ++i) {
        if (w.time[i] >= from && w.time[i] <= to) {
            worst = std::max(worst, std::fabs(w.v[probe][i] - level));
        }
    }
    return worst;
}

DenseMatrix Scalar(double value) {
    DenseMatrix m(1, 1, 1, 1);
    m[1][1] = value;
    return m;
}

constexpr double kRise = 0.2e-12;  // s, the step's linear rise

// Source resistance Z0 and load Z0: half the step arrives after TD (its middle after
// TD + rise/2) and nothing is reflected: the input stays at half the step.
TEST(SpiceSimulationTest, MatchedLineDelaysAStepWithoutReflection) {
    if (!NgspiceFound()) GTEST_SKIP() << "ngspice is not installed (scripts/install-deps.sh)";
    // A Nb microstrip (4 um strip 0.2 um over its ground, eps 3.9), 1 mm of it.
    const DenseMatrix l = Scalar(0.0963659), c = Scalar(0.829499);
    const auto line = ComputeLineParameters(l, c);
    ASSERT_TRUE(line);
    const double z0 = line->impedance[1][1];
    const double td = line->modes[0].delay * 1e-12;  // 1 mm
    TempDir dir;
    char bench[256];
    std::snprintf(bench, sizeof bench,
                  "V1 src 0 PWL(0 0 %g 1)\nRS src in %.9g\nX1 in out 0 quorl_line\nRL out 0 %.9g\n",
                  kRise, z0, z0);
    const Waveforms w = Simulate(dir, SpiceNetlist(l, c, *line, 1000.0, "microstrip.quorlin"),
                                 bench, 0.01e-12, 3 * td, "v(in) v(out)");
    ASSERT_EQ(w.v.size(), 2u);
    const double arrival = Crossing(w, 1, 0.25);
    EXPECT_NEAR(arrival, td + kRise / 2, 0.01 * td);
    EXPECT_LT(Deviation(w, 0, 0.5, 2 * kRise, 3 * td), 0.005) << "reflection at the input";
    EXPECT_LT(Deviation(w, 1, 0.5, td + 2 * kRise, 3 * td), 0.005) << "level at the output";
    EXPECT_LT(Deviation(w, 1, 0.0, 0.0, td - kRise), 0.005) << "nothing before TD";
}

BoundaryElement Wire(int conductor, double xc, double yc, double r) {
    BoundaryElement e;
    e.kind = Circle;
    e.conductor = conductor;
    e.ni = 60;
    e.x1 = xc, e.y1 = yc, e.radius = r, e.anticlockwise = true;
    return e;
}

// Two Nb wires close together, high over the ground (the mirror plane), in a dielectric:
// the pair's even mode (both lines driven alike) and odd mode (opposite) travel at
// speeds 40 % apart, as the kinetic inductance weighs on the two unequally. Each mode,
// matched at both ends (source and load Z11 + Z12, or Z11 - Z12, on every line), arrives
// after its modal delay, computed here from L and C in closed form. The line is 10 mm
// long (delays near 83 and 117 ps): ngspice's CPL puts its arrivals on a grid of about
// 1 ps (measured: late by -0.1 to +0.9 ps whatever the time step and options), which a
// delay below some 50 ps cannot meet within 2 %.
TEST(SpiceSimulationTest, CoupledPairModesArriveAfterTheirDelays) {
    if (!NgspiceFound()) GTEST_SKIP() << "ngspice is not installed (scripts/install-deps.sh)";
    test::ChannelCapture quiet;
    Problem problem;
    problem.elements = {Wire(1, -0.5, 2.0, 0.3), Wire(2, 0.5, 2.0, 0.3)};
    problem.lambdas = {0.3, 0.3, 0.3};
    problem.symm = 1;
    problem.eps = 3.9;
    ASSERT_TRUE(problem.assemble());
    InductanceSolver solver(problem);
    ASSERT_TRUE(solver.Run().ok()) << quiet.text();
    ASSERT_TRUE(solver.result().lineParameters);
    const DenseMatrix& l = solver.inductance();
    const DenseMatrix& c = solver.result().capacitance;
    const double length = 10000.0;                                                          // um
    const double evenDelay = std::sqrt((l[1][1] + l[1][2]) * (c[1][1] + c[1][2]) * 1e-15);  // s/m
    const double oddDelay = std::sqrt((l[1][1] - l[1][2]) * (c[1][1] - c[1][2]) * 1e-15);
    // The modes differ by far more than the tolerance, so that each is told from the other.
    ASSERT_GT(std::fabs(evenDelay / oddDelay - 1), 0.1);
    const LineParameters& line = *solver.result().lineParameters;
    const double zEven = line.impedance[1][1] + line.impedance[1][2];
    const double zOdd = line.impedance[1][1] - line.impedance[1][2];
    const std::string fragment = SpiceNetlist(l, c, line, length, "wire-pair.quorlin");

    struct Mode {
        const char* name;
        double delay;  // s
        double z;
        double sign;  // of line 2's drive
    };
    const Mode modes[] = {{"even", evenDelay * length * 1e-6, zEven, 1.0},
                          {"odd", oddDelay * length * 1e-6, zOdd, -1.0}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TempDir dir;
        char bench[512];
        std::snprintf(bench, sizeof bench,
                      "V1 s1 0 PWL(0 0 %g 1)\nV2 s2 0 PWL(0 0 %g %g)\n"
                      "R1 s1 in1 %.9g\nR2 s2 in2 %.9g\nX1 in1 in2 out1 out2 0 quorl_line\n"
                      "R3 out1 0 %.9g\nR4 out2 0 %.9g\n",
                      kRise, kRise, mode.sign, mode.z, mode.z, mode.z, mode.z);
        const Waveforms w =
            Simulate(dir, fragment, bench, 0.01e-12, 2 * mode.delay, "v(out1) v(out2) v(in1)");
        ASSERT_EQ(w.v.size(), 3u);
        EXPECT_NEAR(Crossing(w, 0, 0.25), mode.delay + kRise / 2, 0.02 * mode.delay);
        EXPECT_NEAR(Crossing(w, 1, 0.25 * mode.sign), mode.delay + kRise / 2, 0.02 * mode.delay);
        EXPECT_LT(Deviation(w, 0, 0.5, 1.05 * mode.delay, 2 * mode.delay), 0.01);
        EXPECT_LT(Deviation(w, 2, 0.5, 3 * kRise, 2 * mode.delay), 0.01) << "matched mode";
    }
}

}  // namespace
}  // namespace quorl
