#pragma once

#include <sys/types.h>

#include <string>

namespace quorl::test {

/// A private X server (Xvfb, 1024 x 768, 24 bits) on a display number it picks itself;
/// killed by the destructor.
class XvfbDisplay {
public:
    /// True when Xvfb can be found in PATH.
    static bool Available();

    XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    /// ":N", or "" when the server did not start.
    const std::string& name() const { return name_; }

    /// Runs an X client command line (xdotool, import, ...) against this display and
    /// returns its standard output.
    std::string Run(const std::string& command) const;

    /// Asks a top-level window to close, as a window manager's close button does
    /// (WM_DELETE_WINDOW); there is no window manager on this display.
    bool RequestClose(const std::string& windowId) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace quorl::test
