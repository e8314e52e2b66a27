// The SDL back end's keyboard and clocks (sdl_state.h). SDL's key and text events become the
// bytes the PC keyboard would deliver (keymap.h), held in a queue until the program reads them;
// window events ask for a redraw or a new refresh rate. Reading a key is when the picture is
// brought up to date, and the wait for a key sleeps in SDL's event queue until the next key,
// hundredth, refresh slot or title change.
#include "base/system.h"
#include "sdl_state.h"
#include "ui/keymap.h"
#include "ui/platform.h"
#include "x11_watch.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <thread>

namespace rovan {
namespace sdl {
namespace {

using Clock = std::chrono::steady_clock;

// Taken when the program's static objects are built, before main runs.
const Clock::time_point PROGRAM_START = Clock::now();

constexpr int64_t TICK_US = 10'000; // the program's clock runs in hundredths of a second
constexpr int FIFO_BYTES = 256;
// SDL hands text over in pieces of at most 32 bytes of UTF-8.
constexpr size_t TEXT_BYTES_MAX = 32;

struct KeyFifo {
    uint8_t bytes[FIFO_BYTES] = {};
    int head = 0;
    int count = 0;
};

KeyFifo fifo;

} // namespace

int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - PROGRAM_START)
        .count();
}

namespace {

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
        const long n = sys::readFile(0, &byte, 1); // the standard input
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        endByClose(); // end of input, as if the window had been closed
    }
}

} // namespace
} // namespace sdl

using namespace sdl;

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

} // namespace rovan
