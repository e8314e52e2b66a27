// Tile sheets: the tiles of mods.vga laid out as one picture, a given number of tiles a row,
// whose pixel values are the tiles' colour numbers 0 to 15 and whose 16 palette entries are the
// colours the editor shows for them. Several colour numbers share a colour on screen (0, 10 and
// 11 are black; 1 and 12 dark grey; 13 and 15 red), so the values, not the colours, are what
// the sheet keeps.
#pragma once

#include "formats/png.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

inline constexpr int TILE_COLOUR_COUNT = 16;
inline constexpr int TILE_SHEET_COLUMNS = 16;

// The colour the editor shows for each colour number: the VGA palette's colour of its
// tileColourMap index.
std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT> tileDisplayColours();

// A sheet of colour numbers, its width and height in pixels.
struct TileSheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> colours; // width x height colour numbers, row after row
};

// What a sheet shows for a tile number past the file's whole records.
enum class AbsentTiles : uint8_t {
    Blank,   // colour number 0: a sheet import-tiles reads back as colour numbers
    Missing, // the missing tile's look (missingTileColours), as the map editor draws such a cell
};

// The first `count` tiles of the tile file bytes `file` (`size` bytes), `columns` tiles a row
// (at least 1): tile i at column i % columns, row i / columns. Tiles past the file's whole
// records are drawn as `absent` says; the cells after the last tile are colour number 0.
TileSheet makeTileSheet(const uint8_t* file, size_t size, int count, int columns,
                        AbsentTiles absent = AbsentTiles::Blank);

// How readTileSheet took a sheet's pixels to colour numbers.
struct TileSheetReading {
    // By the colours the pixels show, not by their values: an RGB, RGBA or grey sheet, or an
    // indexed one whose palette is not the one export-tiles writes.
    bool byColour = false;
    // Indexed, yet read by colour, as its palette does not begin with the 16 colours of the
    // colour numbers in order (an image editor or optimiser rebuilt it): worth telling the user.
    bool paletteNotExported = false;
};

// The bytes of a tile file of `count` tiles read from `sheet`, tile i at column i % (width / 16),
// row i / (width / 16), followed by the bytes after the last whole record of `current` (the
// file it replaces, `currentSize` bytes). An indexed sheet whose palette begins with the 16
// colours of tileDisplayColours in order (more entries may follow) gives its values as the
// colour numbers (0 to 15). Any other sheet is read by colour: an indexed pixel is its palette
// entry's colour (a tRNS chunk's transparency is not kept), a grey, RGB or RGBA one the colour
// decodePng gives it, which must be opaque; the colour must be one of the 16, and a colour that
// several colour numbers share takes the number the current tile has at that pixel when it
// shows that colour, else the lowest. `reading` says which way the sheet was read, also when
// it is refused. Damaged (step Decode, no path), with the reason in `why` (naming the pixel
// where there is one), for a sheet whose sides are not multiples of 16, that holds fewer than
// `count` tiles, or that has a pixel none of the 16 colour numbers can stand for.
[[nodiscard]] FileResult readTileSheet(const PngImage& sheet, const uint8_t* current,
                                       size_t currentSize, int count, std::vector<uint8_t>& file,
                                       TileSheetReading& reading);

} // namespace rovan
