#include "ui/message_box.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"

#include <cstdint>
#include <new>

namespace rovan {
namespace {

constexpr int SAVE_BUFFER_BYTES = MESSAGE_BOX_WIDTH_PX * MESSAGE_BOX_HEIGHT_PX;

constexpr int OUTER_FILL = 7;
constexpr int CONTENT_FILL = 0;
constexpr uint16_t EDGE_LIGHT = 15;
constexpr uint16_t EDGE_DARK = 8;

constexpr int TEXT_OFFSET_X_PX = 11;
constexpr int TEXT_OFFSET_Y_PX = 10;
constexpr int TEXT_WRAP_WIDTH_PX = 180;

// Row after row, as the box's rectangle is read. A pixel off the screen reads as -1 and is kept
// as 255; writing it back is then dropped by the driver, so it never matters.
void savePixels(uint8_t* saved, int x, int y) {
    displayLock();
    int i = 0;
    for (int row = 0; row < MESSAGE_BOX_HEIGHT_PX; ++row) {
        for (int column = 0; column < MESSAGE_BOX_WIDTH_PX; ++column) {
            saved[i++] = static_cast<uint8_t>(displayGetPixel(x + column, y + row));
        }
    }
    displayUnlock();
}

void restorePixels(const uint8_t* saved, int x, int y) {
    displayLock();
    int i = 0;
    for (int row = 0; row < MESSAGE_BOX_HEIGHT_PX; ++row) {
        for (int column = 0; column < MESSAGE_BOX_WIDTH_PX; ++column) {
            displaySetPixel(x + column, y + row, saved[i++]);
        }
    }
    displayUnlock();
}

} // namespace

char messageBuffer[MESSAGE_BUFFER_SIZE] = {};

int messageBox(const char* text, int accentColour, int x, int y) {
    // Without the buffer the box is still shown and still waits; it then stays on the screen
    // until something draws over it.
    uint8_t* saved = new (std::nothrow) uint8_t[SAVE_BUFFER_BYTES];
    if (saved != nullptr) {
        savePixels(saved, x, y);
    }

    const int right = x + MESSAGE_BOX_WIDTH_PX - 1;
    const int bottom = y + MESSAGE_BOX_HEIGHT_PX - 1;
    displayLock();
    drawPanel(x, y, right, bottom, OUTER_FILL, EDGE_LIGHT, EDGE_DARK);
    drawPanel(x + 4, y + 4, right - 3, bottom - 3, accentColour, EDGE_DARK, EDGE_LIGHT);
    drawPanel(x + 8, y + 8, right - 7, bottom - 7, CONTENT_FILL, EDGE_LIGHT, EDGE_DARK);
    // Lines that do not fit the content area run on below it, over the frame and past the box.
    drawText(textFont, text, x + TEXT_OFFSET_X_PX, y + TEXT_OFFSET_Y_PX, TEXT_WRAP_WIDTH_PX);
    displayUnlock();

    // Blocks in the back end: nothing else, the starfield included, runs while the box is open.
    waitKey();

    if (saved == nullptr) {
        return 0;
    }
    restorePixels(saved, x, y);
    delete[] saved;
    return 1;
}

} // namespace rovan
