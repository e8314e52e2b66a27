/*
 * Draws images from image sets, and text made of font glyphs, through the display driver's pixel
 * calls. drawText walks a string, maps each byte to a glyph with drawChar and moves a pen that
 * wraps at a given width. measureText follows the same pen rules without drawing, so a caller can
 * size text first. drawPixelBlock holds the display lock for the whole block.
 */
#include "ui/image.h"

#include "ui/display.h"

#include <cstdint>

namespace rovan {

BitmapFont* textFont = nullptr;

int drawImage(const ImageSet* set, uint16_t n, int x, int y) {
    if (set == nullptr || n >= set->count) {
        return 0;
    }
    // Images lie back to back, each imageBytes(*set) long. Widening n to size_t keeps the offset
    // out of int arithmetic.
    drawPixelBlock(set->pixels + size_t{n} * imageBytes(*set), set->width, set->height, x, y);
    return 1;
}

int drawPixelBlock(const uint8_t* pixels, int width, int height, int x, int y) {
    displayLock();
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // Pixels are row-major, width to a row. Each one goes through displaySetPixel, so the
            // driver does the clipping.
            displaySetPixel(x + c, y + r, *pixels++);
        }
    }
    displayUnlock();
    return 1;
}

int drawChar(const BitmapFont* font, char ch, int x, int y) {
    if (font == nullptr) {
        return 1;
    }
    // Bytes 128 to 255 get the blank: the original compiler's char is signed, so they count as
    // negative there and fall outside every range below.
    const int code = static_cast<unsigned char>(ch);
    // The font's last image is the blank. For example, '!' (33) is image 0, 'Z' (90) is image 57,
    // and 'a' (97) is image 32, the same as 'A'.
    const auto blank = static_cast<uint16_t>(font->count - 1);
    uint16_t image = blank;
    // Space, control codes and 93 to 96 fall through to the blank.
    if (code >= 33 && code <= 90) {
        image = static_cast<uint16_t>(code - 33);
    } else if (code == 91 || code == 92) {
        image = 14; // "/"
    } else if (code >= 97 && code <= 122) {
        image = static_cast<uint16_t>(code - 65);
    }
    drawImage(font, image, x, y);
    return 1;
}

TextExtent measureText(const BitmapFont* font, const char* text, int wrapWidth) {
    TextExtent extent;
    if (font == nullptr || text == nullptr) {
        return extent;
    }
    // Each character takes its glyph width plus one column of spacing.
    const int advance = font->width + 1;
    int line = 0;
    int penX = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            penX = 0;
            ++line;
        } else if (*p == '\r') {
            penX = 0;
        } else {
            // Set only when a character is printed, so trailing line ends do not add lines.
            extent.lines = line + 1;
            penX += advance;
            // The same test as drawText's, with penX counted from 0. With width 7 (advance 8) and
            // wrapWidth 100, the 12th character brings penX to 96, which is above 94, so the pen
            // wraps.
            if (penX > wrapWidth - font->width + 1) {
                penX = 0;
                ++line;
            }
        }
    }
    extent.endColumn = penX / advance;
    return extent;
}

int textLinesFitting(const BitmapFont& font, int top, int bottom) {
    const int room = bottom - top - font.height + 1;
    // With height 7, top 0 and bottom 20, room is 14, giving 14 / 8 + 1 = 2 lines (rows 0 to 6 and
    // 8 to 14). A third line would end at row 22.
    return room < 0 ? 0 : room / (font.height + 1) + 1;
}

int drawText(const BitmapFont* font, const char* text, int x, int y, int wrapWidth) {
    if (font == nullptr || text == nullptr) {
        return 0;
    }
    // Coordinates are 16-bit values, as in the original program.
    const auto left = static_cast<int16_t>(x);
    const auto wrap = static_cast<int16_t>(wrapWidth);
    const int advance = font->width + 1;
    const int lineStep = font->height + 1;
    int16_t penX = left;
    auto penY = static_cast<int16_t>(y);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            penX = left;
            penY = static_cast<int16_t>(penY + lineStep);
        } else if (*p == '\r') {
            penX = left;
        } else {
            drawChar(font, *p, penX, penY);
            // Each step is cut back to 16 bits, so a pen near 32767 wraps to negative values.
            penX = static_cast<int16_t>(penX + advance);
            if (penX - left > wrap - font->width + 1) {
                penX = left;
                penY = static_cast<int16_t>(penY + lineStep);
            }
        }
    }
    return 1;
}

} // namespace rovan
