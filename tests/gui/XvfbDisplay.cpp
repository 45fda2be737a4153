/*
 * Starts a virtual X server as a child process, so that GUI tests can run clients on a display of
 * their own. The constructor forks the server and reads its display number through a pipe into
 * name_, which Run and RequestClose use to reach it. The destructor ends the child through pid_.
 */
#include "XvfbDisplay.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {

bool XvfbDisplay::Available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

XvfbDisplay::XvfbDisplay() {
    // Xvfb chooses a free display number and writes it to the pipe once it accepts
    // connections.
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the exit handlers copied from the test process.
        _exit(127);
    }
    // With this end closed, a child that exits early gives end of file, and the loop below stops
    // without waiting out the timeout.
    close(ready[1]);
    if (pid_ < 0) {
        close(ready[0]);
        return;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    while (poll(&wait, 1, 15000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 100 polls 20 ms apart give the server about 2 s to exit before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

std::string XvfbDisplay::Run(const std::string& command) const {
    return CommandOutput("DISPLAY=" + name_ + " " + command + " 2>/dev/null");
}

bool XvfbDisplay::RequestClose(const std::string& windowId) const {
    Display* x = XOpenDisplay(name_.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window. Success means it
    // was sent, not that the window closed.
    const Status sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(x);  // flushes the request
    return sent != 0;
}

}  // namespace quorl::test
