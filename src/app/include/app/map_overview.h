// The map editor's overview: 40 rows of the map at once in the map window, each cell drawn 4 x 4
// pixels from a small picture of its tile, with the row numbers beside them, the rows of the
// normal view and the cursor framed.
#pragma once

#include "base/image_set.h"
#include "formats/map_file.h"

#include <cstdint>
#include <vector>

namespace rovan {

inline constexpr int MAP_OVERVIEW_ROWS = 40;
inline constexpr int MAP_OVERVIEW_TOP_LAST = MAP_ROWS - MAP_OVERVIEW_ROWS; // 260
inline constexpr int MAP_OVERVIEW_CELL_PX = 4;
// The columns of the map lie in the middle of the 320-pixel window.
inline constexpr int MAP_OVERVIEW_X = (320 - MAP_COLUMNS * MAP_OVERVIEW_CELL_PX) / 2; // 120
inline constexpr int MAP_OVERVIEW_VIEW_COLOUR = 15;
inline constexpr int MAP_OVERVIEW_CURSOR_COLOUR = 10;
inline constexpr int MAP_OVERVIEW_MARK_COLOUR = 15;

// The small pictures of the tiles of `tiles`: MAP_OVERVIEW_CELL_PX x MAP_OVERVIEW_CELL_PX pixels
// each, tile after tile. Each pixel is the colour most of its part of the tile has (of equal
// counts, the one met first), so thin lines and small shapes keep their colours rather than
// falling between sampled pixels; after the last tile's, that of the missing tile, which a cell
// naming a tile the set lacks shows. Empty for no set.
std::vector<uint8_t> makeTileThumbnails(const ImageSet* tiles);

// The overview's first row that keeps the normal view's rows (viewTop to viewTop + 9) in sight:
// `overviewTop` itself when they are, else the nearest row that shows them, within 0 to 260.
int overviewTopShowing(int overviewTop, int viewTop, int viewRows);

// Draws the overview into the map window (0, 0)-(319, 159) from row `overviewTop`: black
// around the map, every tenth row's number (010, 020, ... 300) to the left of its row, each cell
// from its tile's picture (a tile the set lacks from the last picture, the missing tile's), a
// frame in colour 15 around
// the normal view's rows and one in colour 10 on the cursor's cell. With `markAttributes`, a cell
// whose attribute bits are not 0 shows its top right pixel in colour MAP_OVERVIEW_MARK_COLOUR,
// edged in colour 0 by the three pixels beside and below it.
void drawMapOverview(const LevelMap& map, const std::vector<uint8_t>& thumbnails, int overviewTop,
                     int viewTop, int viewRows, int cursorColumn, int cursorRow,
                     bool markAttributes = false);

} // namespace rovan
