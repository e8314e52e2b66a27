// The machine beneath the display driver, the keyboard and the clocks. The original program
// wrote the VGA's video memory and read the BIOS keyboard; here a display back end plays that
// part. Exactly one back end is linked into a program: the SDL2 window (src/ui/sdl) into the
// editor, the headless one (src/ui/headless) into the tests and tools. Nothing above this
// header knows which one it is talking to.
//
// Every function is called from the program's one thread.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int SCREEN_WIDTH_PX = 320;
inline constexpr int SCREEN_HEIGHT_PX = 200;
inline constexpr int VIDEO_MEMORY_BYTES = SCREEN_WIDTH_PX * SCREEN_HEIGHT_PX;

// Called by the display driver when it enters the 320 x 200, 256-colour mode. Opens the screen
// (the window) and returns true, or returns false when no screen can be had (no display).
// Calling it while the screen is open leaves it open and returns true.
bool platformEnterGraphics();

// Called by the display driver when it leaves graphics: closes the screen and gives the
// terminal back as it was. Does nothing when the screen is not open.
void platformLeaveGraphics();

// The frame of 320 x 200 palette indices, row after row, that the screen shows. It is owned by
// the back end and stays valid (and keeps its content) for the whole run, open screen or not;
// only the driver writes it. The back end shows its changes when the program next reads a key.
uint8_t* platformVideoMemory();

// Reads one key byte as the PC keyboard delivers it: a character code 1 to 255, or 0, which
// announces an extended key whose scan code the next read returns at once. With wait false it
// returns -1 when no key is waiting; it may then block for a short while (until the next
// hundredth of a second at most) so that a polling loop does not spin a core. With wait true it
// returns only when a key has come. Before returning it brings the shown picture up to date.
int platformReadKey(bool wait);

// Milliseconds since the program started.
uint32_t platformMilliseconds();

// The wall clock in whole seconds.
int64_t platformWallSeconds();

// The routine that runs when the user closes the window. It must end the program; it is called
// from inside platformReadKey. Without one, closing the window ends the program with status 0.
// It runs too when the window goes without a close: destroyed by another program, or with the
// connection to the display broken (the X server ended), which the back end may notice in any
// of its functions. The screen is then gone: leaving graphics only forgets it, and nothing
// further can be shown.
void platformSetCloseHandler(void (*handler)());

} // namespace rovan
