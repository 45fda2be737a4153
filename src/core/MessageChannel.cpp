#include "core/MessageChannel.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorl {

namespace {

/// The one state of the channel: the window's sink once the window installed one, else
/// standard output (unless switched off) and the log file.
struct Channel {
    TextSink window;
    bool standardOutput = true;
    std::ofstream log;
    bool logOpened = false;
    bool logWriteFailed = false;
};

Channel& TheChannel() {
    static Channel channel;
    return channel;
}

}  // namespace

TextSink ChannelSink() {
    return [](const std::string& text) { OutputMessage(text); };
}

void InstallWindowSink(TextSink appendText) { TheChannel().window = std::move(appendText); }

void SetStandardOutputEnabled(bool enabled) { TheChannel().standardOutput = enabled; }

void OutputText(const char* text) {
    Channel& channel = TheChannel();
    if (channel.window) {
        channel.window(text);
        return;
    }
    const std::size_t size = std::strlen(text);
    if (channel.standardOutput) std::fwrite(text, 1, size, stdout);
    channel.log.write(text, static_cast<std::streamsize>(size));
    if (channel.log.good()) channel.log.flush();
    if (channel.logOpened && !channel.log.good()) channel.logWriteFailed = true;
}

void OutputMessage(const std::string& text) { OutputText(text.c_str()); }

std::string LongToString(std::int64_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
    return buffer;
}

bool OpenLogFile(const std::string& path) {
    Channel& channel = TheChannel();
    channel.log.close();
    channel.log.clear();
    channel.log.open(path, std::ios::out | std::ios::trunc);
    channel.logOpened = channel.log.is_open();
    channel.logWriteFailed = false;
    return channel.logOpened;
}

bool LogWriteFailed() { return TheChannel().logWriteFailed; }

}  // namespace quorl
