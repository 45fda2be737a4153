#include "run/Compute.h"

#include "run/ExitStatus.h"
#include "solver/InductanceSolver.h"
#include "solver/RefinedSolve.h"

namespace quorl {

namespace {

RunRecord RecordOf(const Problem& problem) {
    RunRecord record;
    record.input = problem.inputPath;
    record.comment = problem.comment;
    return record;
}

}  // namespace

RunRecord Compute(const Problem& problem, const RunSettings& settings, RunObserver& observer) {
    SolverOptions options;
    options.threads = settings.threads;
    options.pictureConductor = settings.pictureConductor;
    RunRecord record = RecordOf(problem);
    const double tolerance = EffectiveTolerance(problem, settings);
    if (tolerance > 0.0) {
        record.solve = SolveToTolerance(problem, options, tolerance, observer, settings.refinement);
    } else {
        InductanceSolver solver(problem, options);
        record.solve = solver.Run(observer);
    }
    record.exitStatus = ExitStatusOf(*record.solve);
    observer.Finished(*record.solve);
    return record;
}

RunRecord ReadFailure(const Problem& problem, const ReadResult& read) {
    RunRecord record = RecordOf(problem);
    record.read = read;
    record.exitStatus = kExitCannotStart;
    return record;
}

}  // namespace quorl
