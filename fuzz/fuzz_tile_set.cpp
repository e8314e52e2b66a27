// Tile graphics read from any bytes: one image per whole 128-byte record, each the decoding of
// its record, every pixel an entry of the colour map.
#include "map/tile_set.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rovan::ImageSet* set = rovan::decodeTileSet(data, size);

    const size_t records = size / rovan::TILE_RECORD_BYTES;
    if ((set == nullptr) != (records == 0)) {
        std::abort();
    }
    if (set == nullptr) {
        return 0;
    }
    if (set->count != records || set->width != rovan::TILE_SIZE_PX ||
        set->height != rovan::TILE_SIZE_PX) {
        std::abort();
    }
    uint8_t pixels[rovan::TILE_PIXEL_BYTES] = {};
    for (size_t i = 0; i < records; ++i) {
        rovan::decodeTileRecord(data + i * rovan::TILE_RECORD_BYTES, pixels);
        if (std::memcmp(pixels, set->pixels + i * rovan::TILE_PIXEL_BYTES, sizeof pixels) != 0) {
            std::abort();
        }
        for (const uint8_t pixel : pixels) {
            if (std::memchr(rovan::tileColourMap.data(), pixel, rovan::tileColourMap.size()) ==
                nullptr) {
                std::abort();
            }
        }
    }
    rovan::freeImageSet(set);
    return 0;
}
