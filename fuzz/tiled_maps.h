// What the two Tiled map targets share: whether two maps read from text are the same map.
#pragma once

#include "formats/tmx.h"

#include <cstddef>

namespace rovan::fuzz {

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
