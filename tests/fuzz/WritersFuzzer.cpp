// libFuzzer harness: reader, a small computation and every result writer (JSON, CSV,
// SVG, SPICE netlist).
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
        quorl::fuzz::CheckWriters({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "writers check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
