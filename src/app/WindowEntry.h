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

// The window of a window build lives in a shared module (quorl-window.so, built from
// src/gui) that the program opens only when it needs the window or a message box
// (app/WindowModule.cpp), so that a batch run never loads the toolkit. The module
// calls the program's own reader, numerics and writers, which the program exports to
// it. Its entry points, found by their C names, do what RunWindow and
// ShowStartupRefusal say.
extern "C" {
using WindowModuleRun = int(const char* programName, WindowStart* start);
using WindowModuleRefusal = void(const std::string* text);
}
inline constexpr const char* kWindowModuleRunName = "quorl_window_run";
inline constexpr const char* kWindowModuleRefusalName = "quorl_window_show_refusal";

}  // namespace quorl
