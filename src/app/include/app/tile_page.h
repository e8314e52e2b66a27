// The map editor's tile page: every tile the picker offers, twenty to a row over the map window,
// nine rows at a time, with the chosen tile outlined and its number on the line below. Plain
// functions: what a key does to the page, and drawing it; the editor runs the keys.
#pragma once

#include "base/image_set.h"
#include "formats/tile_set.h"

#include <cstdint>

namespace rovan {

inline constexpr int TILE_PAGE_COLUMNS = 20;
inline constexpr int TILE_PAGE_ROWS = 9;
inline constexpr int TILE_PAGE_TILES = TILE_PAGE_COLUMNS * TILE_PAGE_ROWS; // 180
inline constexpr int TILE_PAGE_OUTLINE_COLOUR = 10;
// The line with the chosen tile's number, below the rows of tiles.
inline constexpr int TILE_PAGE_LINE_X = 4;
inline constexpr int TILE_PAGE_LINE_Y = TILE_PAGE_ROWS * TILE_SIZE_PX + 5; // 149

// The page: the tiles it offers (0 to offered - 1), the chosen one, and the first row shown.
struct TilePage {
    int offered = 0;
    int chosen = 0;
    int topRow = 0;
};

// The page opened on tile `chosen` of `offered`, scrolled so that its row shows.
TilePage openTilePage(int offered, int chosen);

enum class TilePageAnswer : uint8_t {
    Stay,   // the page stays open
    Choose, // Enter: take the chosen tile
    Back,   // Esc or Ctrl+T: back with nothing changed
};

// What `key` does: the arrows move the choice by one tile or one row, Page Up and Page Down by
// nine rows (and the rows shown with it), Home and End to the first and last tile; a move that
// would go past the first or last tile does nothing. The rows shown follow the choice.
TilePageAnswer tilePageKey(TilePage& page, int16_t key);

// Draws the page over the map window (0, 0)-(319, 159): black behind the tiles, the rows from
// `page.topRow`, the chosen tile outlined in colour 10 inside its square, and its number (three
// digits) at (TILE_PAGE_LINE_X, TILE_PAGE_LINE_Y). Holds the screen lock while it draws.
void drawTilePage(const ImageSet* tiles, const TilePage& page);

} // namespace rovan
