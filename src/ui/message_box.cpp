#include "ui/message_box.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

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

// What lay under the box, row after row: the colour and whether it showed a star. A pixel off
// the screen reads as -1 and is kept as 255; writing it back is then dropped by the driver, so
// it never matters.
struct SavedPixels {
    uint8_t colours[SAVE_BUFFER_BYTES];
    bool stars[SAVE_BUFFER_BYTES];
};

void savePixels(SavedPixels& saved, int x, int y) {
    displayLock();
    int i = 0;
    for (int row = 0; row < MESSAGE_BOX_HEIGHT_PX; ++row) {
        for (int column = 0; column < MESSAGE_BOX_WIDTH_PX; ++column) {
            saved.colours[i] = static_cast<uint8_t>(displayGetPixel(x + column, y + row));
            saved.stars[i] = displayStarShown(x + column, y + row);
            ++i;
        }
    }
    displayUnlock();
}

// The stars stood still while the box was open, so the ones it covered are where they were and
// get their pixels back as stars.
void restorePixels(const SavedPixels& saved, int x, int y) {
    displayLock();
    int i = 0;
    for (int row = 0; row < MESSAGE_BOX_HEIGHT_PX; ++row) {
        for (int column = 0; column < MESSAGE_BOX_WIDTH_PX; ++column) {
            displayRestorePixel(x + column, y + row, saved.colours[i], saved.stars[i]);
            ++i;
        }
    }
    displayUnlock();
}

// The lines that fit inside the content well: the text starts TEXT_OFFSET_Y_PX below the box's
// top and the well's inside ends at its bottom frame, 8 pixels above the box's bottom.
int lineCapacity(const BitmapFont& font) {
    return textLinesFitting(font, TEXT_OFFSET_Y_PX, MESSAGE_BOX_HEIGHT_PX - 1 - 8);
}

// Characters a line of the box holds.
int lineChars(const BitmapFont& font) {
    return (TEXT_WRAP_WIDTH_PX - font.width + 1) / (font.width + 1) + 1;
}

std::string formatted(const char* format, const std::string& path) {
    char text[MESSAGE_BUFFER_SIZE] = {};
    formatMessage(text, sizeof text, format, path.c_str());
    return text;
}

bool fitsTheBox(const BitmapFont& font, const char* format, const std::string& path) {
    const std::string text = formatted(format, path);
    // A text cut at the buffer's end lost its tail.
    return text.size() + 1 < MESSAGE_BUFFER_SIZE &&
           measureText(&font, text.c_str(), TEXT_WRAP_WIDTH_PX).lines <= lineCapacity(font);
}

// The path with a line end before each part (up to and with its "/") that would not fit on the
// line any more, starting at column `column`; a part longer than a line wraps as drawText wraps.
std::string brokenAtSlashes(const std::string& path, int column, int perLine) {
    std::string out;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start + 1);
        end = end == std::string::npos ? path.size() : end;
        const int length = static_cast<int>(end - start);
        if (column > 0 && column + length > perLine) {
            out += '\n';
            column = 0;
        }
        out.append(path, start, end - start);
        column = (column + length) % perLine;
        start = end;
    }
    return out;
}

// The last `parts` parts of the path, each with the "/" before it; the whole path when it has
// no more.
std::string lastParts(const std::string& path, int parts) {
    size_t at = path.size();
    for (int i = 0; i < parts; ++i) {
        const size_t slash = at == 0 ? std::string::npos : path.rfind('/', at - 1);
        if (slash == std::string::npos || slash == 0) {
            return path;
        }
        at = slash;
    }
    return path.substr(at);
}

} // namespace

char messageBuffer[MESSAGE_BUFFER_SIZE] = {};

void formatBoxMessage(const char* format, const char* path) {
    const std::string whole = path == nullptr ? "" : path;
    const BitmapFont* font = textFont;
    if (font == nullptr || format == nullptr) {
        formatMessage(messageBuffer, sizeof messageBuffer, format, whole.c_str());
        return;
    }
    // Where the path starts: the column after the text before "%s".
    const std::string before = formatted(format, "\x01");
    const std::string lead = before.substr(0, before.find('\x01'));
    const int column = measureText(font, lead.c_str(), TEXT_WRAP_WIDTH_PX).endColumn;
    const int perLine = lineChars(*font);

    // A path that fits on the rest of its line comes back as it is.
    std::string chosen = brokenAtSlashes(whole, column, perLine);
    if (!fitsTheBox(*font, format, chosen) && fitsTheBox(*font, format, whole)) {
        chosen = whole;
    }
    for (const int parts : {2, 1}) {
        if (fitsTheBox(*font, format, chosen)) {
            break;
        }
        const std::string tail = lastParts(whole, parts);
        for (size_t head = whole.size() - tail.size(); head-- > 0;) {
            chosen = brokenAtSlashes(whole.substr(0, head) + "..." + tail, column, perLine);
            if (fitsTheBox(*font, format, chosen)) {
                break;
            }
        }
    }
    // A file name too long for the box by itself loses its start too.
    while (!fitsTheBox(*font, format, chosen) && !chosen.empty()) {
        const std::string tail = lastParts(whole, 1);
        const size_t keep = chosen.size() > 4 ? chosen.size() - 4 : 0;
        chosen = "..." + tail.substr(tail.size() - std::min(keep, tail.size()));
        if (keep == 0) {
            chosen.clear();
        }
    }
    formatMessage(messageBuffer, sizeof messageBuffer, format, chosen.c_str());
}

namespace {

// Shows the box, waits for a key that `accepts` and puts back what was under the box. Sets
// `restored` to whether the screen could be put back.
template <typename Accepts>
int16_t showBox(const char* text, int accentColour, int x, int y, Accepts accepts, bool& restored) {
    // Without the buffer the box is still shown and still waits; it then stays on the screen
    // until something draws over it.
    auto* saved = new (std::nothrow) SavedPixels;
    if (saved != nullptr) {
        savePixels(*saved, x, y);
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
    int16_t key = waitKey();
    while (!accepts(key)) {
        key = waitKey();
    }

    restored = saved != nullptr;
    if (saved != nullptr) {
        restorePixels(*saved, x, y);
        delete saved;
    }
    return key;
}

} // namespace

int messageBox(const char* text, int accentColour, int x, int y) {
    bool restored = false;
    showBox(
        text, accentColour, x, y, [](int16_t) { return true; }, restored);
    return restored ? 1 : 0;
}

int16_t keyBox(const char* text, int accentColour, int x, int y) {
    bool restored = false;
    return showBox(
        text, accentColour, x, y, [](int16_t) { return true; }, restored);
}

int16_t questionBox(const char* text, int accentColour, int x, int y, const int16_t* answers,
                    int count) {
    bool restored = false;
    return showBox(
        text, accentColour, x, y,
        [answers, count](int16_t key) {
            return std::find(answers, answers + count, key) != answers + count;
        },
        restored);
}

} // namespace rovan
