// A level map read from any bytes: no cell outside the map is written, and every map the reader
// can produce is written back in at most 12070 bytes (the size of a map with no empty cell) that
// read back to the same map.
#include "map/map_file.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint16_t GUARD = 0xA5C3;
constexpr size_t LARGEST_FILE_BYTES = 12070;

struct GuardedMap {
    std::array<uint16_t, 16> before{};
    rovan::LevelMap map;
    std::array<uint16_t, 16> after{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GuardedMap guarded;
    guarded.before.fill(GUARD);
    guarded.after.fill(GUARD);
    rovan::decodeMapFile(data, size, guarded.map);
    for (size_t i = 0; i < guarded.before.size(); ++i) {
        if (guarded.before[i] != GUARD || guarded.after[i] != GUARD) {
            std::abort();
        }
    }

    std::vector<uint8_t> bytes;
    rovan::encodeMapFile(guarded.map, bytes);
    if (bytes.size() > LARGEST_FILE_BYTES) {
        std::abort();
    }
    rovan::LevelMap again;
    rovan::decodeMapFile(bytes.data(), bytes.size(), again);
    if (again.cells != guarded.map.cells) {
        std::abort();
    }
    return 0;
}
