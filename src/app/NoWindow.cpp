// The window entry of a build without the window (QUORL_GUI off).
#include <cstdio>

#include "app/Startup.h"
#include "app/WindowEntry.h"

namespace quorl {

// The window build moves the start into its frame; here it is not needed.
int RunWindow(const char*, WindowStart start) {  // NOLINT(performance-unnecessary-value-param)
    std::fprintf(stderr, "quorl: this build has no window; %s\n", start.hint.c_str());
    return kExitCannotStart;
}

void ShowStartupRefusal(const std::string& text) {
    std::fprintf(stderr, "quorl: %s\n", text.c_str());
}

}  // namespace quorl
