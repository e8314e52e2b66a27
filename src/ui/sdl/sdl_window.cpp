// The SDL back end's window (sdl_state.h): opened at a whole-factor scale that fits the
// desktop, or at the factor ROVAN_SCALE asks for, drawn by a GPU renderer where the machine has
// a GPU and into the window surface where it has none, kept at its minimum size, switched to
// and from full screen, and closed.
#include "app_icon.h"
#include "formats/png.h"
#include "sdl_state.h"
#include "ui/platform.h"
#include "ui/viewport.h"
#include "x11_watch.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef __linux__
#include <unistd.h>
#endif
#include <vector>

namespace rovan {
namespace sdl {

Window screen;

namespace {

int scaleFromEnvironment() {
    const char* text = std::getenv("ROVAN_SCALE");
    if (text == nullptr || *text == 0) {
        return 0;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != 0 || value <= 0) {
        return 0; // not a whole factor: choose one from the desktop's size
    }
    return static_cast<int>(std::min<long>(value, MAX_REQUESTED_SCALE));
}

bool environmentIs(const char* name, const char* value) {
    const char* text = std::getenv(name);
    return text != nullptr && std::strcmp(text, value) == 0;
}

// Trying an accelerated renderer costs a tenth of a second of loading and compiling even when
// it turns out to be a software OpenGL; on Linux a machine without a GPU device node cannot
// have anything else, so it goes straight to the software renderer.
bool machineMayHaveGpu() {
#ifdef __linux__
    return ::access("/dev/dri", F_OK) == 0 || ::access("/dev/nvidiactl", F_OK) == 0;
#else
    return true;
#endif
}

// Whether an "accelerated" OpenGL renderer is in fact a software rasterizer (Mesa's llvmpipe
// and softpipe on a machine or virtual display without a GPU): it spends a core on what the
// software renderer does with a fraction of one.
bool rendersWithoutGpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    constexpr unsigned GL_RENDERER_NAME = 0x1F01; // GL_RENDERER
    using GetString = const unsigned char* (*)(unsigned);
    // The renderer's context is current after SDL_CreateRenderer.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) {
        return false;
    }
    const auto* name = reinterpret_cast<const char*>(getString(GL_RENDERER_NAME));
    return name != nullptr &&
           (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
            std::strstr(name, "Software Rasterizer") != nullptr);
}

// SDL falls back to a video driver that draws into memory only when there is no display (no
// DISPLAY, say). A window nobody can see is no screen, unless someone asked for that driver.
bool showsOnAScreen(const char* driver) {
    if (driver == nullptr) {
        return false;
    }
    bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

void destroyWindow() {
    destroyStepTexture();
    if (screen.staging != nullptr) {
        SDL_FreeSurface(screen.staging);
    }
    screen.staging = nullptr;
    screen.surfaceWidth = -1;
    screen.surfaceHeight = -1;
    screen.surfaceFormat = SDL_PIXELFORMAT_UNKNOWN;
    if (screen.texture != nullptr) {
        SDL_DestroyTexture(screen.texture);
    }
    if (screen.renderer != nullptr) {
        SDL_DestroyRenderer(screen.renderer);
    }
    if (screen.window != nullptr) {
        SDL_DestroyWindow(screen.window);
    }
    screen.texture = nullptr;
    screen.renderer = nullptr;
    screen.window = nullptr;
}

// Whether anything names a display to show the window on. Without DISPLAY and WAYLAND_DISPLAY
// SDL would still try its video drivers in turn, and the Wayland client library prints a
// complaint of its own about XDG_RUNTIME_DIR on the way, before the program's message. A driver
// chosen with SDL_VIDEODRIVER (kmsdrm on a console, offscreen) is still tried.
bool displayNamed() {
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) {
            return true;
        }
    }
    return false;
#else
    return true;
#endif
}

// The desktop icon, compiled into the program, as the window's icon. The build made the PNG,
// so it decodes; should it not, the window keeps the window system's default icon.
void setWindowIcon(SDL_Window* window) {
    PngImage icon;
    if (!decodePng(APP_ICON_PNG, APP_ICON_PNG_BYTES, icon).ok()) {
        return;
    }
    const size_t count = static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        if (icon.indexed) {
            const std::array<uint8_t, 3>& colour = icon.palette[icon.pixels[i]];
            rgba[i * 4] = colour[0];
            rgba[i * 4 + 1] = colour[1];
            rgba[i * 4 + 2] = colour[2];
            rgba[i * 4 + 3] = 255;
        } else {
            std::memcpy(&rgba[i * 4], &icon.pixels[i * 4], 4);
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface); // SDL keeps a copy
        SDL_FreeSurface(surface);
    }
}

} // namespace

void updateRefreshInterval() {
    int hz = DEFAULT_REFRESH_HZ;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(screen.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    screen.timing.refreshInterval_us = 1'000'000 / hz;
}

void destroyStepTexture() {
    if (screen.stepTexture != nullptr) {
        SDL_DestroyTexture(screen.stepTexture);
    }
    screen.stepTexture = nullptr;
    screen.stepWidth = 0;
    screen.stepHeight = 0;
    screen.stepCurrent = false;
}

SDL_Texture* createFrameTexture(SDL_Renderer* renderer) {
    // RGB888 is SDL's name for 32-bit 0x00RRGGBB pixels, the output of convertFrame.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                          SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    if (texture != nullptr) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    }
    return texture;
}

// A window manager keeps a window at least at its minimum size. Without one, or with one that
// ignores the hint, a smaller size reaches the program, and the window is asked back up to the
// minimum; only once for each such size, so that a manager that insists on it is not fought.
void keepMinimumSize(int width, int height) {
    const int minimumWidth = minimumWindowWidth();
    const int minimumHeight = minimumWindowHeight(screen.aspect4to3);
    if (width >= minimumWidth && height >= minimumHeight) {
        screen.refusedWidth = 0;
        screen.refusedHeight = 0;
        return;
    }
    const uint32_t flags = SDL_GetWindowFlags(screen.window);
    if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0 ||
        (width == screen.refusedWidth && height == screen.refusedHeight)) {
        return;
    }
    screen.refusedWidth = width;
    screen.refusedHeight = height;
    SDL_SetWindowSize(screen.window, std::max(width, minimumWidth),
                      std::max(height, minimumHeight));
}

void toggleFullscreen() {
    bool fullscreen = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(screen.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    screen.redrawWanted = true;
}

} // namespace sdl

using namespace sdl;

bool platformEnterGraphics() {
    if (screen.window != nullptr) {
        return true;
    }
    if (!displayNamed() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    forwardHangups();
    if (!showsOnAScreen(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    bool aspect4to3 = environmentIs("ROVAN_ASPECT", "4:3");
    SDL_Rect usable{0, 0, SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = SDL_Rect{0, 0, SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX};
    }
    int scale = initialScale(usable.w, usable.h, aspect4to3, scaleFromEnvironment());
    int height_px = aspect4to3 ? ASPECT_CORRECTED_HEIGHT_PX : SCREEN_HEIGHT_PX;
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (environmentIs("ROVAN_FULLSCREEN", "1")) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");

    screen.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     SCREEN_WIDTH_PX * scale, height_px * scale, flags);
    if (screen.window != nullptr) {
        SDL_SetWindowMinimumSize(screen.window, minimumWindowWidth(),
                                 minimumWindowHeight(aspect4to3));
        setWindowIcon(screen.window);
        if (machineMayHaveGpu()) {
            screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_ACCELERATED);
        }
        if (screen.renderer != nullptr && rendersWithoutGpu(screen.renderer)) {
            SDL_DestroyRenderer(screen.renderer);
            screen.renderer = nullptr;
        }
        if (screen.renderer == nullptr) {
            // Without a GPU (a virtual X server, say) the frame is drawn into the window
            // surface, from which the display is sent only the changed rectangles. The
            // surface must then be a plain shared-memory image: SDL would otherwise put it on
            // an OpenGL texture, which a software OpenGL draws at several times the cost.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
    }
    if (screen.renderer != nullptr) {
        screen.texture = createFrameTexture(screen.renderer);
    }
    const bool canDraw = screen.renderer != nullptr
                             ? screen.texture != nullptr
                             : SDL_GetWindowSurface(screen.window) != nullptr;
    if (!canDraw) {
        destroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    screen.aspect4to3 = aspect4to3;
    screen.textureCurrent = false;
    screen.stepCurrent = false;
    screen.redrawWanted = true;
    screen.timing.presentedOnce = false;
    screen.timing.keyAnswerPending = false;
    screen.displayLost = false;
    screen.titleRestore_us = NO_DEADLINE;
    screen.refusedWidth = 0;
    screen.refusedHeight = 0;
    updateRefreshInterval();
    x11WatchWindow(screen.window, endByDisplayLoss);
    SDL_StartTextInput();
    return true;
}

void platformLeaveGraphics() {
    if (screen.window == nullptr) {
        return;
    }
    if (screen.displayLost || x11WindowLost()) {
        // The program is ending (a lost window or display ends it as a close does), and SDL's
        // video teardown would only make requests for a window that is gone: on a broken
        // connection, or with errors that SDL, having put Xlib's default handler back before it
        // closes its connections, lets end the program with status 1. The X server frees what
        // the connection held when the process exits.
        screen = Window{};
        return;
    }
    SDL_StopTextInput();
    destroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    x11StopWatching();
}

} // namespace rovan
