// The OpenMP runtime's wait policy, chosen by the program before the runtime reads it.
//
// The runtime reads GOMP_SPINCOUNT in its initialiser, when it is loaded, before main.
// The executable's own pre-initialisation functions run earlier, but before the C
// library's initialiser too, which then resets the environment to the one the process
// was started with. So the choice is made in the initialiser of this small shared
// library, which depends on the C library alone and comes after the runtime among the
// program's libraries: the loader initialises it after the C library and before the
// OpenMP runtime (the end-to-end batch test checks what the runtime read).
#include <cstdlib>

#include "app/ProcessSetup.h"

namespace quorl {

// A few microseconds of spinning (kSpinCount). Measured with one core busy elsewhere (N
// about 2000): 20000 spins made the two-thread run 1.2 times slower than one thread, 1000
// or fewer as fast; on the quiet machine the count from 0 to 20000 changes nothing
// measurable.
void ChooseOpenMpWaitPolicy() {
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) {
        return;
    }
    ::setenv("GOMP_SPINCOUNT", kSpinCount, 1);
}

namespace {

[[gnu::constructor]] void ChooseBeforeTheRuntime() { ChooseOpenMpWaitPolicy(); }

}  // namespace

}  // namespace quorl
