// minimal_changed_rows [--scale N] [--seconds N]: the frugal yardstick of the idle CPU
// benchmark. Same picture as minimal_sdl_loop (a 320 x 200 frame of palette indices in which 50
// stars move every hundredth of a second, shown through the VGA default palette, at most once
// per display refresh, blocking in SDL_WaitEventTimeout between hundredths), but it sends the
// window only what changed: it keeps the frame last shown, finds the changed spans of each
// changed row, converts and scales just those into the window surface and hands them to
// SDL_UpdateWindowSurfaceRects. There is no SDL_Renderer and no texture; the whole window is
// drawn only at the start and after a resize or an expose.
//
// --scale N shows each frame pixel as N x N window pixels (default 1; window 320N x 200N).
// --seconds N ends the loop after N seconds with status 0; Esc or closing the window ends it
// at any time.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "base/vga_palette.h"
#include "minimal_stars.h"
#include "ui/platform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rovan {

namespace {

using namespace minimal;

// Two changed spans of a row closer than this many frame pixels go out as one rectangle: each
// rectangle is a request of its own to the X server, and a few unchanged pixels cost less.
constexpr int SPAN_JOIN_GAP_PX = 8;

// The window surface and what it shows. The surface belongs to the window; SDL replaces it
// after a resize, so it is fetched again whenever the whole window is to be drawn.
struct Screen {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    int scale = 1;
    std::array<uint32_t, VGA_PALETTE_ENTRIES> pixelOf{}; // palette index -> surface pixel
    std::array<uint8_t, VIDEO_MEMORY_BYTES> shown{};     // the frame as the window shows it
    std::vector<SDL_Rect> rects;
};

bool fetchSurface(Screen& screen) {
    screen.surface = SDL_GetWindowSurface(screen.window);
    if (screen.surface == nullptr) {
        return false;
    }
    if (screen.surface->format->BytesPerPixel != 4) {
        SDL_SetError("the window surface has %d bytes per pixel, not 4",
                     screen.surface->format->BytesPerPixel);
        return false;
    }
    const VgaPalette& palette = vgaPalette();
    for (size_t i = 0; i < screen.pixelOf.size(); ++i) {
        screen.pixelOf[i] = SDL_MapRGB(screen.surface->format, palette.rgb[i][0], palette.rgb[i][1],
                                       palette.rgb[i][2]);
    }
    return true;
}

// Converts and scales the frame pixels [x0, x1) of row y into the surface, where they fit.
// Returns the window rectangle they cover, clipped to the surface (empty when outside).
SDL_Rect drawSpan(const Screen& screen, const uint8_t* frame, int y, int x0, int x1) {
    SDL_Surface* surface = screen.surface;
    const int scale = screen.scale;
    SDL_Rect rect{x0 * scale, y * scale, (x1 - x0) * scale, scale};
    rect.w = std::min(rect.w, surface->w - rect.x);
    rect.h = std::min(rect.h, surface->h - rect.y);
    if (rect.w <= 0 || rect.h <= 0) {
        return SDL_Rect{0, 0, 0, 0};
    }
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    auto* first =
        reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(rect.y) * surface->pitch) +
        rect.x;
    const uint8_t* source = frame + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX;
    for (int wx = 0; wx < rect.w; ++wx) {
        first[wx] = screen.pixelOf[source[x0 + wx / scale]];
    }
    for (int row = 1; row < rect.h; ++row) {
        std::memcpy(pixels + static_cast<ptrdiff_t>(rect.y + row) * surface->pitch +
                        static_cast<ptrdiff_t>(rect.x) * 4,
                    first, static_cast<size_t>(rect.w) * 4);
    }
    return rect;
}

bool lockSurface(SDL_Surface* surface) {
    return !SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0;
}

void unlockSurface(SDL_Surface* surface) {
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
}

// Draws the whole window: the frame where it fits, black around it.
bool drawWholeWindow(Screen& screen, const uint8_t* frame) {
    if (!fetchSurface(screen) || !lockSurface(screen.surface)) {
        return false;
    }
    SDL_FillRect(screen.surface, nullptr, screen.pixelOf[0]);
    for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
        drawSpan(screen, frame, y, 0, SCREEN_WIDTH_PX);
    }
    unlockSurface(screen.surface);
    std::memcpy(screen.shown.data(), frame, screen.shown.size());
    return SDL_UpdateWindowSurface(screen.window) == 0;
}

// Sends the window the changed spans of the frame, each row's spans joined across short gaps.
bool drawChanges(Screen& screen, const uint8_t* frame) {
    screen.rects.clear();
    if (!lockSurface(screen.surface)) {
        return false;
    }
    for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
        const uint8_t* now = frame + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX;
        uint8_t* before = screen.shown.data() + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX;
        if (std::memcmp(now, before, SCREEN_WIDTH_PX) == 0) {
            continue;
        }
        int x = 0;
        while (x < SCREEN_WIDTH_PX) {
            while (x < SCREEN_WIDTH_PX && now[x] == before[x]) {
                ++x;
            }
            if (x == SCREEN_WIDTH_PX) {
                break;
            }
            const int start = x;
            int end = x + 1; // one past the last changed pixel of the span
            for (x = end; x < SCREEN_WIDTH_PX && x - end < SPAN_JOIN_GAP_PX; ++x) {
                if (now[x] != before[x]) {
                    end = x + 1;
                }
            }
            x = end;
            const SDL_Rect rect = drawSpan(screen, frame, y, start, end);
            if (rect.w > 0) {
                screen.rects.push_back(rect);
            }
            std::memcpy(before + start, now + start, static_cast<size_t>(end - start));
        }
    }
    unlockSurface(screen.surface);
    if (screen.rects.empty()) {
        return true;
    }
    return SDL_UpdateWindowSurfaceRects(screen.window, screen.rects.data(),
                                        static_cast<int>(screen.rects.size())) == 0;
}

// Handles one event; returns false when it asks the loop to end.
bool handleEvent(const SDL_Event& event, bool& wholeWindowWanted) {
    if (event.type == SDL_QUIT) {
        return false;
    }
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
        wholeWindowWanted = true;
    }
    return !(event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

int runLoop(const Options& options, Screen& screen, uint64_t refresh_ms) {
    static uint8_t frame[VIDEO_MEMORY_BYTES] = {};
    Stars field{};
    startStars(field, frame);

    const uint64_t start_ms = SDL_GetTicks64();
    uint64_t nextStep_ms = start_ms + STEP_MS;
    uint64_t lastPresent_ms = 0;
    bool presentedOnce = false;
    bool changed = true;
    bool wholeWindowWanted = true;
    for (;;) {
        SDL_Event event{};
        const int timeout_ms = waitTimeout_ms(SDL_GetTicks64(), nextStep_ms,
                                              (changed || wholeWindowWanted) && presentedOnce,
                                              lastPresent_ms + refresh_ms);
        bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&event, timeout_ms) != 0
                                  : SDL_PollEvent(&event) != 0;
        while (got) {
            if (!handleEvent(event, wholeWindowWanted)) {
                return 0;
            }
            got = SDL_PollEvent(&event) != 0;
        }

        const uint64_t now_ms = SDL_GetTicks64();
        if (options.duration_ms != 0 && now_ms - start_ms >= options.duration_ms) {
            return 0;
        }
        if (stepStarsDue(field, frame, nextStep_ms, now_ms)) {
            changed = true;
        }
        if ((changed || wholeWindowWanted) &&
            (!presentedOnce || now_ms >= lastPresent_ms + refresh_ms)) {
            const bool drawn =
                wholeWindowWanted ? drawWholeWindow(screen, frame) : drawChanges(screen, frame);
            if (!drawn) {
                std::fprintf(stderr, "minimal_changed_rows: %s\n", SDL_GetError());
                return 1;
            }
            changed = false;
            wholeWindowWanted = false;
            presentedOnce = true;
            lastPresent_ms = now_ms;
        }
    }
}

int runChangedRows(int argc, char** argv) {
    Options options{};
    if (!parseOptions(argc, argv, false, options)) {
        std::fprintf(stderr, "usage: minimal_changed_rows [--scale 1..%d] [--seconds N]\n",
                     MAX_SCALE);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_changed_rows: %s\n", SDL_GetError());
        return 1;
    }
    // Without a GPU SDL would keep the window surface in an OpenGL texture, which a software
    // OpenGL draws at several times the cost; with this hint it is a plain image that X11
    // shares with the X server (MIT-SHM) and copies from rectangle by rectangle.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int status = 1;
    Screen screen{};
    screen.scale = options.scale;
    screen.window =
        SDL_CreateWindow("minimal changed rows", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         SCREEN_WIDTH_PX * options.scale, SCREEN_HEIGHT_PX * options.scale, 0);
    if (screen.window == nullptr || !fetchSurface(screen)) {
        std::fprintf(stderr, "minimal_changed_rows: %s\n", SDL_GetError());
    } else {
        const uint64_t refresh_ms = refreshInterval_ms(screen.window);
        std::fprintf(stderr, "minimal_changed_rows: window surface %s, scale %d, refresh %llu ms\n",
                     SDL_GetPixelFormatName(screen.surface->format->format), options.scale,
                     static_cast<unsigned long long>(refresh_ms));
        status = runLoop(options, screen, refresh_ms);
    }
    if (screen.window != nullptr) {
        SDL_DestroyWindow(screen.window);
    }
    SDL_Quit();
    return status;
}

} // namespace

} // namespace rovan

int main(int argc, char** argv) {
    return rovan::runChangedRows(argc, argv);
}
