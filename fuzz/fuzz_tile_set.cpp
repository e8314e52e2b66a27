// mods.vga from any bytes, read as the editor reads it, under any read fault (read_faults.h).
//
// The decoder on the content: one image per whole 128-byte record, each the decoding of its
// record, every pixel an entry of the colour map; bytes without a whole record give no set and
// the fault Empty.
//
// loadTileSet on the content written to a file: a failed read before the end of the file gives
// ReadFailed naming the file and no set; a FIFO or a folder gives NotRegular naming it. Otherwise
// (no fault, an interrupted or short read, a file that grows while it is read) the set equals
// decodeTileSet's for the bytes the file held when opened, or for those left in a file cut
// short while it was read; bytes with no whole record give Damaged naming the file, and no set.
#include "read_faults.h"

#include "formats/tile_set.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace rovan::fuzz;

void checkDecoder(const std::vector<uint8_t>& content) {
    const uint8_t* data = content.data();
    rovan::ImageSet* set = nullptr;
    const rovan::FileResult decoded = rovan::decodeTileSet(data, content.size(), set);
    const rovan::ImageSetFault fault = rovan::imageSetFaultOf(decoded);

    const size_t records = content.size() / rovan::TILE_RECORD_BYTES;
    require((set == nullptr) == (records == 0), "a tile set without a whole record or the reverse");
    if (set == nullptr) {
        require(decoded.fault == rovan::FileFault::Damaged &&
                    fault == rovan::ImageSetFault::Empty && !decoded.why.empty(),
                "no tile set, but not for want of a record");
        return;
    }
    require(decoded.ok() && fault == rovan::ImageSetFault::None, "a tile set came with a fault");
    require(set->count == records && set->width == rovan::TILE_SIZE_PX &&
                set->height == rovan::TILE_SIZE_PX,
            "a tile set of the wrong shape");
    uint8_t pixels[rovan::TILE_PIXEL_BYTES] = {};
    for (size_t i = 0; i < records; ++i) {
        rovan::decodeTileRecord(data + i * rovan::TILE_RECORD_BYTES, pixels);
        require(std::memcmp(pixels, set->pixels + i * rovan::TILE_PIXEL_BYTES, sizeof pixels) == 0,
                "a tile differs from the decoding of its record");
        for (const uint8_t pixel : pixels) {
            require(std::memchr(rovan::tileColourMap.data(), pixel, rovan::tileColourMap.size()) !=
                        nullptr,
                    "a tile pixel outside the colour map");
        }
    }
    rovan::freeImageSet(set);
}

bool sameSet(const rovan::ImageSet& a, const rovan::ImageSet& b) {
    return a.count == b.count && a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.count * rovan::TILE_PIXEL_BYTES) == 0;
}

void checkReader(const FuzzInput& input) {
    const std::string path = workFolder() + "/" + rovan::TILE_FILE_NAME;
    const std::vector<uint8_t>& content = input.content;

    // A set the loader must replace, also when it fails.
    static rovan::ImageSet stale;
    rovan::ImageSet* set = &stale;
    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(path, input.position);
        requireFault(rovan::loadTileSet(path.c_str(), set), rovan::FileFault::NotRegular, path,
                     "tiles that are no file were not refused as such");
        require(set == nullptr, "tiles that are no file left a set");
        return;
    }

    writeFile(path, content);
    const auto [result, position, struck, grown] =
        callArmed(input, path, content.size(), content.size(),
                  [&] { return rovan::loadTileSet(path.c_str(), set); });

    // The reader takes every byte of a file this small, so it meets any fault inside it.
    require(!strikes(input.mode) || position == content.size() || struck,
            "mods.vga was read past the file layer's reads");
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, path, "a failed read of mods.vga was taken for its end");
        require(set == nullptr, "a failed read of mods.vga left a set");
        return;
    }
    const size_t kept = keptBytes(input, content.size(), position);
    rovan::ImageSet* expected = nullptr;
    const rovan::FileResult decoded = rovan::decodeTileSet(content.data(), kept, expected);
    if (expected == nullptr) {
        requireFault(result, rovan::FileFault::Damaged, path,
                     "a file without a whole tile was not refused as damaged");
        require(rovan::imageSetFaultOf(result) == rovan::imageSetFaultOf(decoded) &&
                    result.why == decoded.why,
                "loadTileSet and decodeTileSet refuse a file differently");
        require(set == nullptr, "tiles from a file without a whole record");
        return;
    }
    require(result.ok() && set != nullptr, "a readable mods.vga was refused");
    require(sameSet(*set, *expected), "loadTileSet and decodeTileSet disagree");
    rovan::freeImageSet(set);
    rovan::freeImageSet(expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    checkDecoder(input.content);
    checkReader(input);
    return 0;
}
