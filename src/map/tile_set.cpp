/*
 * Turns the planar records of the tile file into 16 x 16 images of palette indices.
 * decodeTileRecord does the bit work, decodeTile reads one record from a stream into it,
 * readTileSet sizes an image set from the stream's length and fills it tile after tile, and
 * loadTileSet opens the file by path, shows an error box when it cannot, and hands both the set
 * and the still open stream to the caller.
 */
#include "map/tile_set.h"
#include "shell/catalogue.h"
#include "ui/message_box.h"
#include "ui/message_format.h"

#include <cstring>

namespace rovan {
namespace {

constexpr int TILE_PLANES = 4;
constexpr size_t TILE_ROW_BYTES = 8;
constexpr long TILE_COUNT_MAX = 65535; // an image set counts its images in 16 bits

} // namespace

void decodeTileRecord(const uint8_t* record, uint8_t* pixels) {
    // Each pixel is built by OR-ing in one bit per plane, so all 256 must start at 0.
    std::memset(pixels, 0, TILE_PIXEL_BYTES);
    for (int row = 0; row < TILE_SIZE_PX; ++row) {
        const uint8_t* rowBytes = record + TILE_ROW_BYTES * static_cast<size_t>(row);
        uint8_t* out = pixels + TILE_SIZE_PX * row;
        for (int plane = 0; plane < TILE_PLANES; ++plane) {
            // The plane word is stored high byte first: columns 0 to 7, then 8 to 15, the most
            // significant bit leftmost.
            const unsigned word =
                static_cast<unsigned>(rowBytes[2 * plane] << 8) | rowBytes[2 * plane + 1];
            for (int column = 0; column < TILE_SIZE_PX; ++column) {
                // Column 3 tests 0x8000 >> 3 = 0x1000; if planes 0 and 2 both have that bit set,
                // the colour number is 1 | 4 = 5, which the loop below maps to palette index 7.
                if ((word & (0x8000U >> column)) != 0) {
                    out[column] = static_cast<uint8_t>(out[column] | (1U << plane));
                }
            }
        }
    }
    // The colour map is applied only after all four planes are combined, since a colour number is
    // incomplete before that.
    for (size_t i = 0; i < TILE_PIXEL_BYTES; ++i) {
        pixels[i] = tileColourMap[pixels[i]];
    }
}

int decodeTile(FILE* file, uint8_t* pixels) {
    if (file == nullptr || pixels == nullptr) {
        return 0;
    }
    // Zeroed so that a short read at the end of the file leaves the missing bytes as 0 instead of
    // stack contents.
    uint8_t record[TILE_RECORD_BYTES] = {};
    (void)std::fread(record, 1, sizeof record, file);
    decodeTileRecord(record, pixels);
    return 1;
}

ImageSet* readTileSet(FILE* file) {
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    const long size = std::ftell(file);
    if (size < 0) {
        return nullptr;
    }
    // A 1000-byte stream gives 1000 / 128 = 7 tiles; its trailing 104 bytes are never read.
    long count = size / static_cast<long>(TILE_RECORD_BYTES);
    if (count > TILE_COUNT_MAX) {
        count = TILE_COUNT_MAX;
    }
    if (count == 0) {
        return nullptr;
    }
    ImageSet* set = createImageSet(static_cast<uint16_t>(count), TILE_SIZE_PX, TILE_SIZE_PX);
    if (set == nullptr) {
        return nullptr;
    }
    // Measuring the size left the position at the end; rewinding makes tile i come from offset 128
    // i.
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        freeImageSet(set);
        return nullptr;
    }
    for (long i = 0; i < count; ++i) {
        decodeTile(file, set->pixels + TILE_PIXEL_BYTES * static_cast<size_t>(i));
    }
    return set;
}

ImageSet* loadTileSet(const char* path, FILE** file) {
    if (file != nullptr) {
        *file = nullptr;
    }
    FILE* opened = path == nullptr ? nullptr : std::fopen(path, "rb");
    if (opened == nullptr) {
        formatMessage(messageBuffer, sizeof messageBuffer,
                      catalogueText(programCatalogue(), CATALOGUE_TILES_NOT_OPENED),
                      path == nullptr ? "" : path);
        messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
        return nullptr;
    }
    ImageSet* set = readTileSet(opened);
    if (set == nullptr || file == nullptr) {
        // Without a place to hand the file to, the caller could never close it.
        std::fclose(opened);
        // A set made for a caller with no place for the file is freed too, so the nullptr result
        // leaves nothing to clean up.
        if (file == nullptr) {
            freeImageSet(set);
        }
        return nullptr;
    }
    *file = opened;
    return set;
}

} // namespace rovan
