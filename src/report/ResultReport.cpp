#include "report/ResultReport.h"

#include <string>

#include "core/Format.h"

namespace quorl {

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

void ReportWriter::PhaseDone(RunPhase phase, const SolveResult& result) {
    if (also_) also_->PhaseDone(phase, result);
    sink_("Done;\n");
}

void ReportWriter::Meshed(const SolveResult& result) {
    ReportSystemSize(result.systemSize, sink_);
    ReportConductorListing(result, sink_);
    ReportElementListing(result, sink_);
    if (also_) also_->Meshed(result);
}

void ReportWriter::Progress(RunPhase phase, double fraction) {
    if (also_) also_->Progress(phase, fraction);
}

SolveResult ComputeWithReport(const Problem& problem, const SolverOptions& options,
                              const TextSink& sink, RunObserver* also) {
    SolveResult result;
    {
        InductanceSolver solver(problem, options);
        ReportWriter writer(sink, also);
        result = solver.Run(writer);
    }  // the system's arrays are freed before the tables are written
    ReportResult(result, sink);
    return result;
}

void ReportResult(const SolveResult& result, const TextSink& sink) {
    if (!result.ok()) {
        sink("\n" + result.message + "\n");
        return;
    }
    if (result.aggressorMode) {
        ReportAggressorTable(result, sink);
    } else {
        ReportInductanceMatrix(result, sink);
    }
}

void ReportSystemSize(std::int64_t systemSize, const TextSink& sink) {
    sink("Linear system size is  " + LongToString(systemSize) + "\n");
}

void ReportConductorListing(const SolveResult& result, const TextSink& sink) {
    for (const ConductorListing& conductor : result.conductors) {
        const int members = static_cast<int>(conductor.elementIndices.size());
        sink(Format("\nCond[%d]:  lmbd=%lg   n_memb=%d\n", conductor.number, conductor.lambda,
                    members + 1));
        sink(Format("Cond[%d].memb[*]:", conductor.number));
        for (const std::int32_t index : conductor.elementIndices) {
            sink(Format("  %d", static_cast<int>(index)));
        }
        sink("\n");
    }
}

void ReportElementListing(const SolveResult& result, const TextSink& sink) {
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
        for (int j = 1; j <= result.conductorCount; ++j) sink(Format("%.6g  ", result.L(i, j)));
        sink("\n");
    }
    sink("\n");
}

void ReportAggressorTable(const SolveResult& result, const TextSink& sink) {
    sink(Format("\n\nNon-dimensional self/mutual inductances and fluxes for agressor %d:\n\n",
                result.aggressor));
    for (int j = 1; j <= result.conductorCount; ++j) {
        sink(Format("% 3d  %.6g  %.6g", j,
                    result.aggressorInductance[static_cast<std::size_t>(j - 1)],
                    result.aggressorFlux[static_cast<std::size_t>(j - 1)]));
    }
    sink("\n");
}

}  // namespace quorl
