#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The message channel: the one way the program's report text reaches standard output,
// the log file or the window's report area. It knows no toolkit types: the window
// installs its text sink when the frame is built. Before that, text goes to standard
// output and the log file.
//
// The reader and the report writers take a TextSink, so that a caller (a test, the
// Python module) can collect a run's report without the program-wide channel.

namespace quorl {

/// Where report text goes, a piece at a time, unchanged.
using TextSink = std::function<void(const std::string&)>;

/// A TextSink that passes every text to OutputMessage.
TextSink ChannelSink();

/// Replaces the window's report-area sink; an empty function removes it.
void InstallWindowSink(TextSink appendText);

/// Standard output can be switched off (--quiet, or a result file on standard output):
/// the log and the window still receive every text.
void SetStandardOutputEnabled(bool enabled);

/// The sink: appends to the text area when it exists, otherwise writes to standard
/// output and then to the log file, flushing the log. Text is written unchanged.
void OutputText(const char* text);
/// Passes the string's characters to OutputText.
void OutputMessage(const std::string& text);
/// n in decimal ("%ld").
std::string LongToString(std::int64_t n);

/// Opens the log for writing: not through a symbolic link at `path`, only a regular
/// file, locked against other runs (flock) for the life of the process, then emptied.
/// Returns "" or the reason it cannot be used ("another run is writing it").
std::string OpenLogFile(const std::string& path);

/// How an OpenLogFile call ended.
struct LogOpening {
    std::string refusal;  ///< "" when the log is open, else the reason
    /// True when no file stood at the path and creating one was refused with EACCES,
    /// EPERM or EROFS: its folder may not be written by this process.
    bool folderNotWritable = false;
};
/// OpenLogFile, telling a refused creation in a folder that may not be written apart
/// from the other refusals.
LogOpening OpenLog(const std::string& path);
/// Closes the log file, when one is open: the text that follows goes to no log until the
/// next OpenLog (the next file of a run of several).
void CloseLogFile();
/// True once a write or flush of an opened log file has failed (disk full, ...).
bool LogWriteFailed();

}  // namespace quorl
