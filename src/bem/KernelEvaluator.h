#pragma once

#include <vector>

#include "bem/SourceQuadrature.h"
#include "model/BoundaryElement.h"

namespace quorl {

/// The integrand of a kernel integral at source parameter t, with P(t) the source
/// point, N(t) its unit normal and t0 the singular parameter given by the caller.
enum class KernelKind : int {
    LogDesingularized = 0,    ///< LogKernel(P(t)) + ln|t - t0|
    Log = 1,                  ///< LogKernel(P(t))
    LogNormalDerivative = 2,  ///< LogKernelNormalDerivative(P(t), N(t))
    Unit = 3,                 ///< 1
    K0Desingularized = 4,     ///< K0Kernel(P(t)) + ln|t - t0|
    K0 = 5,                   ///< K0Kernel(P(t))
    K0NormalDerivative = 6,   ///< K0KernelNormalDerivative(P(t), N(t))
};

/// The kernel integrals of the boundary-integral system against the nodal basis
/// functions of an element, for one observation point. A value with scratch space for
/// RowIntegrals: each caller (each thread of the fill) keeps its own and sets the
/// observation point and the source element's lambda in it.
/// Kernels are 2 pi times the Green's functions: -ln r outside the conductors (with an
/// image of opposite sign in the x axis when mirrored), K0(r / lambda) inside one.
/// Integrals run over the element parameter t with no arc-length factor; micrometres.
class KernelEvaluator {
public:
    /// The observation point.
    double obsX = 0.0;
    double obsY = 0.0;
    /// Penetration depth of the K0 kernels (> 0): that of the conductor of the source
    /// element being integrated over, not of the observation point's. The fill sets it
    /// per source element; a K0 row is only computed where both lie on one conductor.
    double sourceLambda = 1.0;
    /// Mirror symmetry about the x axis (the Problem's symm): 0 off, 1 on.
    int symm = 0;

    /// -ln r, or with the mirror -ln r + ln r' (r' the distance to the mirrored
    /// observation point); 0 where the source point is the observation point.
    double LogKernel(double x, double y) const;
    /// The derivative of LogKernel along the source normal (nx, ny); 0 at the
    /// observation point.
    double LogKernelNormalDerivative(double x, double y, double nx, double ny) const;
    /// K0(r / sourceLambda); 0 at the observation point.
    double K0Kernel(double x, double y) const;
    /// The derivative of K0(r / sourceLambda) along the source normal; 0 at the
    /// observation point.
    double K0KernelNormalDerivative(double x, double y, double nx, double ny) const;

    /// The integrand of `kind` at parameter t of `element`.
    double Integrand(const BoundaryElement& element, double t, KernelKind kind, double t0) const;
    /// The integral from p to q of the integrand times (t - z)/(o - z): 8-point
    /// Gauss-Legendre rule.
    double IntegrateLinear(const BoundaryElement& element, double p, double q, double z, double o,
                           KernelKind kind, double t0) const;
    /// The integral from p to q of the integrand: 8-point Gauss-Legendre rule.
    double IntegrateConstant(const BoundaryElement& element, double p, double q, KernelKind kind,
                             double t0) const;
    /// The integral of the integrand against the basis function of node k (1..ni) of a
    /// meshed element. For the last node of a circle both pieces use t0 - 2 as the
    /// singular parameter.
    double NodeIntegral(const BoundaryElement& element, int k, KernelKind kind, double t0) const;

    /// The coefficients of one observation point's rows for every node k (1..ni) of a
    /// source element, from one evaluation of all kernels per quadrature point:
    /// exterior[2k - 2] = NodeIntegral(LogNormalDerivative), exterior[2k - 1] =
    /// -NodeIntegral(Log), and, when interior is not null, interior[2k - 2] =
    /// -NodeIntegral(K0NormalDerivative), interior[2k - 1] = NodeIntegral(K0). Equal to
    /// those calls up to rounding (a source point at the observation point follows the
    /// point kernels' rules). Uses this evaluator's scratch space.
    void RowIntegrals(const SourceQuadrature& source, double* exterior, double* interior);

private:
    /// The kernels' integrals over each interval's pieces (RowIntegrals' scratch space).
    std::vector<double> sums_;
    /// The kernel values at the source's quadrature points, where the sums need the
    /// point kernels' rules for a zero distance.
    std::vector<double> pointValues_;
};

/// Minus the integral of the basis function of node k of a meshed element times
/// ln|t - t0| (t0 - 2 for the last node of a circle), in closed form.
double NodeLogCorrection(const BoundaryElement& element, int k, double t0);

}  // namespace quorl
