/*
 * Sends report text either to the installed window sink alone or to standard output and then the
 * log. The sinks and the log state are function-local statics, built on first use and shared by
 * the functions below. OpenLogFile resets the failure flag that OutputText raises and
 * LogWriteFailed reads.
 */
#include "app/MessageChannel.h"

#include <cstdio>
#include <cstring>

namespace quorl {

namespace {

WindowSinks& Sinks() {
    static WindowSinks sinks;
    return sinks;
}

struct LogState {
    std::ofstream stream;
    bool opened = false;
    bool writeFailed = false;
};

LogState& Log() {
    static LogState state;
    return state;
}

}  // namespace

void InstallWindowSinks(WindowSinks sinks) { Sinks() = std::move(sinks); }

void OutputText(const char* text) {
    const WindowSinks& sinks = Sinks();
    if (sinks.appendText) {
        sinks.appendText(text);
        return;
    }
    const std::size_t size = std::strlen(text);
    std::fwrite(text, 1, size, stdout);
    LogState& log = Log();
    log.stream.write(text, static_cast<std::streamsize>(size));
    if (log.stream.good()) log.stream.flush();
    // A write to a stream with no file open fails too; testing opened keeps that from counting as
    // a log failure.
    if (log.opened && !log.stream.good()) log.writeFailed = true;
}

void OutputMessage(const std::string& text) { OutputText(text.c_str()); }

void SetMainTitle(const char* text) {
    if (Sinks().setTitle) Sinks().setTitle(text);
}

void RefreshGeometryView() {
    if (Sinks().refreshView) Sinks().refreshView();
}

void SetWorldExtent(double xMin, double xMax, double yMin, double yMax) {
    if (Sinks().setWorldExtent) Sinks().setWorldExtent(xMin, xMax, yMin, yMax);
}

std::string LongToString(std::int32_t n) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n));
    return buffer;
}

std::ofstream& theLogFile() { return Log().stream; }

bool OpenLogFile(const std::string& path) {
    LogState& log = Log();
    log.stream.close();
    // Closing with no file open sets failbit, and text written earlier without a log sets badbit;
    // both are dropped here.
    log.stream.clear();
    log.stream.open(path, std::ios::out | std::ios::trunc);
    log.opened = log.stream.is_open();
    log.writeFailed = false;
    return log.opened;
}

bool LogWriteFailed() { return Log().writeFailed; }

}  // namespace quorl
