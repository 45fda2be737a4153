#include "app/Startup.h"

#include <cstdio>

#include "app/MessageChannel.h"
#include "app/ProgramObjects.h"
#include "app/WindowEntry.h"
#include "solver/InductanceSolver.h"

namespace quorl {

StartupDecision StartBatch(int argc, char** argv) {
    StartupDecision decision;
    if (argc <= 1) return decision;

    const std::string inputPath = argv[1];
    const std::string logPath = inputPath + ".log";
    if (!OpenLogFile(logPath)) {
        decision.finished = true;
        decision.exitStatus = kExitCannotStart;
        decision.refusal = "Can not open file  " + logPath;
        return decision;
    }
    theProblem.read(inputPath);
    if (theProblem.dataReady && theProblem.invisible) {
        bool computed = false;
        {
            InductanceSolver solver(theProblem);
            computed = solver.Run();
        }
        decision.finished = true;
        decision.exitStatus = computed ? kExitOk : kExitComputeFailed;
        if (LogWriteFailed()) {
            // Standard output has the whole report, but the log a script may read is
            // incomplete: say so, and do not report success.
            std::fprintf(stderr, "quorl: could not write the log file %s\n", logPath.c_str());
            if (decision.exitStatus == kExitOk) decision.exitStatus = kExitCannotStart;
        }
    }
    return decision;
}

int RunProgram(int argc, char** argv) {
    const StartupDecision decision = StartBatch(argc, argv);
    if (!decision.refusal.empty()) ShowStartupRefusal(decision.refusal);
    if (decision.finished) {
        std::fflush(stdout);
        return decision.exitStatus;
    }
    return RunWindow(argc, argv);
}

}  // namespace quorl
