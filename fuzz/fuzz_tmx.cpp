// A TMX map from any bytes, read with parseTmx. The input is the map's bytes, then, after the
// line TILESET_SEPARATOR where there is one, the bytes of the one tileset file the loader gives
// (whatever name the map asks for); without it the loader has no file.
//
// Properties: the parse ends, refused with a reason or read; no single allocation exceeds
// 32 MiB (a layer is at most 16 MiB, however much its data would inflate); a read map's finite
// layers hold width x height gids and an infinite map's none; and a read map, written with
// encodeTmx, reads back as the same map (its tilesets now embedded), and writes the same text
// again. The round trip is left out for maps of more than 65536 cells, only for speed.
#include "formats/tmx.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The sanitizer ends the run at any larger request, which libFuzzer keeps as a crash.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=32";
}

namespace {

// tests/test_tmx.cpp writes the seeds with the same separator.
constexpr char TILESET_SEPARATOR[] = "\n--tileset file--\n";
constexpr size_t ROUND_TRIP_CELLS = 65536;

void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property failed: %s\n", property);
        std::abort();
    }
}

bool sameMap(const rovan::TmxMap& a, const rovan::TmxMap& b) {
    if (a.orientation != b.orientation || a.width != b.width || a.height != b.height ||
        a.tileWidth != b.tileWidth || a.tileHeight != b.tileHeight || a.infinite != b.infinite ||
        a.tilesets.size() != b.tilesets.size() || a.layers.size() != b.layers.size()) {
        return false;
    }
    for (size_t i = 0; i < a.tilesets.size(); ++i) {
        const rovan::TmxTileset& s = a.tilesets[i];
        const rovan::TmxTileset& t = b.tilesets[i];
        if (s.firstGid != t.firstGid || s.name != t.name || s.tileWidth != t.tileWidth ||
            s.tileHeight != t.tileHeight || s.tileCount != t.tileCount || s.columns != t.columns ||
            s.image != t.image || s.imageWidth != t.imageWidth || s.imageHeight != t.imageHeight ||
            s.source != t.source) {
            return false;
        }
    }
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const rovan::TmxLayer& l = a.layers[i];
        const rovan::TmxLayer& m = b.layers[i];
        if (l.name != m.name || l.width != m.width || l.height != m.height ||
            l.visible != m.visible || l.gids != m.gids) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t separatorSize = sizeof TILESET_SEPARATOR - 1;
    const void* found = size > 0 ? memmem(data, size, TILESET_SEPARATOR, separatorSize) : nullptr;
    const size_t mapSize =
        found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    std::vector<uint8_t> tileset;
    if (found != nullptr) {
        tileset.assign(data + mapSize + separatorSize, data + size);
    }
    const rovan::TmxFileLoader loader = [&](const std::string&, std::vector<uint8_t>& bytes) {
        if (found == nullptr) {
            return false;
        }
        bytes = tileset;
        return true;
    };

    rovan::TmxMap map;
    std::string why;
    if (!rovan::parseTmx(data, mapSize, loader, map, why)) {
        require(!why.empty(), "a map was refused without a reason");
        require(map.layers.empty() && map.tilesets.empty(),
                "a refused map left layers or tilesets");
        return 0;
    }
    require(why.empty(), "a map was read with a reason");
    size_t cells = 0;
    for (const rovan::TmxLayer& layer : map.layers) {
        const size_t expected =
            map.infinite ? 0 : static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
        require(layer.gids.size() == expected, "a layer does not hold its width x height gids");
        cells += layer.gids.size();
    }
    if (cells > ROUND_TRIP_CELLS) {
        return 0;
    }

    const std::string text = rovan::encodeTmx(map);
    rovan::TmxMap back;
    const rovan::TmxFileLoader none;
    require(rovan::parseTmx(reinterpret_cast<const uint8_t*>(text.data()), text.size(), none, back,
                            why),
            "the text of a read map is refused");
    for (rovan::TmxTileset& embedded : map.tilesets) {
        embedded.source.clear();
    }
    require(sameMap(map, back), "the text of a read map reads as another map");
    require(rovan::encodeTmx(back) == text, "the map read back writes another text");
    return 0;
}
