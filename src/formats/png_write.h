// A small PNG writer for 8-bit indexed pictures, enough for screenshots of the frame. It stores
// the image data uncompressed inside the zlib stream, which every PNG reader accepts. Files are
// written as every file of the program is: complete, checked and synced before they get their
// name.
#pragma once

#include <cstdint>

namespace rovan {

// Writes an indexed PNG of width x height palette indices (row after row) with a palette of
// paletteSize RGB entries (1 to 256; the PNG's palette is filled up to 256 entries with black so
// that every index is valid). The file is written completely under a temporary name next to
// path and then renamed to path. Returns 1 on success, 0 on any failure (nothing is left
// behind then).
int writeIndexedPng(const char* path, const uint8_t* indices, int width, int height,
                    const uint8_t (*paletteRgb)[3], int paletteSize);

// Saves a frame of width x height palette indices in the default VGA palette as rovan-NNNN.png
// in the current folder, taking the first of rovan-0000.png to rovan-9999.png that does not
// exist. An existing file is never replaced. Returns 1 on success, 0 on failure.
int writeScreenshot(const uint8_t* frame, int width, int height);

} // namespace rovan
