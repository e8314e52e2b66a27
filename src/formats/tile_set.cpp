/*
 * Converts tile records between their stored planar form and one colour number per pixel, and
 * turns whole tile files into image sets. Each 128-byte record holds rows of 8 bytes, that is four
 * 16-bit plane words per row. decodeTileColours and encodeTileRecord undo each other for colour
 * numbers 0 to 15, and decodeTileRecord and missingTilePixels go one step further, mapping colour
 * numbers through tileColourMap to palette indices for display. loadTileSet reads a file and hands
 * its bytes to decodeTileSet, while changeTileFile rewrites a sector's tile file through an edit
 * callback.
 */
#include "formats/tile_set.h"
#include "base/game_path.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rovan {
namespace {

constexpr int TILE_PLANES = 4;
constexpr size_t TILE_ROW_BYTES = 8;

} // namespace

// Each plane contributes one bit of a pixel's colour number, plane 0 the lowest: a pixel whose bit
// is set in planes 0 and 2 gets colour 5. The clearing is needed because the planes only ever set
// bits.
void decodeTileColours(const uint8_t* record, uint8_t* colours) {
    std::memset(colours, 0, TILE_PIXEL_BYTES);
    for (int row = 0; row < TILE_SIZE_PX; ++row) {
        const uint8_t* rowBytes = record + TILE_ROW_BYTES * static_cast<size_t>(row);
        uint8_t* out = colours + TILE_SIZE_PX * static_cast<size_t>(row);
        for (int plane = 0; plane < TILE_PLANES; ++plane) {
            // The plane word is stored high byte first: columns 0 to 7, then 8 to 15, the most
            // significant bit leftmost.
            const size_t at = 2 * static_cast<size_t>(plane);
            const unsigned word = static_cast<unsigned>(rowBytes[at] << 8) | rowBytes[at + 1];
            for (int column = 0; column < TILE_SIZE_PX; ++column) {
                if ((word & (0x8000U >> column)) != 0) {
                    out[column] = static_cast<uint8_t>(out[column] | (1U << plane));
                }
            }
        }
    }
}

void encodeTileRecord(const uint8_t* colours, uint8_t* record) {
    std::memset(record, 0, TILE_RECORD_BYTES);
    for (int row = 0; row < TILE_SIZE_PX; ++row) {
        uint8_t* rowBytes = record + TILE_ROW_BYTES * static_cast<size_t>(row);
        const uint8_t* in = colours + TILE_SIZE_PX * static_cast<size_t>(row);
        // Gathers bit `plane` of every column's colour into one word, column 0 in the top bit;
        // bits of a colour number above bit 3 are not stored anywhere.
        for (int plane = 0; plane < TILE_PLANES; ++plane) {
            unsigned word = 0;
            for (int column = 0; column < TILE_SIZE_PX; ++column) {
                if ((in[column] & (1U << plane)) != 0) {
                    word |= 0x8000U >> column;
                }
            }
            const size_t at = 2 * static_cast<size_t>(plane);
            rowBytes[at] = static_cast<uint8_t>(word >> 8);
            rowBytes[at + 1] = static_cast<uint8_t>(word & 0xFF);
        }
    }
}

void decodeTileRecord(const uint8_t* record, uint8_t* pixels) {
    // The same buffer first holds colour numbers and is then overwritten in place with the palette
    // indices tileColourMap gives for them.
    decodeTileColours(record, pixels);
    for (size_t i = 0; i < TILE_PIXEL_BYTES; ++i) {
        pixels[i] = tileColourMap[pixels[i]];
    }
}

void missingTileColours(uint8_t* colours) {
    constexpr uint8_t FRAME = 0; // black
    constexpr uint8_t DARK = 1;  // dark grey
    constexpr uint8_t LIGHT = 5; // light grey
    constexpr int SQUARE_PX = 4;
    // Draws a checkerboard of 4-pixel squares inside a one-pixel frame of colour 0: pixel (5, 2)
    // lies in squares 1 and 0, an odd sum, so it gets DARK, while (9, 9) sums to 2 + 2 = 4 and
    // gets LIGHT.
    for (int y = 0; y < TILE_SIZE_PX; ++y) {
        for (int x = 0; x < TILE_SIZE_PX; ++x) {
            const bool frame = x == 0 || y == 0 || x == TILE_SIZE_PX - 1 || y == TILE_SIZE_PX - 1;
            const bool light = (x / SQUARE_PX + y / SQUARE_PX) % 2 == 0;
            uint8_t colour = light ? LIGHT : DARK;
            if (frame) {
                colour = FRAME;
            }
            colours[static_cast<size_t>(y) * TILE_SIZE_PX + static_cast<size_t>(x)] = colour;
        }
    }
}

void missingTilePixels(uint8_t* pixels) {
    missingTileColours(pixels);
    for (size_t i = 0; i < TILE_PIXEL_BYTES; ++i) {
        pixels[i] = tileColourMap[pixels[i]];
    }
}

FileResult decodeTileSet(const uint8_t* data, size_t size, ImageSet*& tiles) {
    tiles = nullptr;
    // Only whole 128-byte records count, capped at TILE_COUNT_MAX: 300 bytes give 2 tiles and the
    // last 44 bytes are ignored, and a null data pointer gives 0 tiles.
    const size_t count =
        data == nullptr ? 0 : std::min<size_t>(size / TILE_RECORD_BYTES, TILE_COUNT_MAX);
    ImageSetFault fault = ImageSetFault::None;
    ImageSet* const set =
        createImageSet(static_cast<uint16_t>(count), TILE_SIZE_PX, TILE_SIZE_PX, &fault);
    if (set == nullptr) {
        FileResult result = imageSetResult(fault);
        // An image set with no tiles is reported as a decode fault of the file, with its own
        // reason, instead of the generic result imageSetResult gives.
        if (fault == ImageSetFault::Empty) {
            result.step = FileStep::Decode;
            result.why = "it holds no whole tile of 128 bytes";
        }
        return result;
    }
    for (size_t i = 0; i < count; ++i) {
        decodeTileRecord(data + TILE_RECORD_BYTES * i, set->pixels + TILE_PIXEL_BYTES * i);
    }
    // tiles is set only here, so it stays null on every failure path.
    tiles = set;
    return {};
}

FileResult loadTileSet(const char* path, ImageSet*& tiles) {
    tiles = nullptr;
    std::vector<uint8_t> bytes;
    FileResult result = readWholeFile(path, bytes, TILE_FILE_BYTES_MAX);
    if (!result.ok()) {
        return result;
    }
    FileResult decoded = decodeTileSet(bytes.data(), bytes.size(), tiles);
    // The read result carries the path it resolved; copying it lets a decode fault name the file
    // as well.
    decoded.path = result.path;
    return decoded;
}

FileResult changeTileFile(GameDirectory& directory, int sectorIndex, const TileFileEdit& edit) {
    GameFileChange change;
    change.relativePath = levelFileName(sectorIndex, TILE_FILE_NAME);
    // The change fails rather than creating a tile file when the sector has none.
    change.mustExist = true;
    // The callback reads what is left of the current file, lets edit build the new content from
    // it, and writes that; the result of the first failing step is returned unchanged.
    return changeGameFile(directory, change, [&edit](InputFile* current, ChangeOutput& out) {
        std::vector<uint8_t> bytes;
        FileResult result = readRestOfFile(*current, bytes, TILE_FILE_BYTES_MAX);
        if (!result.ok()) {
            return result;
        }
        std::vector<uint8_t> next;
        result = edit(bytes, next);
        if (!result.ok()) {
            return result;
        }
        return writeChange(out, next.data(), next.size());
    });
}

} // namespace rovan
