#pragma once

#include <functional>

#include "bem/Meshing.h"
#include "model/Problem.h"
#include "numerics/DenseMatrix.h"

namespace quorl {

/// How the node block is filled: Shared evaluates every kernel once per quadrature point
/// of a mesh interval and gives it to both nodes whose basis pieces lie there (parallel
/// over observation nodes); Plain makes one NodeIntegral call per coefficient, the
/// reference the shared fill is checked against.
enum class FillMethod { Shared, Plain };

/// Receives the fraction (0..1] of the node rows filled. Called from the calling thread
/// only, as often as after every block of rows: the receiver throttles.
using FillProgress = std::function<void(double fraction)>;
/// Asked from the calling thread as often as after every block of rows: true stops the
/// fill, whose matrix is then incomplete.
using FillStop = std::function<bool()>;

/// Below this many unknowns the fill runs on the calling thread alone: starting and
/// waking the others costs more than they save.
inline constexpr long kParallelFillSize = 600;

/// Fills the boundary-integral system of a problem meshed by MeshProblem into `matrix`
/// (rows and columns 1..N, allocated by the caller): the node block (exterior field and
/// London equation at every node) and the conductor block (one current condition per
/// conductor, and the conductor unknown in every London row). The plain fill clears the
/// matrix first; the shared fill writes every entry, each thread whole observation rows,
/// building each source element's quadrature when a thread first needs it. With
/// highOrder the near-singular pieces are integrated by NearSingularIntegrals. Throws
/// std::bad_alloc when a quadrature cannot be held. False when `stop` ended it.
bool FillSystem(const Problem& problem, const Discretisation& mesh, FillMethod method,
                bool highOrder, DenseMatrix& matrix, const FillProgress& progress = {},
                const FillStop& stop = {});

}  // namespace quorl
