#include "ui/display.h"

#include "ui/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rovan {
namespace {

DisplayState display;

// Which pixels show a star the starfield drew and nothing has drawn over since: every primitive
// clears the marks of the pixels it writes, so a star that moves on erases only its own pixel.
// A pixel's colour cannot tell this: the window fill, 7, is also a star colour.
uint8_t starMarks[VIDEO_MEMORY_BYTES] = {};

// The VGA's hardware mode 13h: 320 x 200 pixels, one byte per pixel in a linear frame.
constexpr int HARDWARE_MODE_13H = 0x13;

// Every linear run steps from row to row by the row length of mode 13h, the only linear mode.
constexpr ptrdiff_t ROW_BYTES = SCREEN_WIDTH_PX;

struct DisplayMode {
    int code = 0;
    int width_px = 0;
    int height_px = 0;
    int colours = 0;
    int hardwareMode = 0;
    int driverKind = DRIVER_NONE;
};

// The modes a switch can enter. DISPLAY_MODE_OFF is not among them: it leaves graphics.
constexpr DisplayMode DISPLAY_MODES[] = {
    {.code = DISPLAY_MODE_320x200_256,
     .width_px = 320,
     .height_px = 200,
     .colours = 256,
     .hardwareMode = HARDWARE_MODE_13H,
     .driverKind = DRIVER_LINEAR},
};

const DisplayMode* findDisplayMode(int code) {
    for (const DisplayMode& mode : DISPLAY_MODES) {
        if (mode.code == code) {
            return &mode;
        }
    }
    return nullptr;
}

// The platform's screen lock. OS/2 had to be kept from switching the screen away while video
// memory was written; the back ends here own their frame and the program has one thread, so
// there is nothing to take. A holder may ask again without blocking.
void takeScreenLock() {}
void releaseScreenLock() {}

// A primitive takes the lock for itself only when no caller holds it through displayLock.
// Returns whether it took it.
bool lockForPrimitive() {
    if (display.lockCount != 0) {
        return false;
    }
    takeScreenLock();
    return true;
}

void unlockAfterPrimitive(bool taken) {
    if (taken) {
        releaseScreenLock();
    }
}

bool insideClip(int x, int y) {
    return x >= display.clipX0 && x <= display.clipX1 && y >= display.clipY0 && y <= display.clipY1;
}

// Only the low 8 bits of a colour select a palette entry.
uint8_t colourByte(int colour) {
    return static_cast<uint8_t>(colour);
}

ptrdiff_t pixelOffset(int x, int y) {
    return static_cast<ptrdiff_t>(y) * ROW_BYTES + x;
}

// Half of v rounded toward positive infinity, for negative v as for positive.
int64_t halfRoundedUp(int64_t v) {
    return v % 2 == 0 ? v / 2 : (v + 1) / 2;
}

// The coordinate of the moved end along the other axis when the line from a to b is cut at
// `edge`: a + H(2 (b - a)(edge - aCut) / (bCut - aCut)). The ends may lie far off the screen,
// where the product overflows 32 bits; in 64 bits it is exact for coordinates within +-2^30.
// The result lies between a and b.
int cutCoordinate(int a, int b, int aCut, int bCut, int edge) {
    const int64_t doubled = 2 * (int64_t{b} - a) * (int64_t{edge} - aCut) / (int64_t{bCut} - aCut);
    return static_cast<int>(a + halfRoundedUp(doubled));
}

// Moves (xb, yb) along the line toward (xa, ya) onto the edges of the clip rectangle that it
// lies beyond. Returns whether (xb, yb) then lies inside the clip rectangle. A divisor is never
// 0: the moved end lies strictly beyond the edge and the other end does not.
bool clipLineEnd(int xa, int ya, int& xb, int& yb) {
    if (yb < display.clipY0 && ya >= display.clipY0) {
        xb = cutCoordinate(xa, xb, ya, yb, display.clipY0);
        yb = display.clipY0;
    } else if (yb > display.clipY1 && ya <= display.clipY1) {
        xb = cutCoordinate(xa, xb, ya, yb, display.clipY1);
        yb = display.clipY1;
    }
    if (xb < display.clipX0 && xa >= display.clipX0) {
        yb = cutCoordinate(ya, yb, xa, xb, display.clipX0);
        xb = display.clipX0;
    } else if (xb > display.clipX1 && xa <= display.clipX1) {
        yb = cutCoordinate(ya, yb, xa, xb, display.clipX1);
        xb = display.clipX1;
    }
    return insideClip(xb, yb);
}

// --- opClear

void noneClear(int) {}

void linearClear(int colour) {
    const size_t pixels = static_cast<size_t>(display.width) * static_cast<size_t>(display.height);
    std::memset(display.videoMemory, colourByte(colour), pixels);
    std::memset(starMarks, 0, pixels);
}

// --- opGetPixel

int noneGetPixel(int, int) {
    return -1;
}

int linearGetPixel(int x, int y) {
    if (!insideClip(x, y)) {
        return -1;
    }
    const bool taken = lockForPrimitive();
    const int colour = display.videoMemory[pixelOffset(x, y)];
    unlockAfterPrimitive(taken);
    return colour;
}

// --- opLine

void noneLine(int, int, int, int, int) {}

void linearLine(int x0, int y0, int x1, int y1, int colour) {
    if (!clipLineEnd(x0, y0, x1, y1) || !clipLineEnd(x1, y1, x0, y0)) {
        return;
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Both ends now lie in the clip rectangle, and the stepping below ends exactly on (x1, y1),
    // so every plotted offset lies inside the frame.
    const int n = x1 - x0 + 1;
    const int m = std::abs(y1 - y0) + 1;
    const ptrdiff_t rowStep = y1 >= y0 ? ROW_BYTES : -ROW_BYTES;
    const uint8_t value = colourByte(colour);
    uint8_t* const frame = display.videoMemory;
    ptrdiff_t offset = pixelOffset(x0, y0);
    const bool taken = lockForPrimitive();
    if (n >= m) {
        int e = m / 2;
        for (int i = 0; i < n; ++i) {
            frame[offset] = value;
            starMarks[offset] = 0;
            offset += 1;
            e += m;
            if (e >= n) {
                e -= n;
                offset += rowStep;
            }
        }
    } else {
        int e = n / 2;
        for (int i = 0; i < m; ++i) {
            frame[offset] = value;
            starMarks[offset] = 0;
            offset += rowStep;
            e += n;
            if (e >= m) {
                e -= m;
                offset += 1;
            }
        }
    }
    unlockAfterPrimitive(taken);
}

// --- opSetPixel

void noneSetPixel(int, int, int) {}

void linearSetPixel(int x, int y, int colour) {
    if (!insideClip(x, y)) {
        return;
    }
    const bool taken = lockForPrimitive();
    display.videoMemory[pixelOffset(x, y)] = colourByte(colour);
    starMarks[pixelOffset(x, y)] = 0;
    unlockAfterPrimitive(taken);
}

// --- opHLine

void noneHLine(int, int, int, int) {}

void linearHLine(int x, int y, int count, int colour) {
    const bool taken = lockForPrimitive();
    std::memset(display.videoMemory + pixelOffset(x, y), colourByte(colour),
                static_cast<size_t>(count));
    std::memset(starMarks + pixelOffset(x, y), 0, static_cast<size_t>(count));
    unlockAfterPrimitive(taken);
}

// --- opVLine

void noneVLine(int, int, int, int) {}

void linearVLine(int x, int y, int count, int colour) {
    const uint8_t value = colourByte(colour);
    uint8_t* const frame = display.videoMemory;
    const ptrdiff_t first = pixelOffset(x, y);
    const bool taken = lockForPrimitive();
    for (int i = 0; i < count; ++i) {
        frame[first + i * ROW_BYTES] = value;
        starMarks[first + i * ROW_BYTES] = 0;
    }
    unlockAfterPrimitive(taken);
}

} // namespace

ClearOp opClear = &noneClear;
GetPixelOp opGetPixel = &noneGetPixel;
LineOp opLine = &noneLine;
SetPixelOp opSetPixel = &noneSetPixel;
HLineOp opHLine = &noneHLine;
VLineOp opVLine = &noneVLine;

constexpr DriverEntry driverEntries[DRIVER_ENTRY_COUNT] = {
    {.kind = DRIVER_NONE, .slot = OpSlot::Clear, .implementation = {.clear = &noneClear}},
    {.kind = DRIVER_LINEAR, .slot = OpSlot::Clear, .implementation = {.clear = &linearClear}},
    {.kind = DRIVER_NONE, .slot = OpSlot::GetPixel, .implementation = {.getPixel = &noneGetPixel}},
    {.kind = DRIVER_LINEAR,
     .slot = OpSlot::GetPixel,
     .implementation = {.getPixel = &linearGetPixel}},
    {.kind = DRIVER_NONE, .slot = OpSlot::Line, .implementation = {.line = &noneLine}},
    {.kind = DRIVER_LINEAR, .slot = OpSlot::Line, .implementation = {.line = &linearLine}},
    {.kind = DRIVER_NONE, .slot = OpSlot::SetPixel, .implementation = {.setPixel = &noneSetPixel}},
    {.kind = DRIVER_LINEAR,
     .slot = OpSlot::SetPixel,
     .implementation = {.setPixel = &linearSetPixel}},
    {.kind = DRIVER_NONE, .slot = OpSlot::HLine, .implementation = {.hLine = &noneHLine}},
    {.kind = DRIVER_LINEAR, .slot = OpSlot::HLine, .implementation = {.hLine = &linearHLine}},
    {.kind = DRIVER_NONE, .slot = OpSlot::VLine, .implementation = {.vLine = &noneVLine}},
    {.kind = DRIVER_LINEAR, .slot = OpSlot::VLine, .implementation = {.vLine = &linearVLine}},
};

namespace {

// Entry i fills slot i / 2 for kind i % 2, and its implementation is set. A missing or
// misplaced entry would leave a slot null after installDriver.
constexpr bool driverEntriesComplete() {
    for (int i = 0; i < DRIVER_ENTRY_COUNT; ++i) {
        const DriverEntry& entry = driverEntries[i];
        if (entry.kind != i % 2 || static_cast<int>(entry.slot) != i / 2) {
            return false;
        }
        // Reading a member other than the one the entry set does not compile here.
        bool set = false;
        switch (entry.slot) {
        case OpSlot::Clear:
            set = entry.implementation.clear != nullptr;
            break;
        case OpSlot::GetPixel:
            set = entry.implementation.getPixel != nullptr;
            break;
        case OpSlot::Line:
            set = entry.implementation.line != nullptr;
            break;
        case OpSlot::SetPixel:
            set = entry.implementation.setPixel != nullptr;
            break;
        case OpSlot::HLine:
            set = entry.implementation.hLine != nullptr;
            break;
        case OpSlot::VLine:
            set = entry.implementation.vLine != nullptr;
            break;
        }
        if (!set) {
            return false;
        }
    }
    return true;
}
static_assert(driverEntriesComplete(),
              "each operation needs its DRIVER_NONE and DRIVER_LINEAR entries, in slot order");

} // namespace

const DisplayState& displayState() {
    return display;
}

void installDriver(int kind) {
    for (const DriverEntry& entry : driverEntries) {
        if (entry.kind != kind) {
            continue;
        }
        switch (entry.slot) {
        case OpSlot::Clear:
            opClear = entry.implementation.clear;
            break;
        case OpSlot::GetPixel:
            opGetPixel = entry.implementation.getPixel;
            break;
        case OpSlot::Line:
            opLine = entry.implementation.line;
            break;
        case OpSlot::SetPixel:
            opSetPixel = entry.implementation.setPixel;
            break;
        case OpSlot::HLine:
            opHLine = entry.implementation.hLine;
            break;
        case OpSlot::VLine:
            opVLine = entry.implementation.vLine;
            break;
        }
    }
}

int displaySetMode(int mode) {
    if (mode == DISPLAY_MODE_OFF) {
        displayUnlockAll();
        if (display.currentMode != 0) {
            platformLeaveGraphics();
            installDriver(DRIVER_NONE);
            display.currentMode = 0;
        }
        return 0;
    }

    displayUnlockAll();
    displaySetMode(DISPLAY_MODE_OFF);
    displayLock();
    const DisplayMode* entry = findDisplayMode(mode);
    if (entry == nullptr) {
        displayUnlock();
        return 0;
    }
    display.width = entry->width_px;
    display.height = entry->height_px;
    display.colours = entry->colours;
    display.clipX0 = 0;
    display.clipY0 = 0;
    display.clipX1 = entry->width_px - 1;
    display.clipY1 = entry->height_px - 1;
    if (!platformEnterGraphics()) {
        displayUnlock();
        return 0;
    }
    display.videoMemory = platformVideoMemory();
    installDriver(entry->driverKind);
    display.currentMode = entry->hardwareMode;
    displayClear(0);
    displayUnlock();
    return 1;
}

void displayClear(int colour) {
    const bool taken = lockForPrimitive();
    opClear(colour);
    unlockAfterPrimitive(taken);
}

int displayGetPixel(int x, int y) {
    return opGetPixel(x, y);
}

void displaySetPixel(int x, int y, int colour) {
    opSetPixel(x, y, colour);
}

void displayLine(int x0, int y0, int x1, int y1, int colour) {
    opLine(x0, y0, x1, y1, colour);
}

void displayHLine(int y, int x0, int x1, int colour) {
    if (y < display.clipY0 || y > display.clipY1) {
        return;
    }
    if ((x0 < display.clipX0 && x1 < display.clipX0) ||
        (x0 > display.clipX1 && x1 > display.clipX1)) {
        return;
    }
    x0 = std::clamp(x0, display.clipX0, display.clipX1);
    x1 = std::clamp(x1, display.clipX0, display.clipX1);
    opHLine(std::min(x0, x1), y, std::abs(x1 - x0) + 1, colour);
}

void displayVLine(int x, int y0, int y1, int colour) {
    if (x < display.clipX0 || x > display.clipX1) {
        return;
    }
    if ((y0 < display.clipY0 && y1 < display.clipY0) ||
        (y0 > display.clipY1 && y1 > display.clipY1)) {
        return;
    }
    y0 = std::clamp(y0, display.clipY0, display.clipY1);
    y1 = std::clamp(y1, display.clipY0, display.clipY1);
    opVLine(x, std::min(y0, y1), std::abs(y1 - y0) + 1, colour);
}

void displayBox(int x0, int y0, int x1, int y1, int colour, int fill) {
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    if (x0 > display.clipX1 || x1 < display.clipX0 || y0 > display.clipY1 || y1 < display.clipY0) {
        return;
    }

    if (fill != 0) {
        x0 = std::max(x0, display.clipX0);
        y0 = std::max(y0, display.clipY0);
        x1 = std::min(x1, display.clipX1);
        y1 = std::min(y1, display.clipY1);
        // One lock for the whole fill; each run then finds it held.
        const bool taken = lockForPrimitive();
        if (x1 - x0 > 2 || y1 - y0 <= 4) {
            for (int y = y0; y <= y1; ++y) {
                displayHLine(y, x0, x1, colour);
            }
        } else {
            // At most 3 pixels wide and at least 6 high: at most three columns.
            for (int x = x0; x <= x1; ++x) {
                displayVLine(x, y0, y1, colour);
            }
        }
        unlockAfterPrimitive(taken);
        return;
    }

    // The outline draws each of its pixels once. x0 and y0 lie at most at the clip rectangle's
    // far edge here, so x0 + 1 and y0 + 1 cannot overflow.
    if (x1 == x0) {
        displayVLine(x0, y0, y1, colour);
        return;
    }
    if (y1 == y0) {
        displayHLine(y0, x0, x1, colour);
        return;
    }
    if (x1 == x0 + 1 && y1 != y0 + 1) {
        displayVLine(x0, y0, y1, colour);
        displayVLine(x1, y0, y1, colour);
        return;
    }
    displayHLine(y0, x0, x1, colour);
    displayHLine(y1, x0, x1, colour);
    if (y1 == y0 + 1) {
        return;
    }
    displayVLine(x0, y0 + 1, y1 - 1, colour);
    displayVLine(x1, y0 + 1, y1 - 1, colour);
}

bool displayStarShown(int x, int y) {
    return display.currentMode != 0 && insideClip(x, y) && starMarks[pixelOffset(x, y)] != 0;
}

void displayRestorePixel(int x, int y, int colour, bool star) {
    if (display.currentMode == 0 || !insideClip(x, y)) {
        return;
    }
    const bool taken = lockForPrimitive();
    display.videoMemory[pixelOffset(x, y)] = colourByte(colour);
    starMarks[pixelOffset(x, y)] = star ? 1 : 0;
    unlockAfterPrimitive(taken);
}

void displayDrawStar(int x, int y, int colour) {
    displayRestorePixel(x, y, colour, true);
}

void displayEraseStar(int x, int y) {
    if (displayStarShown(x, y)) {
        displayRestorePixel(x, y, 0, false);
    }
}

void displayLock() {
    if (display.lockCount == 0) {
        display.lockCount = 1;
        takeScreenLock();
    }
}

void displayUnlock() {
    if (display.lockCount > 0) {
        --display.lockCount;
        if (display.lockCount == 0) {
            releaseScreenLock();
        }
    }
}

void displayUnlockAll() {
    if (display.lockCount != 0) {
        display.lockCount = 1;
        displayUnlock();
    }
}

} // namespace rovan
