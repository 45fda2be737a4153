// libFuzzer harness: the .quorlin reader and contour assembly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Report text never reaches standard output; silence it anyway.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure =
        quorl::fuzz::CheckReader({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "reader check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
