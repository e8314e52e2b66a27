/*
 * Draws a level map as palette indices by copying each cell's tile pixels into its place,
 * repeating every tile pixel `scale` times across and down.
 */
#include "tool/render.h"

#include "formats/tile_set.h"

#include <algorithm>

namespace rovan {

LevelPicture renderLevel(const LevelMap& map, const ImageSet& tiles, int scale) {
    // A scale of zero or below is drawn as 1.
    scale = std::max(scale, 1);
    LevelPicture picture;
    picture.width = MAP_COLUMNS * TILE_SIZE_PX * scale;
    picture.height = MAP_ROWS * TILE_SIZE_PX * scale;
    const auto width = static_cast<size_t>(picture.width);
    picture.indices.assign(width * static_cast<size_t>(picture.height), 0);
    const auto cellSide = static_cast<size_t>(TILE_SIZE_PX) * static_cast<size_t>(scale);
    const auto step = static_cast<size_t>(scale);
    uint8_t missing[TILE_PIXEL_BYTES] = {};
    missingTilePixels(missing);
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int column = 0; column < MAP_COLUMNS; ++column) {
            const int tile = mapCell(map, row, column) >> MAP_TILE_SHIFT;
            // A tile number at or past tiles.count draws the missing tile's look instead of
            // reading beyond the set.
            const uint8_t* pixels =
                tile < tiles.count ? tiles.pixels + TILE_PIXEL_BYTES * static_cast<size_t>(tile)
                                   : missing;
            const size_t left = static_cast<size_t>(column) * cellSide;
            const size_t top = static_cast<size_t>(row) * cellSide;
            for (size_t y = 0; y < cellSide; ++y) {
                // Integer division maps output pixels back to tile pixels: with scale 3, output
                // rows 0 to 2 read tile row 0, rows 3 to 5 tile row 1.
                const uint8_t* source = pixels + (y / step) * TILE_SIZE_PX;
                uint8_t* out = picture.indices.data() + (top + y) * width + left;
                for (size_t x = 0; x < cellSide; ++x) {
                    out[x] = source[x / step];
                }
            }
        }
    }
    return picture;
}

} // namespace rovan
