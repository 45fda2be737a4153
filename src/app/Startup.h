#pragma once

#include <string>

#include "app/CommandLine.h"
#include "solver/SolveResult.h"

namespace quorl {

/// Exit statuses of the program.
enum ExitStatus : int {
    kExitOk = 0,           ///< batch results computed, or the window closed normally
    kExitCannotStart = 1,  ///< usage error, input error in batch, log, result file or window failed
    kExitComputeFailed = 2,        ///< the batch computation reported an error instead of results
    kExitToleranceNotReached = 3,  ///< batch results computed, but not to the asked tolerance
};

/// The batch exit status of a computation's result: kExitComputeFailed without results,
/// kExitToleranceNotReached when the refinement loop stopped short of its tolerance,
/// otherwise kExitOk.
inline int ExitStatusOf(const SolveResult& result) {
    if (!result.ok()) return kExitComputeFailed;
    if (result.refinement && !result.refinement->toleranceReached())
        return kExitToleranceNotReached;
    return kExitOk;
}

/// What start-up decided before any toolkit is touched.
struct StartupDecision {
    bool finished = false;  ///< true: the program ends with exitStatus, no window
    int exitStatus = kExitOk;
    std::string refusal;  ///< the "Can not open file  " text when the log was refused
};

/// The toolkit-free part of start-up: with an input path opens the log (input path +
/// ".log", emptied), reads the file into theProblem and, when it is ready and
/// "invisible" (or batch is asked for), computes in batch and writes the result files.
StartupDecision StartBatch(const ProgramOptions& options);

/// Runs the whole program: the command line, the batch decision, then the window when
/// one is needed.
int RunProgram(int argc, char** argv);

}  // namespace quorl
