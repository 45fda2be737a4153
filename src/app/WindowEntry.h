#pragma once

#include <optional>
#include <string>

namespace quorl {

/// Opens the main window (with `inputPath` in its title when given) and runs it until it
/// is closed; returns the exit status. When no window can be shown (no display, or a
/// build without the window), prints a one-line reason to standard error and returns 1.
int RunWindow(const char* programName, const std::optional<std::string>& inputPath);

/// Shows a start-up refusal (the log file cannot be opened) in a message box when a
/// window can be shown, and on standard error in every case.
void ShowStartupRefusal(const std::string& text);

}  // namespace quorl
