#pragma once

// The process's environment: the OpenMP runtime's wait policy chosen by the program
// before the runtime is initialised, then, first thing in main, standard descriptors
// that exist and handlers that remove temporary result files when SIGINT, SIGTERM or
// SIGHUP end the run.

namespace quorl {

/// Spins of an idle OpenMP thread before it sleeps (GOMP_SPINCOUNT) when the
/// environment chooses no wait policy.
inline constexpr const char* kSpinCount = "1000";

/// Sets GOMP_SPINCOUNT to kSpinCount in the environment unless it holds
/// OMP_WAIT_POLICY or GOMP_SPINCOUNT (a policy the user set wins). The OpenMP runtime
/// reads its policy once, in its own initialiser: the program's shared library
/// quorl_wait_policy (app/WaitPolicy.cpp) calls this from its initialiser, which the
/// loader runs after the C library's and before the OpenMP runtime's, so the process
/// never needs to execute itself again.
void ChooseOpenMpWaitPolicy();

/// Sets up the process (see above) at the start of main.
void SetUpProcess();

}  // namespace quorl
