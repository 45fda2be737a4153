#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "bem/DielectricInterfaces.h"
#include "model/BoundaryElement.h"
#include "numerics/DenseMatrix.h"

namespace quorl {

/// The Maxwell capacitance matrix in fF/um (rows and columns 1..lastConductor) of
/// conductors in a piecewise-homogeneous dielectric. The unknowns are the total (free
/// plus polarisation) surface charges on the conductors' nodes and the polarisation
/// charges on the interfaces' nodes, all acting through the logarithmic kernel of the
/// plane: every conductor node is an equipotential's, every interface node carries
/// the charge that keeps the normal displacement continuous,
///   pi (e+ + e-) sigma - (e+ - e-) PV integral of sigma d(-ln r)/dn = 0,
/// (e+ on the side the interface's normal points to), and with the ground the charges
/// sum to 0. Permittivities are taken relative to the background, the result scaled by
/// it. The conductor block is the inductance system's single-layer block (minus its
/// rows 2k - 1 at columns 2k, read before the factorisation overwrites it); the blocks
/// of the interfaces are integrated by ElectrostaticIntegrals. The free charge of a
/// conductor node weighs its charge by the permittivity just outside the conductor. The
/// system is solved by flexible GMRES, preconditioned with its conductor block in single
/// precision and its interface block; by a double-precision factorisation when that does
/// not converge.
/// std::nullopt when the system is singular or a result not finite; throws
/// std::bad_alloc when it cannot be held.
std::optional<DenseMatrix> DielectricCapacitance(const DenseMatrix& inductanceSystem,
                                                 const std::vector<BoundaryElement>& conductors,
                                                 int lastConductor, bool groundPresent, int symm,
                                                 const DielectricLayout& layout,
                                                 const std::vector<BoundaryElement>& interfaces);

/// The capacitance matrices of conductors meshed for the electrostatic system alone.
struct DielectricCapacitances {
    DenseMatrix capacitance;  ///< with the dielectrics
    DenseMatrix vacuum;       ///< of the same conductors in vacuum
};

/// The same system on a conductor mesh of its own, not the inductance system's: the
/// conductor block is integrated by ElectrostaticIntegrals as the interfaces' blocks are,
/// and the vacuum capacitance is solved from it. std::nullopt when either system is
/// singular or a result not finite.
std::optional<DielectricCapacitances> DielectricCapacitanceOfOwnMesh(
    const std::vector<BoundaryElement>& conductors, int lastConductor, bool groundPresent, int symm,
    const DielectricLayout& layout, const std::vector<BoundaryElement>& interfaces);

/// The doubles DielectricCapacitanceOfOwnMesh holds at once for a system of
/// `conductorUnknowns` (the conductors' nodes and the ground's unknown) and
/// `interfaceUnknowns`: the whole system, and for its iteration the conductor and the
/// interface block in single precision.
std::size_t OwnMeshElectrostaticDoubles(std::size_t conductorUnknowns,
                                        std::size_t interfaceUnknowns);

}  // namespace quorl
