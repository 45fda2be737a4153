#pragma once

#include "model/Problem.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"

// Results per unit length do not depend on the unit of length: a cross-section and its
// lambdas scaled together have the same inductances and capacitances. The kernels and
// quadratures are tuned for cross-sections of micrometres, so one far smaller or larger
// is computed at a scale by a power of two (exact in binary) and its results scaled back.

namespace quorl {

/// Cross-sections whose extent (the larger side of their bounding box, in the file's
/// units) lies in [2^kLeastExtentExponent, 2^kLargestExtentExponent] are computed as they
/// are; the microstrip shows the same inductance to 1e-9 throughout that range.
inline constexpr int kLeastExtentExponent = -10;
inline constexpr int kLargestExtentExponent = 16;

/// The power of two the problem's lengths are multiplied by for its computation: 1 within
/// the range above (and for a problem with dielectric regions, which keep their lengths),
/// else the one that brings the extent into [1, 2).
double ComputationScale(const Problem& problem);

/// The problem with every length (coordinates, radii, arc lengths, lambdas, mesh step,
/// bounding box) multiplied by `scale`.
Problem ScaledProblem(Problem problem, double scale);

/// Back to the file's units after a computation at `scale`: the listed lambdas, the
/// current densities (per unit length).
void UnscaleResult(SolveResult& result, double scale);

/// Passes every event on to `target`, the listings' lambdas in the file's units.
class UnscalingObserver : public ForwardingObserver {
public:
    UnscalingObserver(RunObserver& target, double scale)
        : ForwardingObserver(target), scale_(scale) {}
    void Meshed(const SolveResult& result) override;
    void Remeshed(const SolveResult& result) override;

private:
    double scale_;
};

}  // namespace quorl
