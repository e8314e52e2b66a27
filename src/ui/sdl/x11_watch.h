// The two ways an X11 window can go without a close request, which SDL2 does not report: another
// client destroys it (xdotool windowclose, xkill's gentler cousins), or the connection to the X
// server breaks (the server ends or is killed). Xlib's default handlers end the program at once
// with status 1 for either, before the program could keep its settings. SDL loads libX11; these
// functions install handlers of their own in it, from the library SDL already has loaded, so that
// the program itself does not depend on libX11 and nothing outside src/ui/sdl sees X11.
#pragma once

#include <SDL.h>

namespace rovan {

// Starts watching the window, when SDL shows it through X11 (else does nothing). Errors for
// requests that name the window once it is destroyed are then no longer fatal: they, and the
// DestroyNotify event, mark it lost. When the connection breaks, onConnectionLost runs inside
// Xlib; it must end the program and must make no further call on SDL's video subsystem.
void x11WatchWindow(SDL_Window* window, void (*onConnectionLost)());

// Takes each SDL_SYSWMEVENT's message (x11WatchWindow asks SDL for them).
void x11NoteSystemEvent(const SDL_SysWMmsg* message);

// Whether the watched window has been destroyed from outside the program.
bool x11WindowLost();

// Called once SDL's video subsystem has quit and closed its connection: errors that the closing
// brought for the destroyed window have been absorbed, and the handlers that were there before go
// back in place.
void x11StopWatching();

} // namespace rovan
