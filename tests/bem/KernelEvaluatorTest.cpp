#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bem/KernelEvaluator.h"
#include "bem/Meshing.h"
#include "numerics/LogSingularQuadrature.h"

namespace quorl {
namespace {

/// The element with its length and ni nodes placed.
BoundaryElement Meshed(BoundaryElement e, int ni) {
    e.ComputeLength();
    e.ni = ni;
    PlaceNodes(e);
    return e;
}

BoundaryElement MeshedSegment(double x1, double y1, double x2, double y2, int ni) {
    BoundaryElement e;
    e.kind = Segment;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    return Meshed(e, ni);
}

BoundaryElement MeshedCircle(double xc, double yc, double r, bool anticlockwise, int ni) {
    BoundaryElement e;
    e.kind = Circle;
    e.x1 = xc, e.y1 = yc, e.radius = r, e.anticlockwise = anticlockwise;
    return Meshed(e, ni);
}

BoundaryElement MeshedParabola(double x1, double y1, double x2, double y2, double x3, double y3,
                               int ni) {
    BoundaryElement e;
    e.kind = Parabola;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2, e.x3 = x3, e.y3 = y3;
    e.ComputeLength();
    e.ni = ni;
    PlaceNodes(e);
    return e;
}

KernelEvaluator ObservingNode(const BoundaryElement& e, int j, double lambda = 1.0, int symm = 0) {
    KernelEvaluator kernel;
    kernel.obsX = e.nodeX[j];
    kernel.obsY = e.nodeY[j];
    kernel.sourceLambda = lambda;
    kernel.symm = symm;
    return kernel;
}

/// The integral of f over [p, q] (p < q) with a logarithmic point e.
template <typename F>
double Reference(F f, double p, double q, double e, int steps = 20000) {
    return test::LogSingularIntegral(f, p, q, e, steps);
}

/// Node k's basis function of an open element at parameter t (hat functions, constant
/// on the half intervals at the ends).
double OpenBasis(const BoundaryElement& e, int k, double t) {
    const auto& n = e.nodeT;
    if (k == 1 && t <= n[1]) return 1.0;
    if (k == e.ni && t >= n[e.ni]) return 1.0;
    if (k > 1 && t >= n[k - 1] && t <= n[k]) return (t - n[k - 1]) / (n[k] - n[k - 1]);
    if (k < e.ni && t >= n[k] && t <= n[k + 1]) return (n[k + 1] - t) / (n[k + 1] - n[k]);
    return 0.0;
}

TEST(KernelEvaluatorTest, UnitIntegralIsTheParameterMeasureOfTheBasisFunction) {
    const KernelEvaluator kernel;
    const BoundaryElement segment = MeshedSegment(0, 0, 10, 0, 5);  // nodes at -0.8 .. 0.8
    double total = 0.0;
    for (int k = 1; k <= 5; ++k) {
        const double measure = kernel.NodeIntegral(segment, k, KernelKind::Unit, 0.0);
        EXPECT_NEAR(measure, 0.4, 1e-15) << "node " << k;
        total += measure;
    }
    EXPECT_NEAR(total, 2.0, 1e-14);

    const BoundaryElement circle = MeshedCircle(0, 0, 1, true, 8);
    total = 0.0;
    for (int k = 1; k <= 8; ++k) {
        const double measure = kernel.NodeIntegral(circle, k, KernelKind::Unit, 0.0);
        EXPECT_NEAR(measure, 0.25, 1e-15) << "node " << k;
        total += measure;
    }
    EXPECT_NEAR(total, 2.0, 1e-14);
}

TEST(KernelEvaluatorTest, NormalDerivativeOnACircleIsConstant) {
    // For a source and an observation point on one circle of radius R, the derivative
    // of -ln r along the inward normal is 1/(2R) (outward: -1/(2R)), so every node
    // integral is that constant times the node's parameter measure 2/n.
    const double radius = 1.5;
    for (const bool anticlockwise : {true, false}) {
        const BoundaryElement circle = MeshedCircle(0.3, -0.2, radius, anticlockwise, 10);
        const double expected = (anticlockwise ? 1.0 : -1.0) / (2.0 * radius) * 0.2;
        for (const int j : {1, 4, 10}) {
            const KernelEvaluator kernel = ObservingNode(circle, j);
            for (const int k : {1, 2, 5, 9, 10}) {
                EXPECT_NEAR(kernel.NodeIntegral(circle, k, KernelKind::LogNormalDerivative,
                                                circle.nodeT[j]),
                            expected, 1e-14)
                    << "observation node " << j << ", source node " << k;
            }
        }
    }
}

TEST(KernelEvaluatorTest, EveryNodeOfACircleSeesTheSameCoefficients) {
    // The nodes of a circle are equivalent by rotation, so the self and neighbour
    // coefficients of the first, an inner and the wrapped last node agree.
    const BoundaryElement circle = MeshedCircle(1.0, 2.0, 0.7, true, 12);
    const double lambda = 0.2;
    auto selfLog = [&](int j) {
        const KernelEvaluator kernel = ObservingNode(circle, j, lambda);
        const double t0 = circle.nodeT[j];
        return -kernel.NodeIntegral(circle, j, KernelKind::LogDesingularized, t0) -
               NodeLogCorrection(circle, j, t0);
    };
    auto selfK0 = [&](int j) {
        const KernelEvaluator kernel = ObservingNode(circle, j, lambda);
        const double t0 = circle.nodeT[j];
        return kernel.NodeIntegral(circle, j, KernelKind::K0Desingularized, t0) +
               NodeLogCorrection(circle, j, t0);
    };
    auto neighbour = [&](int j, int k, KernelKind kind) {
        return ObservingNode(circle, j, lambda).NodeIntegral(circle, k, kind, circle.nodeT[j]);
    };
    for (const int j : {1, 12}) {
        EXPECT_NEAR(selfLog(j), selfLog(6), 1e-13) << "node " << j;
        EXPECT_NEAR(selfK0(j), selfK0(6), 1e-13) << "node " << j;
    }
    // Node 12 (at t = 1) observed from node 11, and node 1 observed from node 12: the
    // same relation as node 7 from node 6. Pi with ten decimals makes the circle's
    // parameter period differ from a full turn by about 1e-11.
    for (const KernelKind kind :
         {KernelKind::Log, KernelKind::K0, KernelKind::K0NormalDerivative}) {
        EXPECT_NEAR(neighbour(11, 12, kind), neighbour(6, 7, kind), 1e-10);
        EXPECT_NEAR(neighbour(12, 1, kind), neighbour(6, 7, kind), 1e-10);
        EXPECT_NEAR(neighbour(1, 12, kind), neighbour(7, 6, kind), 1e-10);
    }
}

TEST(KernelEvaluatorTest, StraightSegmentSelfTermIsExact) {
    // On a segment of length L observed at its own node t0, -ln r = -ln(L/2) - ln|t - t0|:
    // the desingularised integrand is the constant -ln(L/2), and the corrected self
    // term is the exact integral of the basis function times -ln r.
    const double length = 4.0;
    const BoundaryElement segment = MeshedSegment(-1, 1, -1 + length * 0.6, 1 + length * 0.8, 5);
    for (const int j : {1, 3, 5}) {
        const double t0 = segment.nodeT[j];
        const KernelEvaluator kernel = ObservingNode(segment, j);
        const double unit = kernel.NodeIntegral(segment, j, KernelKind::Unit, 0.0);
        EXPECT_NEAR(kernel.NodeIntegral(segment, j, KernelKind::LogDesingularized, t0),
                    -std::log(length / 2.0) * unit, 1e-14);
        const double self = kernel.NodeIntegral(segment, j, KernelKind::LogDesingularized, t0) +
                            NodeLogCorrection(segment, j, t0);
        const double exact = Reference(
            [&](double t) {
                return OpenBasis(segment, j, t) * -std::log(length / 2.0 * std::fabs(t - t0));
            },
            -1.0, 1.0, t0);
        EXPECT_NEAR(self, exact, 1e-7) << "node " << j;
    }
}

TEST(KernelEvaluatorTest, K0SelfTermOnASegmentMatchesQuadrature) {
    const BoundaryElement segment = MeshedSegment(0, 0, 2, 0, 6);
    const double lambda = 0.3;
    for (const int j : {1, 4, 6}) {
        const double t0 = segment.nodeT[j];
        const KernelEvaluator kernel = ObservingNode(segment, j, lambda);
        const double self = kernel.NodeIntegral(segment, j, KernelKind::K0Desingularized, t0) +
                            NodeLogCorrection(segment, j, t0);
        const double exact = Reference(
            [&](double t) {
                const double r = std::fabs(t - t0);  // the Jacobian is 1
                return OpenBasis(segment, j, t) * std::cyl_bessel_k(0.0, r / lambda);
            },
            -1.0, 1.0, t0);
        // The rule integrates the smooth remainder; the polynomial K0 is good to 1e-7.
        EXPECT_NEAR(self, exact, 1e-5) << "node " << j;
    }
}

TEST(KernelEvaluatorTest, MirroredKernelsVanishOnTheAxis) {
    KernelEvaluator kernel;
    kernel.symm = 1;
    kernel.obsX = 0.4;
    kernel.obsY = 0.0;
    const double sources[][4] = {
        {1.0, 2.0, 0.6, 0.8}, {-3.0, 0.5, 0.0, 1.0}, {2.0, -1.0, 1.0, 0.0}};
    for (const auto& s : sources) {
        EXPECT_EQ(kernel.LogKernel(s[0], s[1]), 0.0);
        EXPECT_EQ(kernel.LogKernelNormalDerivative(s[0], s[1], s[2], s[3]), 0.0);
    }
    // Off the axis the image subtracts: -ln r + ln r'.
    kernel.obsY = 1.0;
    EXPECT_NEAR(kernel.LogKernel(0.4, 2.0), -std::log(1.0) + std::log(3.0), 1e-15);
}

TEST(KernelEvaluatorTest, SourceAtTheObservationPointGivesZero) {
    for (const int symm : {0, 1}) {
        KernelEvaluator kernel;
        kernel.symm = symm;
        kernel.obsX = 1.0;
        kernel.obsY = 2.0;
        kernel.sourceLambda = 0.1;
        EXPECT_EQ(kernel.LogKernel(1.0, 2.0), symm ? std::log(4.0) : 0.0);
        EXPECT_EQ(kernel.LogKernelNormalDerivative(1.0, 2.0, 0.0, 1.0), symm ? 0.25 : 0.0);
        EXPECT_EQ(kernel.K0Kernel(1.0, 2.0), 0.0);
        EXPECT_EQ(kernel.K0KernelNormalDerivative(1.0, 2.0, 0.0, 1.0), 0.0);
    }
    // A source at the mirrored observation point drops the image term.
    KernelEvaluator kernel;
    kernel.symm = 1;
    kernel.obsX = 1.0;
    kernel.obsY = 2.0;
    EXPECT_NEAR(kernel.LogKernel(1.0, -2.0), -std::log(4.0), 1e-15);
    EXPECT_TRUE(std::isfinite(kernel.LogKernelNormalDerivative(1.0, -2.0, 0.0, 1.0)));
}

TEST(KernelEvaluatorTest, RowIntegralsAreTheNodeIntegralsOfEveryNode) {
    const BoundaryElement elements[] = {
        MeshedSegment(0.0, 0.5, 3.0, 1.5, 7), MeshedParabola(0.0, 0.5, 1.0, 1.2, 2.0, 0.4, 6),
        MeshedCircle(0.0, 1.5, 1.0, true, 9), MeshedCircle(0.5, 1.2, 0.8, false, 5)};
    for (const BoundaryElement& source : elements) {
        const SourceQuadrature quadrature(source);
        // Far, near, on a node of the source itself, and exactly on a quadrature point
        // (where the kernels' zero-distance rules apply).
        const double observers[][2] = {{6.0, 4.0},
                                       {0.4, 2.1},
                                       {source.nodeX[3], source.nodeY[3]},
                                       {quadrature.x[5], quadrature.y[5]}};
        for (const auto& observer : observers) {
            for (const int symm : {0, 1}) {
                KernelEvaluator kernel;
                kernel.obsX = observer[0];
                kernel.obsY = observer[1];
                kernel.sourceLambda = 0.3;
                kernel.symm = symm;
                const int n = source.ni;
                std::vector<double> exterior(2 * n, -7.0), interior(2 * n, -7.0);
                kernel.RowIntegrals(quadrature, exterior.data(), interior.data());
                std::vector<double> exteriorOnly(2 * n, -7.0);
                kernel.RowIntegrals(quadrature, exteriorOnly.data(), nullptr);
                for (int k = 1; k <= n; ++k) {
                    const double expected[4] = {
                        kernel.NodeIntegral(source, k, KernelKind::LogNormalDerivative, 0.0),
                        -kernel.NodeIntegral(source, k, KernelKind::Log, 0.0),
                        -kernel.NodeIntegral(source, k, KernelKind::K0NormalDerivative, 0.0),
                        kernel.NodeIntegral(source, k, KernelKind::K0, 0.0)};
                    const double got[4] = {exterior[2 * k - 2], exterior[2 * k - 1],
                                           interior[2 * k - 2], interior[2 * k - 1]};
                    for (int v = 0; v < 4; ++v) {
                        EXPECT_NEAR(got[v], expected[v], 1e-13 * (1.0 + std::fabs(expected[v])))
                            << "kind " << source.kind << ", node " << k << ", value " << v
                            << ", symm " << symm << ", observer " << observer[0] << " "
                            << observer[1];
                    }
                    EXPECT_EQ(exteriorOnly[2 * k - 2], exterior[2 * k - 2]);
                    EXPECT_EQ(exteriorOnly[2 * k - 1], exterior[2 * k - 1]);
                }
            }
        }
    }
}

TEST(KernelEvaluatorTest, QuadraturePiecesTileEveryBasisFunction) {
    const KernelEvaluator kernel;
    const BoundaryElement elements[] = {MeshedSegment(0, 0, 10, 0, 5),
                                        MeshedCircle(0, 0, 1, true, 6)};
    for (const BoundaryElement& e : elements) {
        const SourceQuadrature quadrature(e);
        // An open element: [-1, t1], n - 1 inner intervals, [tn, 1]. A circle: [-1, t1],
        // the last node's wrapped piece, n - 1 inner intervals.
        EXPECT_EQ(quadrature.intervals(), e.ni + 1);
        EXPECT_EQ(quadrature.points(), 8 * quadrature.intervals());
        std::vector<double> measure(e.ni + 1, 0.0);
        const int intervals = quadrature.intervals();
        for (int p = 0; p < quadrature.points(); ++p) {
            measure[quadrature.nodeA[p % intervals]] += quadrature.weightA[p];
            const int b = quadrature.nodeB[p % intervals];
            if (b != 0) measure[b] += quadrature.weightB[p];
        }
        for (int k = 1; k <= e.ni; ++k) {
            EXPECT_NEAR(measure[k], kernel.NodeIntegral(e, k, KernelKind::Unit, 0.0), 1e-15)
                << "kind " << e.kind << ", node " << k;
        }
    }
}

}  // namespace
}  // namespace quorl
