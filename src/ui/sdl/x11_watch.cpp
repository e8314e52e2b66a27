// X11 is known to this file only: its headers define names (Window, None, Bool, Status) that
// would clash with the rest of the back end.
#include "x11_watch.h"

#include <SDL_syswm.h>

#include <cstdlib>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
#include <dlfcn.h>

namespace rovan {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

// The soname every Xlib since X11R6 carries; SDL links or loads the same one.
constexpr const char* XLIB_SONAME = "libX11.so.6";

struct Watch {
    bool active = false;
    void* xlib = nullptr; // our reference on the library, held until the handlers are put back
    SetErrorHandler setErrorHandler = nullptr;
    SetIoErrorHandler setIoErrorHandler = nullptr;
    ErrorHandler previousErrorHandler = nullptr;
    IoErrorHandler previousIoErrorHandler = nullptr;
    unsigned long window = 0; // the X window id
    void (*onConnectionLost)() = nullptr;
    bool windowLost = false;
    bool connectionLost = false;
};

Watch watch;

// Xlib reports an error of a request long after it was sent, and a request can name the window
// after another client destroyed it and before we saw DestroyNotify. BadWindow and BadDrawable
// naming our window say just that; any other error goes on to the handler before ours (SDL's,
// which hands it to Xlib's default: a message and exit status 1).
int onXError(Display* display, XErrorEvent* event) {
    const bool windowGone = event->resourceid == watch.window &&
                            (event->error_code == BadWindow || event->error_code == BadDrawable);
    if (windowGone) {
        watch.windowLost = true;
        return 0;
    }
    return watch.previousErrorHandler != nullptr ? watch.previousErrorHandler(display, event) : 0;
}

// Xlib calls this when the connection breaks and ends the process when it returns, so the
// program's own ending runs from here. With libX11 1.7 and later a broken connection is reported
// once; an older one reporting it again while the program ends is cut short.
int onXIoError(Display*) {
    if (watch.connectionLost) {
        std::_Exit(EXIT_FAILURE);
    }
    watch.connectionLost = true;
    if (watch.onConnectionLost != nullptr) {
        watch.onConnectionLost();
    }
    std::_Exit(EXIT_FAILURE); // the callback did not end the program as it must
}

} // namespace

void x11WatchWindow(SDL_Window* window, void (*onConnectionLost)()) {
    if (watch.active) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    // RTLD_NOLOAD: only the library SDL has loaded, never a second copy.
    void* xlib = ::dlopen(XLIB_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    auto setErrorHandler = reinterpret_cast<SetErrorHandler>(::dlsym(xlib, "XSetErrorHandler"));
    auto setIoErrorHandler =
        reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (setErrorHandler == nullptr || setIoErrorHandler == nullptr) {
        ::dlclose(xlib);
        return;
    }
    watch = Watch{};
    watch.active = true;
    watch.xlib = xlib;
    watch.setErrorHandler = setErrorHandler;
    watch.setIoErrorHandler = setIoErrorHandler;
    watch.window = info.info.x11.window;
    watch.onConnectionLost = onConnectionLost;
    watch.previousErrorHandler = setErrorHandler(onXError);
    watch.previousIoErrorHandler = setIoErrorHandler(onXIoError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11NoteSystemEvent(const SDL_SysWMmsg* message) {
    if (!watch.active || message == nullptr || message->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& event = message->msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == watch.window) {
        watch.windowLost = true;
    }
}

bool x11WindowLost() {
    return watch.windowLost;
}

void x11StopWatching() {
    if (!watch.active) {
        return;
    }
    watch.setErrorHandler(watch.previousErrorHandler);
    watch.setIoErrorHandler(watch.previousIoErrorHandler);
    ::dlclose(watch.xlib);
    watch = Watch{};
}

} // namespace rovan

#else // SDL without X11: nothing to watch

namespace rovan {

void x11WatchWindow(SDL_Window*, void (*)()) {}
void x11NoteSystemEvent(const SDL_SysWMmsg*) {}
bool x11WindowLost() {
    return false;
}
void x11StopWatching() {}

} // namespace rovan

#endif
