#pragma once

#include <optional>
#include <string>

#include "model/Problem.h"
#include "run/RunSettings.h"

namespace quorl {

/// What the window starts with: the command line's input path (for the title), the
/// problem read from it at start-up (empty without one) and the settings of its runs.
struct WindowStart {
    std::optional<std::string> inputPath;
    Problem problem;
    RunSettings settings;
    /// What to do to compute without a window (WindowHint), for the line that says no
    /// window can be opened.
    std::string hint;
};

/// Opens the main window with `start` and runs it until it is closed; returns the exit
/// status. When no window can be shown (no display, or a build without the window),
/// prints a one-line reason to standard error and returns 1.
int RunWindow(const char* programName, WindowStart start);

/// Shows a start-up refusal (the log file cannot be opened) in a message box when a
/// window can be shown, and on standard error in every case.
void ShowStartupRefusal(const std::string& text);

}  // namespace quorl
