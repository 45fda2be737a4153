/*
 * Reads the clipboard text of an X display as a separate client: it asks the selection's owner to
 * convert the content to UTF-8 and polls for the answer. A failed connection, a refusal and a
 * timeout all yield an empty string.
 */
#include "Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <thread>

namespace quorl::test {

std::string ReadClipboard(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return "";
    const Window window =
        XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(connection, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
    const Atom property = XInternAtom(connection, "QUORL_TEST_CLIPBOARD", False);
    // The owner answers asynchronously by storing the text in this property of our window, hence
    // the otherwise unused window.
    XConvertSelection(connection, clipboard, utf8, property, window, CurrentTime);
    XFlush(connection);

    std::string text;
    bool answered = false;
    // At most 500 rounds with 10 ms sleeps, so an unresponsive owner costs about five seconds.
    for (int i = 0; i < 500 && !answered; ++i) {
        while (!answered && XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
            if (event.type != SelectionNotify) continue;
            answered = true;
            if (event.xselection.property == None) break;  // no owner, or no text
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, and True deletes the property once it is read
            // completely.
            if (XGetWindowProperty(connection, window, property, 0, LONG_MAX / 4, True,
                                   AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data != nullptr) {
                // With format 8 the count is in bytes; other formats leave the text empty.
                if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
                XFree(data);
            }
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(connection, window);
    XCloseDisplay(connection);
    return text;
}

}  // namespace quorl::test
