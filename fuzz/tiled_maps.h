// What the two Tiled map targets share: their checks, and whether two maps read from text are
// the same map.
#pragma once

#include "formats/tmx.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace rovan::fuzz {

// The most cells of a map read that is written out and read back again.
inline constexpr size_t ROUND_TRIP_CELLS = 65536;

// When a property fails, says which and ends the run, so that libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property failed: %s\n", property);
        std::abort();
    }
}

// The cells the layers of a map read hold; every layer holds its width x height gids (none in
// an infinite map).
inline size_t heldCells(const TmxMap& map) {
    size_t cells = 0;
    for (const TmxLayer& layer : map.layers) {
        const size_t expected =
            map.infinite ? 0 : static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
        require(layer.gids.size() == expected, "a layer does not hold its width x height gids");
        cells += layer.gids.size();
    }
    return cells;
}

// The map, its tilesets and its layers' cells and first painted cells are the same.
inline bool sameTiledMap(const TmxMap& a, const TmxMap& b) {
    if (a.orientation != b.orientation || a.width != b.width || a.height != b.height ||
        a.tileWidth != b.tileWidth || a.tileHeight != b.tileHeight || a.infinite != b.infinite ||
        a.tilesets.size() != b.tilesets.size() || a.layers.size() != b.layers.size()) {
        return false;
    }
    for (size_t i = 0; i < a.tilesets.size(); ++i) {
        const TmxTileset& s = a.tilesets[i];
        const TmxTileset& t = b.tilesets[i];
        if (s.firstGid != t.firstGid || s.name != t.name || s.tileWidth != t.tileWidth ||
            s.tileHeight != t.tileHeight || s.tileCount != t.tileCount || s.columns != t.columns ||
            s.image != t.image || s.imageWidth != t.imageWidth || s.imageHeight != t.imageHeight ||
            s.source != t.source) {
            return false;
        }
    }
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const TmxLayer& l = a.layers[i];
        const TmxLayer& m = b.layers[i];
        if (l.name != m.name || l.width != m.width || l.height != m.height ||
            l.visible != m.visible || l.gids != m.gids || l.firstPainted != m.firstPainted) {
            return false;
        }
    }
    return true;
}

} // namespace rovan::fuzz
