#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"

namespace quorl {

/// The vacuum permittivity in fF/um: 8.8541878128e-12 F/m.
inline constexpr double kVacuumPermittivity = 8.8541878128e-3;

/// The electrostatic problem of a cross-section in a homogeneous dielectric: every
/// conductor an equipotential carrying a surface charge, the ground conductor 0 (when it
/// has elements) at potential 0, or in mirror mode the x axis at 0 through image charges
/// of opposite sign. Its system is the single-layer block of the inductance system: minus
/// the exterior equations' coefficients of the nodes' normal-derivative unknowns. Row j
/// times the nodes' charge unknowns (charge per unit of the element parameter) is 2 pi
/// eps0 times the potential at node j. So the capacitance needs no kernel evaluation of
/// its own.
///
/// With the ground present the charges of all conductors sum to 0, as the currents of
/// the inductance system do, and the potential of the whole arrangement against the
/// logarithmic kernel's reference is a further unknown; conductor potentials are
/// measured from the ground. Without the ground and without mirror mode, potentials are
/// those of the kernel itself, as the inductances of such a cross-section are.
///
/// The system is factorised in single precision, from a copy of half the size of the
/// block in doubles, and the solutions are refined to double precision against the block
/// itself; a refinement that does not converge falls back to a double-precision
/// factorisation.
class CapacitanceSolver {
public:
    /// singleLayer: rows and columns 1..n, [j][k] the coefficient of node k's charge in
    /// node j's equation; chargeWeights[k - 1] the charge of node k per unit of its
    /// unknown (the parameter measure of its basis function); nodeConductors[k - 1] its
    /// conductor (0..lastConductor, 0 only when groundPresent). Nodes are numbered as
    /// the inductance system's, element after element.
    CapacitanceSolver(DenseMatrix singleLayer, std::vector<double> chargeWeights,
                      std::vector<int> nodeConductors, int lastConductor, bool groundPresent);

    /// Reads its system in place from the filled (not yet factorised) inductance system:
    /// the single-layer block as minus the exterior rows 2k - 1 at the columns 2k, the
    /// charge weights from the current equations (conductor c's row at 2n + g + c,
    /// n = nodeConductors.size(), g = 1 with the ground). The system must stay as it is
    /// until the first call of Capacitance, which solves.
    static CapacitanceSolver FromInductanceSystem(const DenseMatrix& system,
                                                  std::vector<int> nodeConductors,
                                                  int lastConductor, bool groundPresent);

    /// The Maxwell capacitance matrix in fF/um of conductors 1..lastConductor (rows and
    /// columns from 1) in a dielectric of relative permittivity eps: entry [i][j] is the
    /// charge on conductor i when conductor j is at unit potential and all others at 0.
    /// std::nullopt when the system is singular or the result not finite. The system is
    /// solved on the first call; later calls only scale. Throws std::bad_alloc when the
    /// single-precision copy cannot be held.
    std::optional<DenseMatrix> Capacitance(double eps);

    /// Asked between the column panels of the single-precision factorisation: true
    /// abandons the solve, and Capacitance gives std::nullopt.
    void SetStop(FactoriseStop stop) { stop_ = std::move(stop); }

    CapacitanceSolver(CapacitanceSolver&&) noexcept = default;
    CapacitanceSolver& operator=(CapacitanceSolver&&) noexcept = default;
    /// Not copied: a copy's view would point into the original's block.
    CapacitanceSolver(const CapacitanceSolver&) = delete;
    CapacitanceSolver& operator=(const CapacitanceSolver&) = delete;
    ~CapacitanceSolver() = default;

    int nodeCount() const { return static_cast<int>(nodeConductors_.size()); }

private:
    /// Where the single-layer block's entries are: entry (j, k), 1..n, is
    /// sign * first[(j - 1) * rowStride + (k - 1) * columnStride].
    struct BlockView {
        const double* first = nullptr;
        std::size_t rowStride = 0;
        std::size_t columnStride = 0;
        double sign = 1.0;
    };
    /// The parts already checked (FromInductanceSystem).
    CapacitanceSolver(BlockView view, std::vector<double> chargeWeights,
                      std::vector<int> nodeConductors, int lastConductor, bool groundPresent);

    /// Size of the bordered system: n, plus the ground's row and column when present.
    int SystemSize() const { return nodeCount() + (groundPresent_ ? 1 : 0); }
    /// Row j (1..SystemSize()) of the bordered system into `row` (SystemSize() values).
    template <typename T>
    void BorderedRow(int j, T* row) const;
    /// t(B) x for the bordered system B and `count` vectors x (SystemSize() values each,
    /// one after another), into y.
    void MultiplyTransposed(const double* x, double* y, int count) const;
    /// Solves t(B) z = rhs for `count` right-hand sides (replaced by the solutions):
    /// single precision refined to double, else double. False when B is singular or the
    /// stop abandoned the solve.
    bool SolveTransposed(double* rhs, int count) const;
    /// The double-precision fallback of SolveTransposed.
    bool SolveTransposedInDouble(double* rhs, int count) const;
    /// Solves for the charges; vacuum_ holds the result for eps = 1.
    void SolveOnce();

    /// The test constructor's block; empty when the view points into a system.
    DenseMatrix owned_;
    BlockView view_;
    std::vector<double> chargeWeights_;
    std::vector<int> nodeConductors_;
    FactoriseStop stop_;
    int lastConductor_;
    bool groundPresent_;
    bool solved_ = false;
    std::optional<DenseMatrix> vacuum_;
};

}  // namespace quorl
