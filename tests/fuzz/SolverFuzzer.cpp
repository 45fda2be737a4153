// libFuzzer harness: reader, meshing and computation, with every element meshed
// with 3 or 4 intervals so that each input runs in milliseconds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure =
        quorl::fuzz::CheckSolver({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "solver check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
