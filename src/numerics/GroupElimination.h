#pragma once

#include <vector>

#include "numerics/DenseMatrix.h"
#include "numerics/LapackLu.h"

namespace quorl {

/// Unknowns of a square system (row i is unknown i's equation) whose equations involve
/// only these unknowns and the coupled ones: the London rows of one conductor, which see
/// only its own nodes' unknowns and its conductor unknown.
struct EliminationGroup {
    std::vector<int> unknowns;
    std::vector<int> coupled;  ///< outside every group's unknowns and other coupled ones
};

/// An LU factorisation that eliminates groups of unknowns before the rest. With a group's
/// unknowns q and the others y, its rows read D q + B y = 0, so q = -X y with
/// X = D^-1 B from the group's own small factorisation, and the other rows E q + F y = b
/// become (F - E X) y = b: a dense system of the kept unknowns only. With several groups
/// of similar size this is a fraction of one factorisation of the whole (a ground plane
/// and four strips: a third); with one group it is as costly.
///
/// All of it happens in the matrix's own block: the unknowns are reordered in place
/// (each group's coupled unknowns together, then the other kept ones, then the groups'),
/// so that every step is a LAPACK call on blocks of the matrix, and the groups' X stay in
/// the block past the kept system. Pivoting stays within each group's block and then
/// within the kept system. The right-hand sides must vanish in the groups' rows (the
/// solver drives its system through the conductor rows).
class GroupElimination {
public:
    /// The floating-point operations of factorising an n x n system with the groups
    /// eliminated first (the factorisation of the whole takes 2 n^3 / 3).
    static double Operations(int n, const std::vector<EliminationGroup>& groups);

    /// True when every group's rows of `matrix` vanish outside the group's unknowns and
    /// its coupled ones, the groups' unknowns and coupled unknowns are valid indices, and
    /// no unknown is in two groups or coupled to two.
    static bool Separates(const DenseMatrix& matrix, const std::vector<EliminationGroup>& groups);

    /// Eliminates the groups and factorises the kept system, in place: `matrix` (n x n,
    /// indices from 1, separated by the groups) becomes the LU factors of the kept
    /// unknowns' system (KeepSquare), its block holding the groups' X beyond them. Asks
    /// `stop` between the blocks of work and the kept system's panels. Singular when a
    /// group's block or the kept system has an exactly zero pivot. Throws std::bad_alloc
    /// when what it works in (a row for each thread, LAPACK's buffers) cannot be held:
    /// the matrix is then unchanged unless Reordered().
    FactoriseOutcome Factorise(DenseMatrix& matrix, std::vector<EliminationGroup> groups,
                               const FactoriseStop& stop);

    /// Solves with the factors: `factors` is the matrix Factorise worked on (not a copy:
    /// its block holds the X), rhs (entries 1..n) holds the right-hand side on entry, zero
    /// in the groups' rows, and the solution on return.
    void Solve(const DenseMatrix& factors, std::vector<double>& rhs) const;

    /// True once the last Factorise began to change the matrix.
    bool Reordered() const { return reordered_; }

    /// Drops the order, the groups' places and the pivots.
    void Clear();

private:
    /// Where a group lies in the new order (0-based): its coupled unknowns from
    /// `coupledFirst`, its own from `first`.
    struct Place {
        int coupledFirst = 0;
        int coupled = 0;
        int first = 0;
        int size = 0;
    };

    /// Moves unknown order_[k] to place k, rows and columns, working in `buffers` (a row
    /// for each thread) and `done` (a flag for each row, all clear).
    void Reorder(DenseMatrix& matrix, std::vector<double>& buffers, std::vector<char>& done) const;
    /// Factorises a group's block (its interchanges into `pivots`, whose capacity holds
    /// them), turns its B into X and gives the kept rows -E X. False when the block is
    /// singular (`singular` set) or `stop` asks.
    bool Eliminate(DenseMatrix& matrix, const Place& place, std::vector<int>& pivots,
                   const FactoriseStop& stop, bool& singular) const;

    bool reordered_ = false;
    int size_ = 0;
    int kept_ = 0;
    /// The unknown (1-based) at each place of the new order.
    std::vector<int> order_;
    std::vector<Place> places_;
    std::vector<int> pivots_;
};

}  // namespace quorl
