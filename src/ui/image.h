// Image sets: equally sized images of palette indices (the font, the button icons, the value
// pictures, the language flags, the map tiles), and text drawn with an image set as a font.
#pragma once

#include <cstdint>
#include <cstdio>

namespace rovan {

struct ImageSet {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t count = 0;        // at least 1
    uint8_t* pixels = nullptr; // count x width x height bytes, image after image, row after row
};

// An image set whose images are glyphs: image i shows character 33 + i ("!" to "Z"), the last
// image is the blank.
using BitmapFont = ImageSet;

// The font of all text; set when the program data file has been read.
extern BitmapFont* textFont;

// A new set whose pixels are all 0, or nullptr (count 0, or no memory: then a message box).
ImageSet* createImageSet(uint16_t count, uint16_t width, uint16_t height);

// Reads a stored record (width, height, count as little-endian 16-bit, then the pixels) from
// the stream's current position and leaves the stream right after it. nullptr, after a message
// box, when the set cannot be created, or when the record claims more pixels than the stream
// holds (entry 107 with `name`, the file's name: nothing is allocated for such a record).
ImageSet* readImageSet(FILE* stream, const char* name);

// Releases the pixels and the set; does nothing for nullptr.
void freeImageSet(ImageSet* set);

int drawImage(const ImageSet* set, uint16_t n, int x, int y);
int drawPixelBlock(const uint8_t* pixels, int width, int height, int x, int y);
int drawChar(const BitmapFont* font, char ch, int x, int y);
int drawText(const BitmapFont* font, const char* text, int x, int y, int wrapWidth);

} // namespace rovan
