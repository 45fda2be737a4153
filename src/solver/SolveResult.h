#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "numerics/DenseMatrix.h"
#include "solver/LineParameters.h"

namespace quorl {

/// Wall-clock seconds of the phases of a run (0 for a phase not reached).
struct PhaseTimes {
    double mesh = 0.0;       ///< meshing, numbering and listings
    double allocate = 0.0;   ///< the system arrays
    double fill = 0.0;       ///< node block and conductor block
    double factorise = 0.0;  ///< LU factorisation
    double solve = 0.0;      ///< solves for the driven conductors
    double lines = 0.0;      ///< with eps: the electrostatic solve and the line parameters

    /// Adds another computation's phases (a later mesh, a companion mesh).
    PhaseTimes& operator+=(const PhaseTimes& more) {
        mesh += more.mesh;
        allocate += more.allocate;
        fill += more.fill;
        factorise += more.factorise;
        solve += more.solve;
        lines += more.lines;
        return *this;
    }
};

/// A phase time a result publishes, under its key.
struct PublishedTiming {
    const char* key;
    double PhaseTimes::*seconds;
};

/// The phase times that results publish and their keys: the JSON file's "timings_s" and
/// the Python module's Result.timings are exactly these.
inline constexpr std::array<PublishedTiming, 4> kPublishedTimings{{
    {"mesh", &PhaseTimes::mesh},
    {"fill", &PhaseTimes::fill},
    {"factorise", &PhaseTimes::factorise},
    {"solve", &PhaseTimes::solve},
}};

/// What became of the capacitance and line parameters of a run.
enum class LineOutcome {
    None,            ///< no eps: not asked for
    Computed,        ///< capacitance computed (line parameters when L and C allow them)
    AggressorMode,   ///< eps in aggressor mode: the whole inductance matrix is missing
    SingularSystem,  ///< the electrostatic system is singular
    OutOfMemory,     ///< the electrostatic system could not be held
};

/// One conductor of the listing: its number, lambda (micrometres) and elements.
struct ConductorListing {
    int number = 0;
    double lambda = 0.0;
    std::vector<std::int32_t> elementIndices;
};

/// One element of the listing: its interval count and largest node spacing over its
/// conductor's lambda.
struct ElementListing {
    int intervals = 0;
    double hMaxOverLambda = 0.0;
};

/// What the refinement loop adds to a result: the estimated error of every value, the
/// meshes it solved and whether the tolerance was reached.
struct RefinementSummary {
    /// Why the loop ended.
    enum class Stop {
        Reached,     ///< every value's estimated error is within the tolerance
        UnknownCap,  ///< the next mesh's system would exceed maxUnknowns
        Memory,      ///< the next mesh's matrix would not fit in memory
        TimeLimit,   ///< the next mesh would end after maxSeconds of refinement
        Failed,      ///< the next mesh gave no result (its message in failure)
    };
    /// The wanted relative accuracy.
    double tolerance = 0.0;
    Stop stop = Stop::Reached;
    /// The cap on the unknowns the loop ran with (Stop::UnknownCap).
    std::int64_t maxUnknowns = 0;
    /// The time limit the loop ran with and the predicted end of the mesh it did not
    /// start, in seconds of refinement (Stop::TimeLimit).
    double maxSeconds = 0.0;
    double predictedSeconds = 0.0;
    /// The message of the mesh that failed (Stop::Failed).
    std::string failure;
    /// Meshes solved; the finest one's system size is the result's systemSize.
    int meshes = 0;
    /// Normal mode: the estimated error of every inductance, rows and columns as the
    /// inductance matrix's, in pH/um. Aggressor mode: of every aggressorInductance and
    /// aggressorFlux value. +infinity where one mesh gives no estimate.
    DenseMatrix estimatedError;
    std::vector<double> aggressorInductanceError;
    std::vector<double> aggressorFluxError;
    /// Aggressor mode: the largest estimated error of the table's values.
    double tableError = 0.0;
    /// With the capacitance (eps or dielectric regions, normal mode): the estimated error
    /// of every capacitance entry in fF/um, rows and columns as the matrix's; empty
    /// otherwise. The capacitance is extrapolated and held to the tolerance like the
    /// inductance, against the larger diagonal entry of its row and column.
    DenseMatrix capacitanceError;

    bool toleranceReached() const { return stop == Stop::Reached; }
    /// Estimated error of entry (i, j), conductors counted from 1 (normal mode).
    double Error(int i, int j) const { return estimatedError[i][j]; }
};

/// What a run on the file's own mesh (no tolerance) adds to its result: the estimated
/// error of that mesh, from a companion solve on a coarser mesh of the same family
/// (EstimateFileMeshError).
struct MeshEstimate {
    /// Normal mode: the estimated error of every inductance, rows and columns as the
    /// inductance matrix's, in pH/um.
    DenseMatrix inductanceError;
    /// Aggressor mode: of every aggressorInductance and aggressorFlux value
    /// (non-dimensional, like them).
    std::vector<double> aggressorInductanceError;
    std::vector<double> aggressorFluxError;
    /// The largest estimated error relative to its scale: the larger self inductance of an
    /// entry's row and column (aggressor mode: the aggressor's self inductance).
    double relative = 0.0;
    /// N of the companion mesh.
    std::int64_t companionSize = 0;
    /// The warnings of the estimate (a value not held to three digits, or no estimate),
    /// one line each, in the form of the mesh's warnings.
    std::vector<std::string> warnings;
};

/// What a computation gives: its status, and as much of the results as it reached.
/// Writers (text report, JSON, CSV) render it; it holds no text beyond the message.
struct SolveResult {
    enum class Status {
        Ok,     ///< the inductances (or the aggressor table) are valid
        Error,  ///< refused, out of memory or singular: see message
    };
    Status status = Status::Error;
    /// The error's report text without its surrounding line breaks (empty when Ok).
    std::string message;

    bool mirror = false;
    bool aggressorMode = false;
    int aggressor = 0;
    /// Conductors 1..conductorCount have rows and columns.
    int conductorCount = 0;
    /// N, the number of unknowns (0 before meshing).
    std::int64_t systemSize = 0;
    /// The conductors from 0 (1 in mirror mode) to conductorCount; filled by meshing.
    std::vector<ConductorListing> conductors;
    /// Every element in input order; filled by meshing.
    std::vector<ElementListing> elements;

    /// Normal mode: rows and columns 1..conductorCount, pH/um; entry [i][j] is conductor
    /// i's inductance with conductor j driven.
    DenseMatrix inductance;
    /// Aggressor mode, per conductor 1..conductorCount: the non-dimensional inductance
    /// with the aggressor (over mu0) and the flux (the aggressor's self value minus it).
    std::vector<double> aggressorInductance;
    std::vector<double> aggressorFlux;

    /// The surface current density on every element for a unit current through the
    /// driven conductor (conductor 1 in normal mode, the aggressor in aggressor mode),
    /// returning through the ground: per element, per node (in node order), in A/um per A
    /// (1/um); on the other conductors the induced (screening) currents. With nodeT, the
    /// node parameters (t in [-1, 1], entries 1..ni as the meshed elements hold them), a
    /// picture colours each node's cell of the boundary.
    int drivenConductor = 0;
    std::vector<std::vector<double>> currentDensity;
    std::vector<std::vector<double>> nodeT;
    /// With SolverOptions::recordAllCurrents in normal mode: the current density of every
    /// driven conductor's solution (entry i - 1 for conductor i), per element and node as
    /// currentDensity.
    std::vector<std::vector<std::vector<double>>> drivenCurrentDensity;

    /// With eps: the capacitance matrix in fF/um (rows and columns 1..conductorCount) and
    /// the line parameters (absent when L or C is not positive definite).
    LineOutcome lineOutcome = LineOutcome::None;
    double eps = 0.0;
    DenseMatrix capacitance;
    std::optional<LineParameters> lineParameters;
    /// With dielectric regions (dbox, dpoly, dcirc, layer): each region as the report lists
    /// it (shape and permittivity), set from the start; and with the capacitance the
    /// capacitance of the same conductors in vacuum (fF/um, rows and columns
    /// 1..conductorCount), and from the line parameters the effective permittivity of
    /// every mode and the kinetic inductance fraction of every conductor 1..conductorCount
    /// (ComputeDielectricLineValues). On every mesh of the refinement loop, capacitance
    /// and capacitanceVacuum are that mesh's values to extrapolate; lineParameters,
    /// effectivePermittivity and kineticFraction are then derived again from the
    /// extrapolated matrices.
    std::vector<std::string> dielectrics;
    DenseMatrix capacitanceVacuum;
    std::vector<double> effectivePermittivity;
    std::vector<double> kineticFraction;

    /// Warnings of the file's own mesh (MeshWarnings), one line each; they change no value.
    std::vector<std::string> warnings;

    /// Set by a run on the file's own mesh (no tolerance) that computed the estimate.
    std::optional<MeshEstimate> meshEstimate;

    PhaseTimes timings;
    /// Set by the refinement loop (a tolerance was asked for): the values above are then
    /// its extrapolated ones, and the timings the sums over its meshes.
    std::optional<RefinementSummary> refinement;

    bool ok() const { return status == Status::Ok; }
    /// Entry (i, j) of the inductance matrix, conductors counted from 1.
    double L(int i, int j) const { return inductance[i][j]; }
};

}  // namespace quorl
