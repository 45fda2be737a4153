#pragma once

// The process's environment, set first thing in main: standard descriptors that exist,
// the OpenMP runtime's and OpenBLAS's settings chosen by the program, and handlers that
// remove temporary result files when SIGINT, SIGTERM or SIGHUP end the run.

namespace quorl {

/// The marker of a process that re-executed itself with its settings in place.
inline constexpr const char* kProcessSetupMarker = "QUORL_PROCESS_SETUP";

/// Sets up the process (see above). The OpenMP runtime reads its wait policy when it is
/// loaded, before main: when the environment lacks the program's choice, the variables
/// are set and the program executes itself again once, with the same arguments (marked
/// by kProcessSetupMarker). Returns only in the process that goes on; when the
/// re-execution fails, the run goes on with the runtime's defaults.
void SetUpProcess(char** argv);

}  // namespace quorl
