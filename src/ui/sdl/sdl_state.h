// The display back end of the editor: the frame of palette indices shown in an SDL2 window,
// keys from SDL's keyboard and text events, clocks from the C++ library. This header holds what
// the back end's files share: the window with everything made for it, the frame the program
// draws into, and the routines one file calls in another. It is private to the back end, so
// that nothing outside src/ui/sdl sees SDL.
//
// The files, one concern each:
// - sdl_window.cpp: opening the window at a size that fits the desktop, its renderer, icon,
//   minimum size, refresh rate and full-screen mode, and closing it;
// - sdl_present.cpp: the frame, and what of it is sent to the window, and when;
// - sdl_events.cpp: SDL's events, the key bytes they make, and the clocks;
// - sdl_screenshot.cpp: screenshots, and the title that names them;
// - sdl_close.cpp: the ends of a run that the program does not choose: the window closed, a
//   signal, the window or the display lost (x11_watch.h).
//
// The shared names live in a namespace of their own, so that none of them can meet a name of
// the rest of the program at link time; the files that define platform.h's functions take them
// in with a using-directive.
#pragma once

#include "base/vga_palette.h"
#include "ui/frame_update.h"
#include "ui/platform.h"

#include <SDL.h>

#include <cstdint>

namespace rovan::sdl {

inline constexpr int DEFAULT_REFRESH_HZ = 60;
inline constexpr int64_t NO_DEADLINE = NOT_DUE;
inline constexpr const char* WINDOW_TITLE = "ROVAN";

struct Window {
    SDL_Window* window = nullptr;
    // Without a GPU there is no renderer, and the frame is drawn into the window surface. The
    // surface's viewport, the palette in its pixels and the staging copy are made for the
    // size and format below (prepareSurface).
    FrameLayout layout;
    uint32_t surfaceColours[VGA_PALETTE_ENTRIES] = {};
    // A window surface whose pixels are not four one-byte channels is drawn through this
    // 32-bit copy, and SDL converts the changed rectangles.
    SDL_Surface* staging = nullptr;
    int surfaceWidth = -1;
    int surfaceHeight = -1;
    uint32_t surfaceFormat = SDL_PIXELFORMAT_UNKNOWN;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The frame enlarged by whole factors, for a viewport that the linear step stretches further
    // (see viewport.h); null while none is needed, or when the renderer cannot have one.
    SDL_Texture* stepTexture = nullptr;
    int stepWidth = 0;
    int stepHeight = 0;
    bool aspect4to3 = false;
    bool textureCurrent = false; // the texture or the window surface holds shownFrame
    bool stepCurrent = false;    // the step texture holds the texture's frame
    bool redrawWanted = true;    // the window was exposed, resized or restored
    bool displayLost = false;    // the connection to the display broke: SDL may not be called
    int64_t titleRestore_us = NO_DEADLINE; // when the title goes back to WINDOW_TITLE
    // The last size below the minimum that the window was asked to leave (see keepMinimumSize).
    int refusedWidth = 0;
    int refusedHeight = 0;
    PresentState timing{false, 0, 1'000'000 / DEFAULT_REFRESH_HZ, false};
    uint8_t shownFrame[VIDEO_MEMORY_BYTES] = {};
};

// The open window; its pointers are null while there is none.
extern Window screen;

// The frame the program draws into. Static, so it outlives every window.
extern uint8_t videoMemory[VIDEO_MEMORY_BYTES];

// sdl_window.cpp
void updateRefreshInterval();
void destroyStepTexture();
SDL_Texture* createFrameTexture(SDL_Renderer* renderer);
void keepMinimumSize(int width, int height);
void toggleFullscreen();

// sdl_present.cpp
int64_t updateScreen(int64_t now_us);

// sdl_events.cpp
int64_t nowMicroseconds();

// sdl_screenshot.cpp
void restoreTitleWhenDue(int64_t now_us);
void takeScreenshot();

// sdl_close.cpp
[[noreturn]] void endByClose();
void endIfWindowLost();
void endByDisplayLoss();
void forwardHangups();

} // namespace rovan::sdl
