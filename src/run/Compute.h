#pragma once

#include "model/Problem.h"
#include "run/RunRecord.h"
#include "run/RunSettings.h"
#include "solver/RunObserver.h"

// The one front door of a computation: the batch start-up, the window and the Python
// module all compute through Compute, so that tolerances, exit statuses and line
// parameters agree wherever a run is made.

namespace quorl {

/// Computes `problem`, which a read made ready, with `settings` (valid: see
/// RunSettings::Check). With a tolerance (EffectiveTolerance) the refinement loop runs,
/// else a single solve on the file's mesh with its estimated error (a companion solve on a
/// coarser mesh, whose events reach no observer). Every event of the computation goes to
/// `observer`, its result last (Finished). Returns the record of the run: the problem's
/// input path and comment, its read as Ok, the result and the exit status of the result.
/// Never throws for lack of memory inside the computation.
RunRecord Compute(const Problem& problem, const RunSettings& settings, RunObserver& observer);

/// The record of a read that made no problem to compute: the read's outcome, exit
/// status kExitCannotStart.
RunRecord ReadFailure(const Problem& problem, const ReadResult& read);

}  // namespace quorl
