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
#include "tiled_maps.h"

#include <algorithm>

#include <cerrno>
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
    const rovan::TmxFileLoader loader = [&](const std::string& source,
                                            std::vector<uint8_t>& bytes) {
        if (found == nullptr) {
            return rovan::FileResult{rovan::FileFault::NotOpened, ENOENT, source};
        }
        bytes = tileset;
        return rovan::FileResult{};
    };

    rovan::TmxMap map;
    const rovan::FileResult read = rovan::parseTmx(data, mapSize, loader, map);
    if (!read.ok()) {
        rovan::fuzz::require(read.fault == rovan::FileFault::Damaged && !read.why.empty(),
                             "a map was refused without a reason");
        rovan::fuzz::require(map.layers.empty() && map.tilesets.empty(),
                             "a refused map left layers or tilesets");
        return 0;
    }
    rovan::fuzz::require(read.why.empty(), "a map was read with a reason");

    // Read again keeping only layers named "tiles": the others hold no cells, only the place of
    // their first painted one.
    rovan::TmxReadOptions options;
    options.keep = [](const std::string& name) { return name == "tiles"; };
    rovan::TmxMap filtered;
    rovan::fuzz::require(rovan::parseTmx(data, mapSize, loader, filtered, options).ok() &&
                             filtered.layers.size() == map.layers.size(),
                         "a map read whole was refused, or read otherwise, with layers dropped");
    for (size_t i = 0; i < map.layers.size(); ++i) {
        const std::vector<uint32_t>& gids = map.layers[i].gids;
        const auto painted =
            std::find_if(gids.begin(), gids.end(), [](uint32_t gid) { return gid != 0; });
        const int64_t first = painted == gids.end() ? -1 : painted - gids.begin();
        const rovan::TmxLayer& layer = filtered.layers[i];
        rovan::fuzz::require(layer.firstPainted == first && map.layers[i].firstPainted == first,
                             "a layer's first painted cell is not where its cells say");
        rovan::fuzz::require(layer.kept == (layer.name == "tiles") &&
                                 (layer.kept ? layer.gids == gids : layer.gids.empty()),
                             "a layer was kept or dropped against the filter");
    }

    // Maps of many cells are not written again, so that each input stays quick.
    if (rovan::fuzz::heldCells(map) > rovan::fuzz::ROUND_TRIP_CELLS) {
        return 0;
    }

    const std::string text = rovan::encodeTmx(map);
    rovan::TmxMap back;
    const rovan::TmxFileLoader none;
    rovan::fuzz::require(
        rovan::parseTmx(reinterpret_cast<const uint8_t*>(text.data()), text.size(), none, back)
            .ok(),
        "the text of a read map is refused");
    for (rovan::TmxTileset& embedded : map.tilesets) {
        embedded.source.clear();
    }
    rovan::fuzz::require(rovan::fuzz::sameTiledMap(map, back),
                         "the text of a read map reads as another map");
    rovan::fuzz::require(rovan::encodeTmx(back) == text, "the map read back writes another text");
    return 0;
}
