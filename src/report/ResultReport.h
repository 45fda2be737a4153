#pragma once

#include <string>

#include "core/MessageChannel.h"
#include "solver/RunObserver.h"
#include "solver/SolveResult.h"

// The text report of a computation: its progress lines as the run goes, then the
// listings of meshing, the result tables or the message of a run that gave no results.

namespace quorl {

/// Writes a run's whole report to a sink as the computation reports its events: the
/// progress lines and listings, then the result tables. Passes every event on to `also`
/// when given (a progress gauge or terminal line): a phase's start after its report
/// text, its end before it.
class ReportWriter : public RunObserver {
public:
    explicit ReportWriter(TextSink sink, RunObserver* also = nullptr)
        : sink_(std::move(sink)), also_(also) {}

    void PhaseStarted(RunPhase phase, const SolveResult& result) override;
    void PhaseDone(RunPhase phase, const SolveResult& result) override;
    void Meshed(const SolveResult& result) override;
    /// A finer mesh of the refinement loop: its system size alone (the listings come once).
    void Remeshed(const SolveResult& result) override;
    void Progress(RunPhase phase, double fraction) override;
    void Refined(const RefinementStatus& status) override;
    /// The end of the report (ReportResult).
    void Finished(const SolveResult& result) override;

private:
    TextSink sink_;
    RunObserver* also_;
};

/// Where a refinement run stands, as the terminal's progress line and the window's status
/// bar show it: "mesh K of at most M, N = ... so far, estimated error ...", K the mesh to
/// come after the one just solved.
std::string RefinementStatusText(const RefinementStatus& status);

/// The end of the report: the inductance matrix or the aggressor table, or the error.
/// After the refinement loop the values have nine digits and the estimate follows.
void ReportResult(const SolveResult& result, const TextSink& sink);

/// With eps: the capacitance matrix and the line parameters, or the line that says why
/// there are none.
void ReportLines(const SolveResult& result, const TextSink& sink);
/// "Linear system size is  " N "\n", as one message.
void ReportSystemSize(std::int64_t systemSize, const TextSink& sink);
/// The conductors of the listing, each with its lambda, its element count plus one, and
/// its element indices.
void ReportConductorListing(const SolveResult& result, const TextSink& sink);
/// Every element's interval count and largest node spacing over its conductor's lambda,
/// then an empty line.
void ReportElementListing(const SolveResult& result, const TextSink& sink);
/// The inductance matrix in pH/um: row i is conductor i, column j the driven conductor j.
void ReportInductanceMatrix(const SolveResult& result, const TextSink& sink);
/// The aggressor table: for every conductor j, its non-dimensional mutual inductance
/// with the aggressor and the flux.
void ReportAggressorTable(const SolveResult& result, const TextSink& sink);
/// The estimated error of the file's mesh: the matrix of them (pH/um) laid out as the
/// inductance matrix, or in aggressor mode a table laid out as the aggressor table (the
/// errors of its inductance and flux), each under its heading, then the estimate's
/// warnings.
void ReportMeshEstimate(const SolveResult& result, const TextSink& sink);
/// The refinement loop's estimated errors (the matrix of them, or the table's largest),
/// the meshes and the finest system size, and the line that says the tolerance was not
/// reached when it was not.
void ReportRefinement(const SolveResult& result, const TextSink& sink);
/// "Tolerance  E  not reached: " and why, without a line break; empty when reached.
std::string ToleranceNotReachedText(const RefinementSummary& summary);

}  // namespace quorl
