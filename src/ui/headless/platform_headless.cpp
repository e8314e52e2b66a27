/*
 * Implements the platform calls over one function-local HeadlessState, which the headless controls
 * read and write as well. A test fills a queue of script entries, and platformReadKey takes them
 * from the front: it returns bytes, runs actions, counts down delays, or exits on a close. The
 * simulated clock moves only through polls and headlessAdvanceClock, and both platform clocks read
 * it. The state lasts for the whole process, so headlessReset is what separates one test from the
 * next.
 */
#include "ui/headless/headless.h"
#include "ui/platform.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

namespace rovan {
namespace {

constexpr uint32_t TICK_MS = 10;
constexpr uint32_t DEFAULT_IDLE_LIMIT_MS = 10u * 60u * 1000u;
// A fixed, plausible wall clock, so that tests see the same seconds on every run.
constexpr int64_t WALL_CLOCK_START_S = 1'700'000'000;

enum class EntryKind { Byte, Delay, Action, Close };

// One script step. Only the field that its kind uses matters: byte for Byte, remaining_ms for
// Delay, action for Action.
struct ScriptEntry {
    EntryKind kind = EntryKind::Byte;
    int byte = 0;
    uint32_t remaining_ms = 0;
    std::function<void()> action;
};

struct HeadlessState {
    uint8_t frame[VIDEO_MEMORY_BYTES] = {};
    bool screenOpen = false;
    bool displayAvailable = true;
    uint32_t clock_ms = 0;
    // Simulated time spent polling an empty script since an entry was last found.
    uint32_t idle_ms = 0;
    uint32_t idleLimit_ms = DEFAULT_IDLE_LIMIT_MS;
    uint64_t emptyPolls = 0;
    std::deque<ScriptEntry> script;
    void (*closeHandler)() = nullptr;
};

// A function-local static is built on first use, whatever order the static objects of other files
// are initialised in.
HeadlessState& state() {
    static HeadlessState instance;
    return instance;
}

// The wait of a poll that found no key: up to the next hundredth of a second.
uint32_t waitForNextTick() {
    HeadlessState& s = state();
    // The step is 1 to 10 ms. At clock 37 it is 3, moving the clock to 40; at 40 it is a full 10.
    uint32_t step = TICK_MS - s.clock_ms % TICK_MS;
    s.clock_ms += step;
    return step;
}

void pushEntry(ScriptEntry entry) {
    state().script.push_back(std::move(entry));
}

} // namespace

void headlessReset() {
    HeadlessState& s = state();
    for (uint8_t& b : s.frame) {
        b = 0;
    }
    s.screenOpen = false;
    s.displayAvailable = true;
    s.clock_ms = 0;
    s.idle_ms = 0;
    s.idleLimit_ms = DEFAULT_IDLE_LIMIT_MS;
    s.emptyPolls = 0;
    s.script.clear();
    s.closeHandler = nullptr;
}

void headlessSetDisplayAvailable(bool available) {
    state().displayAvailable = available;
}

void headlessPushKey(int characterCode) {
    // Only the low byte is kept, so 256 becomes 0, the same byte that starts an extended key.
    pushEntry(
        {.kind = EntryKind::Byte, .byte = characterCode & 0xFF, .remaining_ms = 0, .action = {}});
}

void headlessPushText(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        // The cast through unsigned char turns bytes above 127 into codes 128 to 255 rather than
        // negative ones.
        headlessPushKey(static_cast<unsigned char>(*p));
    }
}

void headlessPushExtended(int scanCode) {
    // These are two separate entries, so two reads are needed: the first returns 0 and the second
    // the scan code.
    pushEntry({.kind = EntryKind::Byte, .byte = 0, .remaining_ms = 0, .action = {}});
    pushEntry({.kind = EntryKind::Byte, .byte = scanCode & 0xFF, .remaining_ms = 0, .action = {}});
}

void headlessPushDelay(uint32_t delay_ms) {
    pushEntry({.kind = EntryKind::Delay, .byte = 0, .remaining_ms = delay_ms, .action = {}});
}

void headlessPushAction(std::function<void()> action) {
    pushEntry(
        {.kind = EntryKind::Action, .byte = 0, .remaining_ms = 0, .action = std::move(action)});
}

void headlessPushClose() {
    pushEntry({.kind = EntryKind::Close, .byte = 0, .remaining_ms = 0, .action = {}});
}

void headlessSetIdleLimit(uint32_t limit_ms) {
    state().idleLimit_ms = limit_ms;
}

void headlessAdvanceClock(uint32_t delta_ms) {
    state().clock_ms += delta_ms;
}

const uint8_t* headlessFrame() {
    return state().frame;
}

uint8_t headlessPixel(int x, int y) {
    // No bounds check: x and y must lie inside the frame.
    return state().frame[y * SCREEN_WIDTH_PX + x];
}

bool headlessScreenOpen() {
    return state().screenOpen;
}

uint64_t headlessEmptyPolls() {
    return state().emptyPolls;
}

bool platformEnterGraphics() {
    HeadlessState& s = state();
    if (!s.displayAvailable) {
        return false;
    }
    s.screenOpen = true;
    return true;
}

void platformLeaveGraphics() {
    state().screenOpen = false;
}

uint8_t* platformVideoMemory() {
    return state().frame;
}

int platformReadKey(bool wait) {
    HeadlessState& s = state();
    for (;;) {
        if (s.script.empty()) {
            ++s.emptyPolls;
            s.idle_ms += waitForNextTick();
            // The limit is checked before the wait flag, so a loop of non-waiting polls also
            // aborts once it has run the clock past the limit.
            if (s.idle_ms > s.idleLimit_ms) {
                std::fprintf(stderr,
                             "headless display: the program waited %u ms for a key after the "
                             "script had run out\n",
                             static_cast<unsigned>(s.idle_ms));
                std::abort();
            }
            if (!wait) {
                return -1;
            }
            continue;
        }
        // Taking any entry clears the idle time, so the limit counts only time after the script
        // has run out.
        s.idle_ms = 0;
        ScriptEntry& entry = s.script.front();
        switch (entry.kind) {
        case EntryKind::Byte: {
            int byte = entry.byte;
            s.script.pop_front();
            return byte;
        }
        case EntryKind::Delay: {
            uint32_t step = waitForNextTick();
            // Subtraction stops at 0. A 25 ms delay starting at clock 0 takes polls of 10, 10 and
            // 10 and is popped on the third. A delay of 0 is popped on its first poll, which still
            // moves the clock.
            entry.remaining_ms = entry.remaining_ms > step ? entry.remaining_ms - step : 0;
            if (entry.remaining_ms == 0) {
                s.script.pop_front();
            }
            // A poll during a delay counts as empty, like a poll of an empty script.
            ++s.emptyPolls;
            if (!wait) {
                return -1;
            }
            continue;
        }
        case EntryKind::Action: {
            // The action is moved out and its entry popped before the call, so the action can push
            // or clear entries without touching the reference held here.
            std::function<void()> action = std::move(entry.action);
            s.script.pop_front();
            action();
            continue;
        }
        case EntryKind::Close:
            s.script.pop_front();
            if (s.closeHandler != nullptr) {
                s.closeHandler();
            }
            std::exit(0);
        }
    }
}

uint32_t platformMilliseconds() {
    return state().clock_ms;
}

int64_t platformWallSeconds() {
    // Adds whole seconds of simulated time to the fixed start.
    return WALL_CLOCK_START_S + state().clock_ms / 1000;
}

void platformSetCloseHandler(void (*handler)()) {
    state().closeHandler = handler;
}

} // namespace rovan
