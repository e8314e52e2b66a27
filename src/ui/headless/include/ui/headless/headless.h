// Controls of the headless display back end, for tests and tools. The frame lives in memory,
// keys come from a script that the caller fills, and the clock moves only when the program
// waits: each poll that finds no key advances it to the next hundredth of a second, as the
// window back end would block until then.
#pragma once

#include <cstdint>
#include <functional>

namespace rovan {

// Black frame, screen closed, empty script, clock at 0, display available, idle limit back to
// its default, no close handler.
void headlessReset();

// Whether platformEnterGraphics succeeds (false plays a machine without a display).
void headlessSetDisplayAvailable(bool available);

// Script entries, taken in the order they were pushed.
void headlessPushKey(int characterCode);               // one character code, 1 to 255
void headlessPushText(const char* text);               // one character code per byte
void headlessPushExtended(int scanCode);               // an extended key: 0, then its scan code
void headlessPushDelay(uint32_t delay_ms);             // no key for this long (polls return -1)
void headlessPushAction(std::function<void()> action); // runs when the program reaches it
void headlessPushClose();                              // the user closes the window

// Simulated time a waiting program may spend after the script has run out before the back end
// gives up: it prints what happened and aborts, so that a test that forgot a key fails instead
// of hanging.
void headlessSetIdleLimit(uint32_t limit_ms);

// Moves the clock without a poll.
void headlessAdvanceClock(uint32_t delta_ms);

// The frame (320 x 200 palette indices) and whether the screen is open.
const uint8_t* headlessFrame();
uint8_t headlessPixel(int x, int y);
bool headlessScreenOpen();

// How many key reads found nothing waiting, since the last reset.
uint64_t headlessEmptyPolls();

} // namespace rovan
