// The whole level as one picture, drawn as the map editor draws its cells.
#pragma once

#include "base/image_set.h"
#include "formats/map_file.h"

#include <cstdint>
#include <vector>

namespace rovan {

// The level's picture: 20 x 300 cells of 16 x 16 pixels (320 x 4800), each pixel `scale`
// times in both directions, as palette indices. A cell shows tile (value >> 6) of `tiles`; a
// tile the set lacks shows the missing tile's look (missingTilePixels), as the editor draws it.
struct LevelPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
};
LevelPicture renderLevel(const LevelMap& map, const ImageSet& tiles, int scale);

} // namespace rovan
