// map.cmp from any bytes, read as the editor reads it, under any read fault (read_faults.h).
//
// The decoder on the content: no cell outside the map is written, and every map it can produce
// is written back in at most 12070 bytes (the size of a map with no empty cell) that read back
// to the same map.
//
// readMapFile on the content written to a file: when a read fails before the reader has all the
// bytes it needs, it returns ReadFailed (with the read's errno) naming the file; a FIFO or a
// folder gives NotRegular naming it. Otherwise (no fault, an interrupted or short read, a file
// that grows while it is read) it succeeds and the map equals the decoder's for the bytes the
// file held when opened, or for those left in a file cut short while it was read.
#include "read_faults.h"

#include "formats/map_file.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace rovan::fuzz;

constexpr uint16_t GUARD = 0xA5C3;
constexpr size_t LARGEST_FILE_BYTES = 12070;

struct GuardedMap {
    std::array<uint16_t, 16> before{};
    rovan::LevelMap map;
    std::array<uint16_t, 16> after{};
};

rovan::LevelMap decoded(const std::vector<uint8_t>& content, size_t size) {
    rovan::LevelMap map;
    rovan::decodeMapFile(content.data(), size, map);
    return map;
}

void checkDecoder(const std::vector<uint8_t>& content) {
    GuardedMap guarded;
    guarded.before.fill(GUARD);
    guarded.after.fill(GUARD);
    rovan::decodeMapFile(content.data(), content.size(), guarded.map);
    for (size_t i = 0; i < guarded.before.size(); ++i) {
        require(guarded.before[i] == GUARD && guarded.after[i] == GUARD,
                "the decoder wrote outside the map");
    }

    std::vector<uint8_t> bytes;
    rovan::encodeMapFile(guarded.map, bytes);
    require(bytes.size() <= LARGEST_FILE_BYTES, "an encoded map is larger than a full map");
    require(decoded(bytes, bytes.size()).cells == guarded.map.cells,
            "an encoded map does not decode to itself");
}

void checkReader(const FuzzInput& input) {
    const std::string path = workFolder() + "/" + rovan::MAP_FILE_NAME;
    const std::vector<uint8_t>& content = input.content;

    rovan::LevelMap map;
    rovan::clearLevelMap(map);
    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        requireFault(rovan::readMapFile(path.c_str(), map), rovan::FileFault::NotRegular, path,
                     "a map that is no file was not refused as such");
        return;
    }

    writeFile(path, content);
    const auto [result, position, struck, grown] =
        callArmed(input, path, content.size(), content.size(),
                  [&] { return rovan::readMapFile(path.c_str(), map); });

    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, path, "a failed read of map.cmp was taken for its end");
        return;
    }
    const rovan::LevelMap expected = decoded(content, keptBytes(input, content.size(), position));
    require(result.ok(), "a readable map.cmp was refused");
    require(map.cells == expected.cells, "readMapFile and decodeMapFile disagree");
    // A reader that needs the bytes from the fault position on must have met the fault.
    if (strikes(input.mode) && decoded(content, position).cells != expected.cells) {
        require(struck, "map.cmp was read past the file layer's reads");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkDecoder(input.content);
    checkReader(input);
    return 0;
}
