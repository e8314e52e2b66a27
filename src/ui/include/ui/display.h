// The display driver: the only code that touches the screen. It switches into the 320 x 200,
// 256-colour mode and back, and draws into the frame of palette indices through six operation
// slots that the installed driver kind fills.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int DISPLAY_MODE_OFF = 0;
inline constexpr int DISPLAY_MODE_320x200_256 = 26;

inline constexpr int DRIVER_NONE = 0;
inline constexpr int DRIVER_LINEAR = 1;

struct DisplayState {
    int currentMode = 0; // hardware mode number of the active graphics mode (0x13), else 0
    int width = 1;
    int height = 1;
    int colours = 1;
    int32_t clipX0 = 0;
    int32_t clipY0 = 0;
    int32_t clipX1 = 0;
    int32_t clipY1 = 0;
    int lockCount = 0;
    uint8_t* videoMemory = nullptr;
};

// The one display state of the run (read-only for everyone but the driver).
const DisplayState& displayState();

// The operation slots, in slot order. Each holds the implementation of the installed driver kind.
using ClearOp = void (*)(int colour);
using GetPixelOp = int (*)(int x, int y);
using LineOp = void (*)(int x0, int y0, int x1, int y1, int colour);
using SetPixelOp = void (*)(int x, int y, int colour);
using HLineOp = void (*)(int x, int y, int count, int colour);
using VLineOp = void (*)(int x, int y, int count, int colour);

// The slots themselves. All drawing goes through them; installDriver fills them, and they hold
// the DRIVER_NONE implementations until the first successful mode switch.
//
// opClear: called by displayClear with the lock held; fills all width x height pixels.
extern ClearOp opClear;
// opGetPixel: any (x, y); returns the colour index there, or -1 outside the clip rectangle or
// without a graphics mode.
extern GetPixelOp opGetPixel;
// opLine: any two end points; clips the line itself and plots both ends when they are visible.
extern LineOp opLine;
// opSetPixel: any (x, y); writes the colour's low byte when (x, y) lies in the clip rectangle.
extern SetPixelOp opSetPixel;
// opHLine: the caller has clipped, so count >= 1 pixels from (x, y) to the right lie in the clip
// rectangle.
extern HLineOp opHLine;
// opVLine: the caller has clipped, so count >= 1 pixels from (x, y) downwards lie in the clip
// rectangle.
extern VLineOp opVLine;

// Names one operation slot in a driver entry.
enum class OpSlot : uint8_t { Clear, GetPixel, Line, SetPixel, HLine, VLine };

// An implementation of one slot; the member named like the entry's slot is the one set.
union OpImplementation {
    ClearOp clear;
    GetPixelOp getPixel;
    LineOp line;
    SetPixelOp setPixel;
    HLineOp hLine;
    VLineOp vLine;
};

// One driver kind's implementation of one operation slot.
struct DriverEntry {
    int kind = DRIVER_NONE;
    OpSlot slot = OpSlot::Clear;
    OpImplementation implementation = {.clear = nullptr};
};

// Every operation's entries in slot order, each with its DRIVER_NONE entry before its
// DRIVER_LINEAR entry. Fixed when the program is built.
inline constexpr int DRIVER_ENTRY_COUNT = 12;
extern const DriverEntry driverEntries[DRIVER_ENTRY_COUNT];

int displaySetMode(int mode);
void displayClear(int colour);
int displayGetPixel(int x, int y);
void displaySetPixel(int x, int y, int colour);
void displayLine(int x0, int y0, int x1, int y1, int colour);
void displayHLine(int y, int x0, int x1, int colour);
void displayVLine(int x, int y0, int y1, int colour);
void displayBox(int x0, int y0, int x1, int y1, int colour, int fill);

// Stars: the starfield draws its stars through these, so that a star only ever erases a pixel
// it drew itself and that nothing has drawn over since. Every other drawing takes a pixel's
// star away.
//
// Whether (x, y) shows a star that nothing has drawn over.
bool displayStarShown(int x, int y);
// Draws a star at (x, y) (clipped as a pixel).
void displayDrawStar(int x, int y, int colour);
// Turns (x, y) black when it still shows a star; leaves it alone otherwise.
void displayEraseStar(int x, int y);
// Puts back a pixel saved with its star (a message box that goes puts back what was under it).
void displayRestorePixel(int x, int y, int colour, bool star);

void displayLock();
void displayUnlock();
void displayUnlockAll();
void installDriver(int kind);

} // namespace rovan
