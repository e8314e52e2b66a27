// Drawing image sets, and text drawn with an image set as a font.
#pragma once

#include "base/image_set.h"

#include <cstdint>

namespace rovan {

// The font of all text; set when the program data file has been read.
extern BitmapFont* textFont;

int drawImage(const ImageSet* set, uint16_t n, int x, int y);
int drawPixelBlock(const uint8_t* pixels, int width, int height, int x, int y);
int drawChar(const BitmapFont* font, char ch, int x, int y);
int drawText(const BitmapFont* font, const char* text, int x, int y, int wrapWidth);

// Where drawText puts the characters of `text`, counted in characters: the number of lines up to
// the last one it draws a character on (a blank included; 0 for no character), and the column
// after the last character (0 after a line end or a wrap). The same rules as drawText: a line
// end starts a new line, and a line that reaches the wrap width goes on on the next.
struct TextExtent {
    int lines = 0;
    int endColumn = 0;
};
TextExtent measureText(const BitmapFont* font, const char* text, int wrapWidth);

// How many lines of text drawn from row `top` keep their glyphs at or above row `bottom`.
int textLinesFitting(const BitmapFont& font, int top, int bottom);

} // namespace rovan
