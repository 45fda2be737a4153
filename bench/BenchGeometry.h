#pragma once

#include <string>

#include "model/Problem.h"

namespace quorl::bench {

/// The cross-sections the benchmarks compute, each meshed to about a requested
/// system size N (every element's interval count is set explicitly).
enum class BenchGeometry {
    kMicrostrip,        ///< 4 um strip, 0.2 um thick, 0.2 um above a 40 um ground plane
    kCoupledStripline,  ///< three coupled strips between two ground planes
    kCoax,              ///< round wire inside a shell, all circles
};

std::string Name(BenchGeometry geometry);

/// An assembled, ready Problem of `geometry` whose linear system has about
/// `targetSize` unknowns (lambda 0.09 um everywhere).
Problem MakeBenchProblem(BenchGeometry geometry, int targetSize);

/// The system size the solver will build for `problem` (meshing rules included).
int SystemSizeOf(const Problem& problem);

}  // namespace quorl::bench
