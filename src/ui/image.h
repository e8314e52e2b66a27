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

} // namespace rovan
