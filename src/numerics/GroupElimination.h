#pragma once

#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"

namespace quorl {

/// Unknowns of a square system (row i is unknown i's equation) whose equations involve
/// only these unknowns and the coupled ones: the London rows of one conductor, which see
/// only its own nodes' unknowns and its conductor unknown.
struct EliminationGroup {
    std::vector<int> unknowns;  ///< increasing
    std::vector<int> coupled;   ///< outside every group's unknowns
};

/// An LU factorisation that eliminates groups of unknowns before the rest. With the
/// groups' unknowns q and the others y, a group's rows read D q + B y = 0, so q = -X y
/// with X = D^-1 B from the group's own small factorisation, and the other rows
/// E q + F y = b become (F - E X) y = b: a dense system of the kept unknowns only. With
/// several groups of similar size this is a fraction of one factorisation of the whole
/// (a ground plane and four strips, a third); with one group it is as costly.
///
/// Pivoting stays within each group's block and then within the kept system. The
/// right-hand sides must vanish in the groups' rows (the solver drives its system
/// through the conductor rows).
class GroupElimination {
public:
    /// The floating-point operations of factorising an n x n system with the groups
    /// eliminated first (the factorisation of the whole takes 2 n^3 / 3).
    static double Operations(int n, const std::vector<EliminationGroup>& groups);

    /// The bytes Factorise holds beside the matrix: every group's X and the largest
    /// group's block with its row buffers.
    static double WorkBytes(const std::vector<EliminationGroup>& groups);

    /// True when every group's rows of `matrix` vanish outside the group's unknowns and
    /// its coupled ones, and the groups' unknowns are disjoint and valid indices.
    static bool Separates(const DenseMatrix& matrix, const std::vector<EliminationGroup>& groups);

    /// Eliminates the groups and factorises the kept system, in place: `matrix` (n x n,
    /// indices from 1, separated by the groups) becomes the LU factors of the kept
    /// unknowns' system (KeepSquare). Asks `stop` between blocks of rows and between the
    /// kept system's panels. Singular when a group's block or the kept system has an
    /// exactly zero pivot. Throws std::bad_alloc, the matrix unchanged, when its work
    /// arrays cannot be held.
    FactoriseOutcome Factorise(DenseMatrix& matrix, std::vector<EliminationGroup> groups,
                               const FactoriseStop& stop);

    /// Solves with the factors: rhs (entries 1..n) holds the right-hand side on entry,
    /// zero in the groups' rows, and the solution on return.
    void Solve(const DenseMatrix& factors, std::vector<double>& rhs) const;

    /// Drops the groups, their solutions and the pivots.
    void Clear();

private:
    /// What one group's elimination works in, sized for the largest group.
    struct Work {
        std::vector<double> block;     ///< the group's D, column after column
        std::vector<double> gathered;  ///< kept rows' entries in the group's columns
        std::vector<double> product;   ///< their product with X
    };

    /// Factorises group g's block and sets its solution X (column after column); the
    /// kept rows' entries in the coupled columns take -E X. False when the block is
    /// singular (`singular` set) or `stop` asks.
    bool Eliminate(DenseMatrix& matrix, std::size_t g, Work& work, const FactoriseStop& stop,
                   bool& singular);

    int size_ = 0;
    std::vector<EliminationGroup> groups_;
    /// Per group, X: unknowns.size() rows, coupled.size() columns, column after column.
    std::vector<std::vector<double>> solutions_;
    /// The unknowns outside every group, increasing: the kept system's 1, 2, ...
    std::vector<int> kept_;
    std::vector<int> pivots_;
};

}  // namespace quorl
