// The display back end of the editor: the frame of palette indices shown in an SDL2 window,
// keys from SDL's keyboard and text events, clocks from the C++ library.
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
#include "app_icon.h"
#include "base/vga_palette.h"
#include "formats/png.h"
#include "ui/frame_update.h"
#include "ui/keymap.h"
#include "ui/platform.h"
#include "ui/viewport.h"
#include "x11_watch.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rovan {
namespace {

using Clock = std::chrono::steady_clock;

// Taken when the program's static objects are built, before main runs.
const Clock::time_point PROGRAM_START = Clock::now();

constexpr int64_t TICK_US = 10'000; // the program's clock runs in hundredths of a second
constexpr int DEFAULT_REFRESH_HZ = 60;
constexpr int64_t NO_DEADLINE = NOT_DUE;
constexpr int FIFO_BYTES = 256;
// SDL hands text over in pieces of at most 32 bytes of UTF-8.
constexpr size_t TEXT_BYTES_MAX = 32;
constexpr const char* WINDOW_TITLE = "ROVAN";
// How long the title names a screenshot just taken.
constexpr int64_t SAVED_TITLE_US = 2'000'000;

// The frame the program draws into. Static, so it outlives every window.
uint8_t videoMemory[VIDEO_MEMORY_BYTES] = {};

struct KeyFifo {
    uint8_t bytes[FIFO_BYTES] = {};
    int head = 0;
    int count = 0;
};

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

Window screen;
KeyFifo fifo;
void (*closeHandler)() = nullptr;

int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - PROGRAM_START)
        .count();
}

// The start of the next hundredth of a second after now.
int64_t nextTick_us(int64_t now_us) {
    return (now_us / TICK_US + 1) * TICK_US;
}

// Whole milliseconds from now to then, rounded up and at least 1, so that a wait never ends
// before then and never turns into a busy poll.
int waitMilliseconds(int64_t now_us, int64_t then_us) {
    int64_t wait_ms = (then_us - now_us + 999) / 1000;
    return static_cast<int>(std::clamp<int64_t>(wait_ms, 1, INT32_MAX));
}

bool fifoHasRoom(int n) {
    return FIFO_BYTES - fifo.count >= n;
}

void fifoPush(uint8_t byte) {
    fifo.bytes[(fifo.head + fifo.count) % FIFO_BYTES] = byte;
    ++fifo.count;
}

int fifoPop() {
    int byte = fifo.bytes[fifo.head];
    fifo.head = (fifo.head + 1) % FIFO_BYTES;
    --fifo.count;
    return byte;
}

// The user closed the window: the close handler ends the program, or we do.
[[noreturn]] void endByClose() {
    if (closeHandler != nullptr) {
        closeHandler();
    }
    platformLeaveGraphics();
    std::exit(0);
}

void updateRefreshInterval() {
    int hz = DEFAULT_REFRESH_HZ;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(screen.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    screen.timing.refreshInterval_us = 1'000'000 / hz;
}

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

void destroyStepTexture() {
    if (screen.stepTexture != nullptr) {
        SDL_DestroyTexture(screen.stepTexture);
    }
    screen.stepTexture = nullptr;
    screen.stepWidth = 0;
    screen.stepHeight = 0;
    screen.stepCurrent = false;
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

// The title names the screenshot just taken for a while; readKeyFromWindow puts it back.
void showSavedTitle(const std::string& name, int64_t now_us) {
    const std::string title = std::string(WINDOW_TITLE) + " - saved " + name;
    SDL_SetWindowTitle(screen.window, title.c_str());
    screen.titleRestore_us = now_us + SAVED_TITLE_US;
}

void restoreTitleWhenDue(int64_t now_us) {
    if (now_us >= screen.titleRestore_us) {
        SDL_SetWindowTitle(screen.window, WINDOW_TITLE);
        screen.titleRestore_us = NO_DEADLINE;
    }
}

void takeScreenshot() {
    const FileResult shot = writeScreenshot(videoMemory, SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    if (shot.ok()) {
        showSavedTitle(shot.path, nowMicroseconds());
    } else {
        std::fprintf(stderr, "rovan: the screenshot could not be written\n");
    }
}

void toggleFullscreen() {
    bool fullscreen = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(screen.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    screen.redrawWanted = true;
}

uint16_t ourModifiers(uint16_t sdlModifiers) {
    uint16_t modifiers = 0;
    if ((sdlModifiers & KMOD_SHIFT) != 0) {
        modifiers |= KEYMOD_SHIFT;
    }
    if ((sdlModifiers & KMOD_CTRL) != 0) {
        modifiers |= KEYMOD_CTRL;
    }
    if ((sdlModifiers & KMOD_ALT) != 0) {
        modifiers |= KEYMOD_ALT;
    }
    if ((sdlModifiers & KMOD_NUM) != 0) {
        modifiers |= KEYMOD_NUMLOCK;
    }
    return modifiers;
}

void handleKeyDown(const SDL_KeyboardEvent& key) {
    KeyEvent event;
    // SDL's scancodes are the USB HID usage IDs.
    event.usage = static_cast<uint16_t>(key.keysym.scancode);
    // Keycodes of keys without a character carry the scancode mask bit.
    event.symbol =
        (key.keysym.sym & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<char32_t>(key.keysym.sym);
    event.modifiers = ourModifiers(key.keysym.mod);
    KeyTranslation translation = translateKeyDown(event);
    switch (translation.action) {
    case KeyAction::Keys:
        // A held key repeats; the pair of an extended key goes in whole or not at all.
        if (fifoHasRoom(translation.count)) {
            for (int i = 0; i < translation.count; ++i) {
                fifoPush(translation.bytes[i]);
            }
        }
        break;
    case KeyAction::ToggleFullscreen:
        if (key.repeat == 0) {
            toggleFullscreen();
        }
        break;
    case KeyAction::Screenshot:
        if (key.repeat == 0) {
            takeScreenshot();
        }
        break;
    case KeyAction::None:
        break;
    }
}

void handleText(const char* text) {
    uint8_t bytes[TEXT_BYTES_MAX] = {};
    size_t count = translateText(text, bytes, sizeof bytes);
    for (size_t i = 0; i < count && fifoHasRoom(1); ++i) {
        fifoPush(bytes[i]);
    }
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        endByClose();
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        break;
    case SDL_TEXTINPUT:
        handleText(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            keepMinimumSize(event.window.data1, event.window.data2);
            screen.redrawWanted = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            screen.redrawWanted = true;
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            updateRefreshInterval();
            break;
        default:
            break;
        }
        break;
    case SDL_SYSWMEVENT:
        x11NoteSystemEvent(event.syswm.msg);
        break;
    case SDL_RENDER_TARGETS_RESET:
        // Target textures lost their content; the step texture is drawn again.
        screen.stepCurrent = false;
        screen.redrawWanted = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The renderer lost its textures with the device. Should a new one fail, SDL refuses
        // the calls on it and the window stays black.
        destroyStepTexture();
        SDL_DestroyTexture(screen.texture);
        screen.texture = createFrameTexture(screen.renderer);
        screen.textureCurrent = false;
        screen.redrawWanted = true;
        break;
    default:
        break;
    }
}

// Another client destroyed the window: the run ends as when the user closes it.
void endIfWindowLost() {
    if (x11WindowLost()) {
        endByClose();
    }
}

void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
    endIfWindowLost();
}

int readKeyFromWindow(bool wait) {
    drainEvents();
    const int64_t deadline_us = wait ? NO_DEADLINE : nextTick_us(nowMicroseconds());
    for (;;) {
        int64_t now_us = nowMicroseconds();
        restoreTitleWhenDue(now_us);
        int64_t slot_us = updateScreen(now_us);
        endIfWindowLost();
        if (fifo.count > 0) {
            screen.timing.keyAnswerPending = true;
            return fifoPop();
        }
        if (now_us >= deadline_us) {
            return -1;
        }
        int64_t wake_us = std::min({deadline_us, slot_us, screen.titleRestore_us});
        SDL_Event event;
        int got = wake_us == NO_DEADLINE
                      ? SDL_WaitEvent(&event)
                      : SDL_WaitEventTimeout(&event, waitMilliseconds(now_us, wake_us));
        if (got != 0) {
            handleEvent(event);
            drainEvents();
        } else if (wake_us == NO_DEADLINE) {
            SDL_Delay(10); // the event queue failed; do not spin on it
        }
    }
}

// Without a window keys come from the standard input, and a poll waits out the hundredth.
int readKeyWithoutWindow(bool wait) {
    if (!wait) {
        std::this_thread::sleep_until(PROGRAM_START +
                                      std::chrono::microseconds(nextTick_us(nowMicroseconds())));
        return -1;
    }
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        endByClose(); // end of input, as if the window had been closed
    }
}

// SDL turns SIGINT and SIGTERM into a close of the window, which ends the run as the quit line
// does (rovan.cfg is written). A hangup, when the terminal the editor was started from goes
// away, ends the run the same way. A hangup that was ignored when the program started (nohup)
// stays ignored.
void forwardHangup(int) {
    std::raise(SIGTERM);
}

void forwardHangups() {
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGHUP, forwardHangup);
    }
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

// The connection to the display broke (x11_watch.h): the run ends as when the user closes the
// window, without a further word to the display.
void endByDisplayLoss() {
    screen.displayLost = true;
    endByClose();
}

} // namespace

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

uint8_t* platformVideoMemory() {
    return videoMemory;
}

int platformReadKey(bool wait) {
    // Bytes already taken from the keyboard come first, even after the window is gone, so the
    // scan code of an extended key always follows its 0.
    if (fifo.count > 0 && screen.window == nullptr) {
        return fifoPop();
    }
    return screen.window != nullptr ? readKeyFromWindow(wait) : readKeyWithoutWindow(wait);
}

uint32_t platformMilliseconds() {
    return static_cast<uint32_t>(nowMicroseconds() / 1000);
}

int64_t platformWallSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

void platformSetCloseHandler(void (*handler)()) {
    closeHandler = handler;
}

} // namespace rovan
