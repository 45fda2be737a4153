/*
 * Writes the readable report of a run, piece by piece, into a text sink. ReportWriter receives the
 * events of a run, prints what belongs to each and passes the event on to an optional second
 * observer. The tables themselves come from free functions that keep no state and need only a
 * result and a sink, so they can also be called without a writer. The start of a phase leaves its
 * line open and the end of the phase completes it with "Done;", so the two calls must come in
 * pairs, and text sent in between lands on the same line.
 */
#include "report/ResultReport.h"

#include <algorithm>
#include <string>

#include "core/Format.h"
#include "report/DielectricReport.h"
#include "report/LineReport.h"

namespace quorl {

// The texts carry no line break, since PhaseDone ends the line. For the Solve phase the result
// must already hold the mode and the aggressor's number, as the wording depends on them.
void ReportWriter::PhaseStarted(RunPhase phase, const SolveResult& result) {
    switch (phase) {
        case RunPhase::Mesh:
            sink_("Meshing ...");
            break;
        case RunPhase::Allocate:
            sink_("Memory allocation ....");
            break;
        case RunPhase::Fill:
            sink_("Filling main matrix .....");
            break;
        case RunPhase::Factorise:
            sink_("LU decomposition .....");
            break;
        case RunPhase::Solve:
            if (result.aggressorMode) {
                sink_("Solving for agressor  " + LongToString(result.aggressor) +
                      " non-dimensional inductances .... ");
            } else {
                sink_("Solving for inductances ....");
            }
            break;
    }
    if (also_) also_->PhaseStarted(phase, result);
}

// The second observer is told first here, unlike in the other events that print: whatever it does
// at the end of a phase happens before "Done;" is written.
void ReportWriter::PhaseDone(RunPhase phase, const SolveResult& result) {
    if (also_) also_->PhaseDone(phase, result);
    sink_("Done;\n");
}

void ReportWriter::Meshed(const SolveResult& result) {
    ReportSystemSize(result.systemSize, sink_);
    ReportConductorListing(result, sink_);
    ReportElementListing(result, sink_);
    // Only the warnings of the result itself are printed here; those of the mesh estimate follow
    // in ReportMeshEstimate. The empty line closes the block and is left out when there are no
    // warnings.
    if (!result.warnings.empty()) {
        for (const std::string& warning : result.warnings) sink_(warning + "\n");
        sink_("\n");
    }
    if (also_) also_->Meshed(result);
}

// Prints nothing, so the open line of the phase stays whole; only the second observer sees the
// fraction.
void ReportWriter::Progress(RunPhase phase, double fraction) {
    if (also_) also_->Progress(phase, fraction);
}

// A later mesh gets only its size in the report, not the conductor and element listings that
// Meshed prints.
void ReportWriter::Remeshed(const SolveResult& result) {
    ReportSystemSize(result.systemSize, sink_);
    if (also_) also_->Remeshed(result);
}

std::string RefinementStatusText(const RefinementStatus& status) {
    // status.mesh counts from 0 and is shown from 1. The maximum keeps the limit from falling
    // below the mesh shown: mesh 3 with maxMeshes 3 reads "mesh 4 of at most 4". The cast makes
    // the argument match %lld on every platform.
    return Format("mesh %d of at most %d, N = %lld so far, estimated error %.1e", status.mesh + 1,
                  std::max(status.maxMeshes, status.mesh + 1),
                  static_cast<long long>(status.systemSize), status.estimate);
}

// Adds nothing to the report, which sums the refinement up once, in ReportRefinement.
void ReportWriter::Refined(const RefinementStatus& status) {
    if (also_) also_->Refined(status);
}

void ReportWriter::Finished(const SolveResult& result) {
    ReportResult(result, sink_);
    if (also_) also_->Finished(result);
}

void ReportResult(const SolveResult& result, const TextSink& sink) {
    // A failed result has only its message printed; returning here keeps the functions below from
    // reading tables of a solve that did not succeed.
    if (!result.ok()) {
        sink("\n" + result.message + "\n");
        return;
    }
    if (result.aggressorMode) {
        ReportAggressorTable(result, sink);
    } else {
        ReportInductanceMatrix(result, sink);
    }
    // These two are independent: when both are present both are printed, whereas the JSON then
    // shows only the refinement's error matrix or table error.
    if (result.meshEstimate) ReportMeshEstimate(result, sink);
    if (result.refinement) ReportRefinement(result, sink);
    ReportLines(result, sink);
}

// Each outcome other than None gives some text, so a reader learns why a capacitance is absent;
// None prints nothing.
void ReportLines(const SolveResult& result, const TextSink& sink) {
    switch (result.lineOutcome) {
        case LineOutcome::None:
            break;
        case LineOutcome::Computed:
            if (!result.dielectrics.empty()) {
                sink(DielectricLineReportText(result));
            } else {
                sink(LineReportText(result.capacitance, result.conductorCount,
                                    result.lineParameters));
            }
            // The error matrix is optional even after a refinement, so its rows are checked before
            // it is printed.
            if (result.refinement && result.refinement->capacitanceError.rows() > 0) {
                std::string text =
                    "\nEstimated error of the capacitance [femtofarads/micrometer]:\n\n";
                AppendMatrix(text, result.refinement->capacitanceError, result.conductorCount, 2);
                sink(text);
            }
            break;
        case LineOutcome::AggressorMode:
            sink(CapacitanceInAggressorModeText());
            break;
        case LineOutcome::SingularSystem:
            sink(CapacitanceFailedText());
            break;
        case LineOutcome::OutOfMemory:
            sink(CapacitanceMemoryText());
            break;
    }
}

void ReportSystemSize(std::int64_t systemSize, const TextSink& sink) {
    sink("Linear system size is  " + LongToString(systemSize) + "\n");
}

void ReportConductorListing(const SolveResult& result, const TextSink& sink) {
    for (const ConductorListing& conductor : result.conductors) {
        const int members = static_cast<int>(conductor.elementIndices.size());
        // n_memb is one more than the number of indices that follow: a conductor with three
        // elements prints n_memb=4 and then three indices.
        sink(Format("\nCond[%d]:  lmbd=%lg   n_memb=%d\n", conductor.number, conductor.lambda,
                    members + 1));
        sink(Format("Cond[%d].memb[*]:", conductor.number));
        for (const std::int32_t index : conductor.elementIndices) {
            sink(Format("  %d", static_cast<int>(index)));
        }
        sink("\n");
    }
    if (!result.dielectrics.empty()) sink(DielectricListingText(result));
}

void ReportElementListing(const SolveResult& result, const TextSink& sink) {
    // Elements are numbered from 0 here, while the conductor and matrix loops count from 1.
    for (std::size_t e = 0; e < result.elements.size(); ++e) {
        const ElementListing& element = result.elements[e];
        sink(Format("\nE[%ld].ni=%d     h_max/lmbd=%lg\n", static_cast<long>(e), element.intervals,
                    element.hMaxOverLambda));
    }
    sink("\n");
}

void ReportInductanceMatrix(const SolveResult& result, const TextSink& sink) {
    sink("\n\nInductance matrix [picohenries/micrometer]:\n\n");
    for (int i = 1; i <= result.conductorCount; ++i) {
        for (int j = 1; j <= result.conductorCount; ++j) {
            // A refined result is printed with nine significant digits instead of six: 0.123456789
            // stays as it is, but without refinement it reads 0.123457.
            sink(result.refinement ? Format("%.9g  ", result.L(i, j))
                                   : Format("%.6g  ", result.L(i, j)));
        }
        sink("\n");
    }
    sink("\n");
}

void ReportAggressorTable(const SolveResult& result, const TextSink& sink) {
    sink(Format("\n\nNon-dimensional self/mutual inductances and fluxes for agressor %d:\n\n",
                result.aggressor));
    for (int j = 1; j <= result.conductorCount; ++j) {
        // Row j reads entry j - 1 of both vectors, which must hold an entry for every conductor.
        // As in the matrix, refinement raises the digits from six to nine.
        const double inductance = result.aggressorInductance[static_cast<std::size_t>(j - 1)];
        const double flux = result.aggressorFlux[static_cast<std::size_t>(j - 1)];
        sink(result.refinement ? Format("% 3d  %.9g  %.9g", j, inductance, flux)
                               : Format("% 3d  %.6g  %.6g", j, inductance, flux));
    }
    sink("\n");
}

void ReportMeshEstimate(const SolveResult& result, const TextSink& sink) {
    // The caller must have checked that the estimate is present, as ReportResult does.
    const MeshEstimate& estimate = *result.meshEstimate;
    const int n = result.conductorCount;
    // Both lists must have exactly one entry per conductor, because the loop takes its length from
    // the first and indexes the second with it. If they don't, no table is printed; the other
    // branch asks for the mode again so that an aggressor run can't end up there.
    if (result.aggressorMode &&
        estimate.aggressorInductanceError.size() == static_cast<std::size_t>(n) &&
        estimate.aggressorFluxError.size() == static_cast<std::size_t>(n)) {
        sink(Format("\nEstimated error of the file's mesh (non-dimensional) for agressor %d:\n\n",
                    result.aggressor));
        for (std::size_t j = 0; j < estimate.aggressorInductanceError.size(); ++j) {
            sink(Format("% 3d  %.2g  %.2g", static_cast<int>(j + 1),
                        estimate.aggressorInductanceError[j], estimate.aggressorFluxError[j]));
        }
        sink("\n");
    } else if (!result.aggressorMode && estimate.inductanceError.rows() == n) {
        std::string text = "Estimated error of the file's mesh [picohenries/micrometer]:\n\n";
        AppendMatrix(text, estimate.inductanceError, n, 2);
        sink(text);
    }
    // Printed whether or not a table was, so a warning still shows when the estimate holds no
    // numbers.
    for (const std::string& warning : estimate.warnings) sink("\n" + warning + "\n");
}

void ReportRefinement(const SolveResult& result, const TextSink& sink) {
    // Needs a result with a refinement. The size printed below is that of the result itself, which
    // is described as the finest mesh.
    const RefinementSummary& summary = *result.refinement;
    if (result.aggressorMode) {
        sink(Format("\nEstimated error of the table:  %.2g\n", summary.tableError));
    } else {
        std::string text = "Estimated error [picohenries/micrometer]:\n\n";
        AppendMatrix(text, summary.estimatedError, result.conductorCount, 2);
        sink(text);
    }
    sink(Format("\nMesh refinement: %d meshes, the finest with linear system size  %ld\n",
                summary.meshes, static_cast<long>(result.systemSize)));
    // The text has no line break of its own, since the JSON takes it as it is; the report adds
    // one.
    if (!summary.toleranceReached()) sink(ToleranceNotReachedText(summary) + "\n");
}

// Gives the reason why a refinement stopped early. With a tolerance of 0.001 and a cap of 20000
// unknowns it reads "Tolerance  0.001  not reached: the next mesh would exceed 20000 unknowns;".
std::string ToleranceNotReachedText(const RefinementSummary& summary) {
    const std::string start = Format("Tolerance  %g  not reached: ", summary.tolerance);
    switch (summary.stop) {
        // Leaves the switch for the empty string at the end, dropping the start already built.
        // Both callers ask toleranceReached() before they use the text.
        case RefinementSummary::Stop::Reached:
            break;
        case RefinementSummary::Stop::UnknownCap:
            return start + Format("the next mesh would exceed %ld unknowns;",
                                  static_cast<long>(summary.maxUnknowns));
        case RefinementSummary::Stop::Memory:
            return start + "the next mesh would not fit in memory;";
        case RefinementSummary::Stop::TimeLimit:
            // The predicted time is rounded to whole seconds, the limit is not: 12.4 s against 7.5
            // s reads "about 12 s, beyond the limit of 7.5 s".
            return start + Format(
                               "the next mesh would end after about %.0f s, beyond the "
                               "limit of %g s;",
                               summary.predictedSeconds, summary.maxSeconds);
        case RefinementSummary::Stop::Failed:
            return start + "the next mesh gave no result (" + summary.failure + ")";
    }
    return {};
}

}  // namespace quorl
