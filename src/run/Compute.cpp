/*
 * Turns a problem and its settings into one run record, whose solve field holds either the
 * solver's result or an error made from a caught failure. Settings become solver options, the
 * thread count is tried out, and only then does CheckedSolve run. The exit status is derived from
 * the result, and the observer hears that same result last.
 */
#include "run/Compute.h"

#include <new>
#include <stdexcept>

#include "numerics/ProcessResources.h"
#include "run/CheckedSolve.h"
#include "run/ExitStatus.h"
#include "run/ThreadDefault.h"
#include "solver/InductanceSolver.h"
#include "solver/RefinedSolve.h"

namespace quorl {

namespace {

constexpr const char* kMemoryMessage = "Error memory allocation for main arrays;";

RunRecord RecordOf(const Problem& problem) {
    RunRecord record;
    record.input = problem.inputPath;
    record.comment = problem.comment;
    return record;
}

}  // namespace

RunRecord Compute(const Problem& problem, const RunSettings& settings, RunObserver& observer) {
    RunRecord record = RecordOf(problem);
    // Only the warnings are carried over; the other fields of the read keep their defaults.
    record.read.warnings = problem.warnings;
    // Whatever fails before or around the solver (copying the problem, starting the
    // threads, loading LAPACK) ends the run with its message, never with an exception.
    auto failure = [&record](const std::string& message) {
        SolveResult failed;
        failed.status = SolveResult::Status::Error;
        failed.message = message;
        record.solve = std::move(failed);
    };
    try {
        SolverOptions options;
        options.threads = settings.threads > 0 ? settings.threads : DefaultThreadCount();
        options.pictureConductor = settings.pictureConductor;
        options.stopRequested = settings.stopRequested;
        const double tolerance = EffectiveTolerance(problem, settings);
        if (!ThreadsCanStart(options.threads)) {
            failure(kMemoryMessage);
        } else {
            record.solve = CheckedSolve(problem, options, tolerance, observer, settings.refinement);
        }
    } catch (const std::bad_alloc&) {
        failure(kMemoryMessage);
    } catch (const std::length_error&) {
        // A container asked for more than its maximum size throws this. It is a logic_error, so
        // the runtime_error handler below would not catch it.
        failure(kMemoryMessage);
    } catch (const std::runtime_error& error) {
        failure(error.what());
    }
    // Both the solved path and the handled failures fill this field, so it can be dereferenced
    // here.
    record.exitStatus = ExitStatusOf(*record.solve);
    observer.Finished(*record.solve);
    return record;
}

RunRecord ReadFailure(const Problem& problem, const ReadResult& read) {
    RunRecord record = RecordOf(problem);
    record.read = read;
    // No solve is stored, so the status is set directly: ExitStatusOf needs a result.
    record.exitStatus = kExitCannotStart;
    return record;
}

}  // namespace quorl
