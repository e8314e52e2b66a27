// x11_close WINDOW_ID: asks a top-level X window to close, as a window manager's close button
// does. The window manager sends the client a WM_PROTOCOLS client message holding
// WM_DELETE_WINDOW, provided the window lists that protocol; a window that does not would be
// killed instead, so the tool reports it as a failure. The end-to-end tests need this because
// Xvfb runs no window manager and xdotool 3.2016 has no command for it.
//
// Exit status: 0 when the message was sent, 1 on any failure (reported on stderr).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace rovan {

namespace {

int reportXError(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "x11_close: X error: %s (request %d)\n", text, event->request_code);
    std::exit(1);
}

bool windowTakesDeleteMessages(Display* display, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) == 0) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < count; ++i) {
        found = found || protocols[i] == deleteWindow;
    }
    XFree(protocols);
    return found;
}

int closeWindow(const char* windowText) {
    char* end = nullptr;
    const unsigned long windowId = std::strtoul(windowText, &end, 0);
    if (windowText[0] == '\0' || *end != '\0' || windowId == 0) {
        std::fprintf(stderr, "x11_close: '%s' is not a window id\n", windowText);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_close: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(reportXError);
    const Window window = windowId;
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!windowTakesDeleteMessages(display, window, deleteAtom)) {
        std::fprintf(stderr,
                     "x11_close: window 0x%lx does not list WM_DELETE_WINDOW in its "
                     "WM_PROTOCOLS\n",
                     windowId);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteAtom);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSync rather than XFlush: an error for the request (a window that has gone) then
    // arrives before the tool says it succeeded.
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

} // namespace

} // namespace rovan

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11_close WINDOW_ID\n");
        return 1;
    }
    return rovan::closeWindow(argv[1]);
}
