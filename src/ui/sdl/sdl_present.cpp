// How the SDL back end's frame (sdl_state.h) reaches the window.
//
// The picture is brought up to date only when the program reads a key, never per drawing
// call: every screen of the program reads the keyboard between its drawing steps, so a read
// is the point where a frame is complete. updateScreen is the one place that decides what is
// sent, and when:
// - Only what differs from the frame shown last is converted, enlarged and sent. Without a GPU
//   the frame goes straight into the window surface (on X11 a shared-memory image), and only
//   the changed spans' rectangles are sent to the display; the borders around the picture are
//   filled only when the whole window is drawn (at the start, after a resize, a mode switch or
//   an expose). With a GPU renderer only the changed rows of the texture are replaced, and the
//   whole window is composed again, as its back buffer holds nothing after a present.
// - The starfield's steady changes go out at most once per display refresh. A frame changed
//   while the program handled a key goes out at once, at the next read, so that the answer to
//   a key never waits for the refresh slot the stars hold.
// Presentation does not wait for the vertical retrace, because the reads themselves set the
// pace.
#include "base/vga_palette.h"
#include "sdl_state.h"
#include "ui/frame_update.h"
#include "ui/platform.h"
#include "ui/viewport.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rovan {
namespace sdl {

uint8_t videoMemory[VIDEO_MEMORY_BYTES] = {};

namespace {

// The step texture at the viewport's step size, made when the size changes. Null when the
// renderer has no target textures, or no memory for one: the frame is then stretched in one
// step with nearest-neighbour sampling.
SDL_Texture* stepTextureFor(const Viewport& viewport) {
    if (screen.stepTexture != nullptr && screen.stepWidth == viewport.stepWidth &&
        screen.stepHeight == viewport.stepHeight) {
        return screen.stepTexture;
    }
    destroyStepTexture();
    SDL_Texture* texture =
        SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                          viewport.stepWidth, viewport.stepHeight);
    if (texture == nullptr) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    screen.stepTexture = texture;
    screen.stepWidth = viewport.stepWidth;
    screen.stepHeight = viewport.stepHeight;
    return texture;
}

// Draws the frame texture into the viewport: straight there when whole factors reach it, else
// first into the step texture with nearest-neighbour sampling, which is then stretched the rest
// of the way with linear filtering.
void drawFrame(const Viewport& viewport) {
    SDL_Rect destination{viewport.x, viewport.y, viewport.width, viewport.height};
    SDL_Texture* step = needsLinearStretch(viewport) ? stepTextureFor(viewport) : nullptr;
    if (step != nullptr && !screen.stepCurrent) {
        screen.stepCurrent = SDL_SetRenderTarget(screen.renderer, step) == 0 &&
                             SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr) == 0;
        SDL_SetRenderTarget(screen.renderer, nullptr);
    }
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_Texture* source = step != nullptr && screen.stepCurrent ? step : screen.texture;
    SDL_RenderCopy(screen.renderer, source, nullptr, &destination);
}

// Whether each pixel of the format is four bytes with every channel in a byte of its own:
// such pixels blend byte by byte (frame_update.h).
bool hasByteChannels(const SDL_PixelFormat& format) {
    if (format.BytesPerPixel != 4) {
        return false;
    }
    for (uint32_t mask : {format.Rmask, format.Gmask, format.Bmask}) {
        if (mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u) {
            return false;
        }
    }
    return true;
}

// Makes what drawing into a window surface of this size and format takes, once for each size
// and format: the palette in its pixels, the staging copy where it needs one, and the layout of
// its viewport. False, with nothing kept, when there is no memory for the copy.
bool prepareSurface(const SDL_Surface& window) {
    if (screen.staging != nullptr) {
        SDL_FreeSurface(screen.staging);
        screen.staging = nullptr;
    }
    screen.surfaceWidth = -1;
    if (hasByteChannels(*window.format)) {
        for (int i = 0; i < VGA_PALETTE_ENTRIES; ++i) {
            const uint8_t* rgb = vgaPalette().rgb[i];
            screen.surfaceColours[i] = SDL_MapRGB(window.format, rgb[0], rgb[1], rgb[2]);
        }
    } else {
        // RGB888 is SDL's name for 32-bit 0x00RRGGBB pixels, the palette's own.
        screen.staging =
            SDL_CreateRGBSurfaceWithFormat(0, window.w, window.h, 32, SDL_PIXELFORMAT_RGB888);
        if (screen.staging == nullptr) {
            return false;
        }
        std::memcpy(screen.surfaceColours, vgaPalette().xrgb, sizeof screen.surfaceColours);
    }
    screen.layout = layoutFor(computeViewport(window.w, window.h, screen.aspect4to3));
    screen.surfaceWidth = window.w;
    screen.surfaceHeight = window.h;
    screen.surfaceFormat = window.format->format;
    return true;
}

// Sends the frame's changes through the window surface: the whole window when it needs it,
// else only the rectangles the changed spans reach. Returns false when the surface cannot be
// had; the frame is then sent whole at a later read.
bool presentToSurface() {
    SDL_Surface* window = SDL_GetWindowSurface(screen.window);
    if (window == nullptr) {
        return false;
    }
    bool whole = screen.redrawWanted || !screen.textureCurrent;
    if (window->w != screen.surfaceWidth || window->h != screen.surfaceHeight ||
        window->format->format != screen.surfaceFormat) {
        if (!prepareSurface(*window)) {
            return false;
        }
        whole = true;
    }
    SDL_Surface* drawing = screen.staging != nullptr ? screen.staging : window;
    if (whole) {
        // The borders around the picture, opaque where the format has an alpha channel.
        SDL_FillRect(drawing, nullptr, SDL_MapRGB(drawing->format, 0, 0, 0));
    }
    if (SDL_MUSTLOCK(drawing) && SDL_LockSurface(drawing) != 0) {
        return false;
    }
    const PixelTarget target{static_cast<uint8_t*>(drawing->pixels), drawing->pitch, drawing->w,
                             drawing->h, screen.surfaceColours};
    static WindowRect changed[FRAME_SPANS_MAX];
    static SDL_Rect rects[FRAME_SPANS_MAX];
    int rectCount = 0;
    if (whole) {
        drawFrameRows(videoMemory, screen.layout, 0, SCREEN_WIDTH_PX, 0,
                      static_cast<int>(screen.layout.rows.size()), target);
        changed[rectCount++] = WindowRect{0, 0, drawing->w, drawing->h};
    } else {
        static FrameSpan spans[FRAME_SPANS_MAX];
        const int spanCount = findChangedSpans(screen.shownFrame, videoMemory, spans);
        for (int i = 0; i < spanCount; ++i) {
            const WindowRect r = drawSpan(videoMemory, screen.layout, spans[i], target);
            if (r.width > 0) {
                rectCount = addWindowRect(changed, rectCount, r);
            }
        }
    }
    for (int i = 0; i < rectCount; ++i) {
        rects[i] = SDL_Rect{changed[i].x, changed[i].y, changed[i].width, changed[i].height};
    }
    if (SDL_MUSTLOCK(drawing)) {
        SDL_UnlockSurface(drawing);
    }
    if (drawing != window) {
        for (int i = 0; i < rectCount; ++i) {
            SDL_Rect area = rects[i];
            SDL_BlitSurface(drawing, &rects[i], window, &area);
        }
    }
    std::memcpy(screen.shownFrame, videoMemory, VIDEO_MEMORY_BYTES);
    screen.textureCurrent = true;
    if (whole) {
        SDL_UpdateWindowSurface(screen.window);
    } else if (rectCount > 0) {
        SDL_UpdateWindowSurfaceRects(screen.window, rects, rectCount);
    }
    return true;
}

// Replaces the texture's rows from the first changed one to the last (all of them when the
// texture does not hold the shown frame), then composes the whole window.
void presentWithRenderer() {
    int first = 0;
    int end = SCREEN_HEIGHT_PX;
    const auto rowChanged = [](int y) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX;
        return std::memcmp(screen.shownFrame + at, videoMemory + at, SCREEN_WIDTH_PX) != 0;
    };
    if (screen.textureCurrent) {
        while (first < end && !rowChanged(first)) {
            ++first;
        }
        while (end > first && !rowChanged(end - 1)) {
            --end;
        }
    }
    if (first < end) {
        const SDL_Rect rows{0, first, SCREEN_WIDTH_PX, end - first};
        void* pixels = nullptr;
        int pitch_bytes = 0;
        if (SDL_LockTexture(screen.texture, &rows, &pixels, &pitch_bytes) == 0) {
            auto* target = static_cast<uint8_t*>(pixels);
            for (int y = first; y < end; ++y) {
                convertFrame(videoMemory + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX,
                             reinterpret_cast<uint32_t*>(
                                 target + static_cast<ptrdiff_t>(y - first) * pitch_bytes),
                             SCREEN_WIDTH_PX);
            }
            SDL_UnlockTexture(screen.texture);
            std::memcpy(screen.shownFrame, videoMemory, VIDEO_MEMORY_BYTES);
            screen.textureCurrent = true;
            screen.stepCurrent = false;
        }
    }
    int drawableWidth_px = 0;
    int drawableHeight_px = 0;
    SDL_GetRendererOutputSize(screen.renderer, &drawableWidth_px, &drawableHeight_px);
    drawFrame(computeViewport(drawableWidth_px, drawableHeight_px, screen.aspect4to3));
    SDL_RenderPresent(screen.renderer);
}

// Returns false when nothing could be sent.
bool present(int64_t now_us) {
    if (screen.renderer == nullptr) {
        if (!presentToSurface()) {
            return false;
        }
    } else {
        presentWithRenderer();
    }
    screen.redrawWanted = false;
    screen.timing.lastPresent_us = now_us;
    screen.timing.presentedOnce = true;
    return true;
}

} // namespace

// Presents the frame when it changed or the window needs it and it is due (frame_update.h).
// Returns the time a waiting present is due, or NO_DEADLINE when none waits.
int64_t updateScreen(int64_t now_us) {
    const bool changed = std::memcmp(screen.shownFrame, videoMemory, VIDEO_MEMORY_BYTES) != 0;
    const bool wanted = screen.redrawWanted || !screen.textureCurrent || changed;
    const int64_t due_us = presentDue(screen.timing, wanted, changed, now_us);
    // The frame has been looked at since the key was handed over: whatever changes later
    // (stars) waits for its slot.
    screen.timing.keyAnswerPending = false;
    // A minimized window shows nothing; it is drawn again when it is restored.
    if (due_us == NO_DEADLINE || (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_MINIMIZED) != 0) {
        return NO_DEADLINE;
    }
    if (now_us < due_us) {
        return due_us;
    }
    if (!present(now_us)) {
        // No window surface for now (no memory): try again a refresh later.
        return now_us + screen.timing.refreshInterval_us;
    }
    return NO_DEADLINE;
}

} // namespace sdl

using namespace sdl;

uint8_t* platformVideoMemory() {
    return videoMemory;
}

} // namespace rovan
