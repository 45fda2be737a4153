#pragma once

#include <string>

#include "app/CommandLine.h"
#include "model/Problem.h"
#include "run/ExitStatus.h"
#include "run/RunSettings.h"

namespace quorl {

/// The settings of every run a command line asks for: its tolerance and thread count.
RunSettings SettingsOf(const ProgramOptions& options);

/// What start-up decided before any toolkit is touched.
struct StartupDecision {
    bool finished = false;  ///< true: the program ends with exitStatus, no window
    int exitStatus = kExitOk;
    std::string refusal;
    /// How the start-up read ended (Ok without an input file).
    ReadResult read;  ///< the "Can not open file  " text when the log was refused
    /// The file read at start-up, for the window when one follows (empty without a file).
    Problem problem;
};

/// The toolkit-free part of start-up: with an input path reads the file, opens the log
/// (input path + ".log", emptied; the input's file name + ".log" in the current folder
/// when the input's folder may not be written) and, when the file is ready and
/// "invisible" (or batch is asked for), computes in batch and writes the result files.
StartupDecision StartBatch(const ProgramOptions& options);

/// Runs the whole program: the command line, the batch decision, then the window when
/// one is needed; several FILEs are each computed in batch, the worst status returned.
int RunProgram(int argc, char** argv);

}  // namespace quorl
