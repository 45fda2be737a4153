#include "core/MessageChannel.h"

#include <cstdio>
#include <cstring>

namespace quorl {

namespace {

struct ChannelState {
    TextSink window;
    bool standardOutput = true;
};

ChannelState& Channel() {
    static ChannelState state;
    return state;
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

TextSink ChannelSink() {
    return [](const std::string& text) { OutputMessage(text); };
}

void InstallWindowSink(TextSink appendText) { Channel().window = std::move(appendText); }

void SetStandardOutputEnabled(bool enabled) { Channel().standardOutput = enabled; }

void OutputText(const char* text) {
    const ChannelState& channel = Channel();
    if (channel.window) {
        channel.window(text);
        return;
    }
    const std::size_t size = std::strlen(text);
    if (channel.standardOutput) std::fwrite(text, 1, size, stdout);
    LogState& log = Log();
    log.stream.write(text, static_cast<std::streamsize>(size));
    if (log.stream.good()) log.stream.flush();
    if (log.opened && !log.stream.good()) log.writeFailed = true;
}

void OutputMessage(const std::string& text) { OutputText(text.c_str()); }

std::string LongToString(std::int64_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
    return buffer;
}

std::ofstream& theLogFile() { return Log().stream; }

bool OpenLogFile(const std::string& path) {
    LogState& log = Log();
    log.stream.close();
    log.stream.clear();
    log.stream.open(path, std::ios::out | std::ios::trunc);
    log.opened = log.stream.is_open();
    log.writeFailed = false;
    return log.opened;
}

bool LogWriteFailed() { return Log().writeFailed; }

}  // namespace quorl
