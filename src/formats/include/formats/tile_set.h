// The tile graphics of a level, mods.vga: 16 x 16 pixel tiles in 16 colours, stored as 128-byte
// records with no header (tile i at offset 128 i). A record holds 16 rows of 8 bytes; each row
// holds four 16-bit plane words, high byte first, plane 0 (bit 0 of the colour number) first.
// A word's most significant bit is the leftmost pixel. The file is only read.
#pragma once

#include "base/file_io.h"
#include "base/game_files.h"
#include "base/image_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rovan {

inline constexpr int TILE_SIZE_PX = 16;
inline constexpr size_t TILE_RECORD_BYTES = 128;
inline constexpr size_t TILE_PIXEL_BYTES = static_cast<size_t>(TILE_SIZE_PX) * TILE_SIZE_PX;

// The file's name in each level directory.
inline constexpr const char* TILE_FILE_NAME = "mods.vga";

// Colour number 0 to 15 of a tile pixel -> index of the default VGA palette. Not one to one:
// 0, 10 and 11 give 0; 1 and 12 give 8; 13 and 15 give 4.
inline constexpr std::array<uint8_t, 16> tileColourMap = {0,  8, 12, 6, 9, 7, 3,  15,
                                                          11, 1, 0,  0, 8, 4, 14, 4};

// The look of a tile a map cell names and the tile file lacks (a cell keeps any tile number up
// to 1023, and mods.vga may hold fewer tiles): a one-pixel black frame around a checker of
// light and dark grey squares of 4 x 4 pixels. Game tiles are drawn art with no such regular
// grid, so the cell stands out as a fault, and the frame keeps neighbouring missing cells apart
// and counted. It uses colour numbers only (0 black, 1 dark grey, 5 light grey), so every
// picture that shows tiles can show it. The map editor, render-map and export-map's tileset
// picture all draw it from here. `colours` gets the 256 colour numbers, row 0 first.
void missingTileColours(uint8_t* colours);

// The same 256 pixels as palette indices (through tileColourMap), row 0 first.
void missingTilePixels(uint8_t* pixels);

// The tiles an image set, and so a tile file the editor reads, holds at the most: a set counts
// its images in 16 bits.
inline constexpr size_t TILE_COUNT_MAX = 65535;

// Decodes one 128-byte record into its 256 colour numbers (0 to 15), row 0 first, column 0
// first.
void decodeTileColours(const uint8_t* record, uint8_t* colours);

// The 128-byte record of 256 colour numbers (each 0 to 15; higher bits are dropped).
void encodeTileRecord(const uint8_t* colours, uint8_t* record);

// Decodes one 128-byte record into 256 palette indices, row 0 first, column 0 first.
void decodeTileRecord(const uint8_t* record, uint8_t* pixels);

// The tiles of the bytes of a tile file, in `tiles`, which the caller frees with freeImageSet:
// one per whole 128-byte record (at most 65535, the most an image set holds), decoded into a set
// of 16 x 16 images. On a fault `tiles` is nullptr and the result (no path) carries the
// ImageSetFault (imageSetResult): Empty, as Damaged at step Decode with the reason in `why`, when
// the bytes hold no whole record; either lack of memory, as NoMemory, when the set cannot be
// made.
[[nodiscard]] FileResult decodeTileSet(const uint8_t* data, size_t size, ImageSet*& tiles);

// Reads mods.vga at `path` into `tiles`, which the caller frees with freeImageSet. Nothing keeps
// the file open; no more is read than the records a set can hold. On a fault `tiles` is
// nullptr: the file's own faults, or decodeTileSet's naming the file.
[[nodiscard]] FileResult loadTileSet(const char* path, ImageSet*& tiles);

// The bytes of a tile file read as a whole: no more than the records a set can hold.
inline constexpr size_t TILE_FILE_BYTES_MAX = TILE_RECORD_BYTES * TILE_COUNT_MAX;

// Makes the new bytes of a tile file from those it holds now; a refusal returns Damaged with
// the reason in `why`.
using TileFileEdit =
    std::function<FileResult(const std::vector<uint8_t>& current, std::vector<uint8_t>& next)>;

// Changes mods.vga of sector `sectorIndex` (0 to 4) below the game directory, found whatever its
// letter case, through the one room that changes game files (base/game_files.h): `edit` gets the
// file's bytes as they are under the game directory's lock, so nothing another program wrote
// meanwhile is lost. The result names the tile file (the game directory when Busy).
[[nodiscard]] FileResult changeTileFile(GameDirectory& directory, int sectorIndex,
                                        const TileFileEdit& edit);

} // namespace rovan
