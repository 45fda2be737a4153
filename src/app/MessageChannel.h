#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

// The message channel: the one way the reader and the solver report text, set the
// main window title and ask the geometry view to repaint. It knows no toolkit types:
// the window installs its sinks when the frame is built. Before that, text goes to
// standard output and the log file.

namespace quorl {

/// The sinks the window installs. An empty function means "no such window part yet".
struct WindowSinks {
    std::function<void(const std::string&)> appendText;  ///< the report text area
    std::function<void(const std::string&)> setTitle;    ///< the main frame's title
    std::function<void()> refreshView;                   ///< repaint the geometry view
    /// The geometry view's SetWorldExtent(xMin, xMax, yMin, yMax).
    std::function<void(double, double, double, double)> setWorldExtent;
};

/// Replaces the installed sinks (pass {} to remove them all).
void InstallWindowSinks(WindowSinks sinks);

/// The sink: appends to the text area when it exists, otherwise writes to standard
/// output and then to the log file, flushing the log. Text is written unchanged.
void OutputText(const char* text);
/// Passes the string's characters to OutputText.
void OutputMessage(const std::string& text);
/// Sets the main frame's title; nothing happens before the frame exists.
void SetMainTitle(const char* text);
/// Asks the geometry view to repaint; nothing happens before it exists.
void RefreshGeometryView();
/// Hands the model's bounding box (micrometres) to the geometry view, if any.
void SetWorldExtent(double xMin, double xMax, double yMin, double yMax);
/// n in decimal ("%ld").
std::string LongToString(std::int32_t n);

/// The batch log file (not open until OpenLogFile succeeds).
std::ofstream& theLogFile();
/// Opens the log for writing with truncation; false when it cannot be opened.
bool OpenLogFile(const std::string& path);
/// True once a write or flush of an opened log file has failed (disk full, ...).
bool LogWriteFailed();

}  // namespace quorl
