// libFuzzer harness: the command-line parser; NUL bytes separate the arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure =
        quorl::fuzz::CheckOptions({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "options check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
