// A level's map as a Tiled map: 20 x 300 cells of 16 x 16 pixels with two tile layers. Layer
// "tiles" holds every cell's tile, gid = the firstgid of tileset "tiles" + the tile number, so
// an empty cell shows tile 0 as in the editor. Layer "attributes", hidden, holds the six
// attribute bits, gid = the firstgid of tileset "attributes" + their value, and 0 where they are
// 0. Tileset "tiles" has room for every tile number a cell can hold (1024), so a cell that
// names a tile the sector lacks still has a tile of its own; it is black.
#pragma once

#include "formats/map_file.h"
#include "formats/tile_sheet.h"
#include "formats/tmx.h"

#include <string>
#include <vector>

namespace rovan {

inline constexpr const char* TMX_TILES_NAME = "tiles";
inline constexpr const char* TMX_ATTRIBUTES_NAME = "attributes";
inline constexpr uint32_t TMX_TILES_FIRST_GID = 1;
inline constexpr uint32_t TMX_ATTRIBUTES_FIRST_GID = TMX_TILES_FIRST_GID + MAP_TILE_LIMIT;
inline constexpr int TMX_ATTRIBUTE_VALUES = 64;
inline constexpr int TMX_ATTRIBUTE_COLUMNS = 8;

// The Tiled map of `map`, its tilesets' images named `tilesImage` and `attributesImage` (paths
// relative to the map), TILE_SHEET_COLUMNS tiles a row in the tiles' image.
TmxMap levelToTmx(const LevelMap& map, const std::string& tilesImage,
                  const std::string& attributesImage);

// The picture of tileset "attributes": 64 tiles of 16 x 16 pixels, TMX_ATTRIBUTE_COLUMNS a
// row, tile v marking which of the six bits of the value v are set (tile 0, no bits, is
// blank), in the colours of `palette`.
struct AttributeSheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
};
AttributeSheet makeAttributeSheet();

// Where a cell is, in both numberings a designer meets: Tiled's x and y (0 at the top left)
// and the row as the editor's row counter shows it ("x 3, y 12 (row 013/300 in the editor)").
std::string cellPosition(int row, int column);

// How a Tiled map goes into a level.
struct LevelImport {
    // map.cmp as it is now (nullptr: none). Its cells keep their tile where the map gives them
    // one the sector lacks and that they held already; with `keepAttributes` they also keep
    // their attribute bits when the map has no layer "attributes".
    const LevelMap* current = nullptr;
    bool keepAttributes = false;
    // The tiles mods.vga holds: a cell newly given a tile number at or beyond it is refused.
    int tileCount = MAP_TILE_LIMIT;
    // Further tile layers passed over on purpose, painted or not.
    std::vector<std::string> ignoredLayers;
};

// The level map a Tiled map holds. Refused as Damaged (step Decode, no path), with the reason
// in `why` naming the first offending cell (its layer, and its place in both numberings) where
// there is one: a size other than 20 x 300 or an infinite map, cells other than 16 x 16 pixels,
// no tileset "tiles" or tiles in it other than 16 x 16, no layer "tiles", a flipped or rotated
// cell, a gid outside tileset "tiles" (0 is the empty cell), a tile number of 1024 or more, a
// cell newly given a tile the sector lacks, an attribute gid outside tileset "attributes", a
// further tile layer with a painted cell (unless ignored). Without a layer "attributes" the map is
// refused unless the import keeps the current bits: they are never dropped silently. What cannot
// travel but is no cell (object and image layers, properties) is said in `warnings`, a line each,
// and passed over.
[[nodiscard]] FileResult tmxToLevel(const TmxMap& tmx, const LevelImport& import, LevelMap& out,
                                    std::vector<std::string>& warnings);

// The layers a level takes from a Tiled map: "tiles" and "attributes". Others are checked and
// dropped as they are read.
bool isLevelLayer(const std::string& name);

} // namespace rovan
