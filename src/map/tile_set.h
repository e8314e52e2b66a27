// The tile graphics of a level, mods.vga: 16 x 16 pixel tiles in 16 colours, stored as 128-byte
// records with no header (tile i at offset 128 i). A record holds 16 rows of 8 bytes; each row
// holds four 16-bit plane words, high byte first, plane 0 (bit 0 of the colour number) first.
// A word's most significant bit is the leftmost pixel. The file is only read.
#pragma once

#include "ui/image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace rovan {

inline constexpr int TILE_SIZE_PX = 16;
inline constexpr size_t TILE_RECORD_BYTES = 128;
inline constexpr size_t TILE_PIXEL_BYTES = TILE_SIZE_PX * TILE_SIZE_PX;

// The file's name in each level directory.
inline constexpr const char* TILE_FILE_NAME = "mods.vga";

// Catalogue entry shown when the file cannot be opened ("%s": its path).
inline constexpr int CATALOGUE_TILES_NOT_OPENED = 11;

// Colour number 0 to 15 of a tile pixel -> index of the default VGA palette. Not one to one:
// 0, 10 and 11 give 0; 1 and 12 give 8; 13 and 15 give 4.
inline constexpr std::array<uint8_t, 16> tileColourMap = {0,  8, 12, 6, 9, 7, 3,  15,
                                                          11, 1, 0,  0, 8, 4, 14, 4};

// Decodes one 128-byte record into 256 palette indices, row 0 first, column 0 first.
void decodeTileRecord(const uint8_t* record, uint8_t* pixels);

// Reads the record at the file's current position and decodes it into the 256 bytes at
// `pixels`. Bytes missing at the end of the file count as 0. Returns 1, or 0 (doing nothing)
// when `file` or `pixels` is null.
int decodeTile(FILE* file, uint8_t* pixels);

// The tiles of an open stream: its size divided by 128, rounded down (at most 65535 tiles, the
// most an image set holds), decoded into a set of 16 x 16 images. nullptr when the stream holds
// no whole record (no message) or the set cannot be made (createImageSet showed its message).
// The stream's position is left after the last record read.
ImageSet* readTileSet(FILE* file);

// Opens mods.vga at `path` and returns its tiles, handing the still open file to `*file`; the
// caller closes it and frees the set with freeImageSet. On failure returns nullptr with `*file`
// null and no file left open: entry 11 with the path in an error box when the file cannot be
// opened, no message when it holds no tile.
ImageSet* loadTileSet(const char* path, FILE** file);

} // namespace rovan
