#pragma once

#include "model/Problem.h"
#include "solver/DenseMatrix.h"

// Every text a solver run reports beyond its fixed progress texts: the listings of
// meshing, the result tables and the messages of a run that cannot give results. All
// leave through the message channel.

namespace quorl {

/// "Linear system size is  " N "\n", as one message.
void ReportSystemSize(int systemSize);
/// The conductors from symm (0, or 1 in mirror mode) to lastConductor, each with its
/// lambda, its element count plus one, and its element indices.
void ReportConductorListing(const Problem& problem);
/// Every element's interval count and largest node spacing over its conductor's lambda,
/// then an empty line. Needs a meshed problem.
void ReportElementListing(const Problem& problem);

/// The inductance matrix in pH/um: row i is conductor i, column j the driven
/// conductor j (rows and columns 1..conductorCount).
void ReportInductanceMatrix(const DenseMatrix& inductance, int conductorCount);
/// The aggressor table: for every conductor j, its non-dimensional mutual inductance
/// with the aggressor a (inductance[j][a]) and the flux inductance[a][a] - inductance[j][a].
void ReportAggressorTable(const DenseMatrix& inductance, int conductorCount, int aggressor);

/// "\nError memory allocation for main arrays;\n"
void ReportAllocationError();
/// The system met an exactly zero pivot or gave non-finite inductances.
void ReportSingularSystem();
/// Mirror mode with elements on conductor 0, whose place the x axis takes.
void ReportMirrorWithGroundElements();
/// An "aggr" conductor that is not one of 1..lastConductor.
void ReportAggressorOutOfRange(int aggressor, int lastConductor);
/// A conductor number in 1..lastConductor that no element uses.
void ReportConductorWithoutElements(int conductor);

}  // namespace quorl
