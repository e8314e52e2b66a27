// A Tiled JSON map from any bytes, read with parseTmj. The input is the map's bytes, then, after
// each line TILESET_SEPARATOR, the bytes of one tileset file: the loader gives them in turn, the
// first file to the first name it is asked for (whatever the name), and nothing once they are
// used up.
//
// Properties: the parse ends, refused with a reason and an empty map or read without one; no
// single allocation exceeds 32 MiB (a layer is at most 16 MiB, however much its data would
// inflate); a read map's finite layers hold width x height gids and an infinite map's none; and
// a read map, written with encodeTmj, reads back as the same map (its tilesets now embedded),
// and writes the same text again. The round trip is left out for maps of more than 65536
// cells, only for speed.
#include "formats/tmj.h"
#include "tiled_maps.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The sanitizer ends the run at any larger request, which libFuzzer keeps as a crash.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=32";
}

namespace {

// tests/test_tmj.cpp writes the seeds with the same separator.
constexpr std::string_view TILESET_SEPARATOR = "\n--tileset file--\n";

// Whether `text` is UTF-8 as JSON's parser takes it: no stray or overlong sequence, no
// surrogate, nothing beyond U+10FFFF. A tileset of a TSX file may name itself otherwise;
// encodeTmj writes such bytes as U+FFFD.
bool isUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<uint8_t>(text[at]);
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC2 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF5 ? 4
                                            : 0;
        if (length == 0 || text.size() - at < length) {
            return false;
        }
        uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<uint8_t>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3Fu);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t split = input.find(TILESET_SEPARATOR); split != std::string_view::npos;
         split = input.find(TILESET_SEPARATOR, start)) {
        parts.push_back(input.substr(start, split - start));
        start = split + TILESET_SEPARATOR.size();
    }
    parts.push_back(input.substr(start));
    size_t given = 1;
    const rovan::TmxFileLoader loader = [&](const std::string& source,
                                            std::vector<uint8_t>& bytes) {
        if (given == parts.size()) {
            return rovan::FileResult{rovan::FileFault::NotOpened, ENOENT, source};
        }
        bytes.assign(parts[given].begin(), parts[given].end());
        ++given;
        return rovan::FileResult{};
    };

    rovan::TmxMap map;
    const rovan::FileResult read = rovan::parseTmj(
        reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size(), loader, map);
    if (!read.ok()) {
        rovan::fuzz::require(read.fault == rovan::FileFault::Damaged && !read.why.empty(),
                             "a map was refused without a reason");
        rovan::fuzz::require(map.layers.empty() && map.tilesets.empty() &&
                                 map.otherLayers.empty() && map.propertyHolders.empty(),
                             "a refused map left something");
        return 0;
    }
    rovan::fuzz::require(read.why.empty(), "a map was read with a reason");
    // Maps of many cells are not written again, so that each input stays quick.
    if (rovan::fuzz::heldCells(map) > rovan::fuzz::ROUND_TRIP_CELLS) {
        return 0;
    }

    const std::string text = rovan::encodeTmj(map);
    rovan::TmxMap back;
    const rovan::TmxFileLoader none;
    rovan::fuzz::require(
        rovan::parseTmj(reinterpret_cast<const uint8_t*>(text.data()), text.size(), none, back)
            .ok(),
        "the text of a read map is refused");
    for (rovan::TmxTileset& embedded : map.tilesets) {
        embedded.source.clear();
    }
    bool utf8 = true;
    for (const rovan::TmxTileset& tileset : map.tilesets) {
        utf8 = utf8 && isUtf8(tileset.name) && isUtf8(tileset.image);
    }
    rovan::fuzz::require(!utf8 || rovan::fuzz::sameTiledMap(map, back),
                         "the text of a read map reads as another map");
    rovan::fuzz::require(rovan::encodeTmj(back) == text, "the map read back writes another text");
    return 0;
}
