#include "formats/tile_sheet.h"

#include "base/vga_palette.h"
#include "formats/tile_set.h"

#include <algorithm>

namespace rovan {
namespace {

std::string pixelName(int x, int y) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace

std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT> tileDisplayColours() {
    std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT> colours{};
    const VgaPalette& palette = vgaPalette();
    for (size_t number = 0; number < colours.size(); ++number) {
        const uint8_t index = tileColourMap[number];
        colours[number] = {palette.rgb[index][0], palette.rgb[index][1], palette.rgb[index][2]};
    }
    return colours;
}

TileSheet makeTileSheet(const uint8_t* file, size_t size, int count, int columns) {
    TileSheet sheet;
    columns = std::max(columns, 1);
    count = std::max(count, 0);
    const int rows = (count + columns - 1) / columns;
    sheet.width = columns * TILE_SIZE_PX;
    sheet.height = rows * TILE_SIZE_PX;
    sheet.colours.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
    const size_t records = file == nullptr ? 0 : size / TILE_RECORD_BYTES;
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    for (int tile = 0; tile < count && static_cast<size_t>(tile) < records; ++tile) {
        decodeTileColours(file + TILE_RECORD_BYTES * static_cast<size_t>(tile), colours);
        const int left = (tile % columns) * TILE_SIZE_PX;
        const int top = (tile / columns) * TILE_SIZE_PX;
        for (int y = 0; y < TILE_SIZE_PX; ++y) {
            std::copy_n(colours + static_cast<size_t>(y) * TILE_SIZE_PX, TILE_SIZE_PX,
                        sheet.colours.begin() +
                            static_cast<std::ptrdiff_t>(static_cast<size_t>(top + y) *
                                                            static_cast<size_t>(sheet.width) +
                                                        static_cast<size_t>(left)));
        }
    }
    return sheet;
}

bool readTileSheet(const PngImage& sheet, const uint8_t* current, size_t currentSize, int count,
                   std::vector<uint8_t>& file, std::string& why) {
    file.clear();
    if (sheet.width <= 0 || sheet.height <= 0 || sheet.width % TILE_SIZE_PX != 0 ||
        sheet.height % TILE_SIZE_PX != 0) {
        why = "the sheet is " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
              " pixels, not a whole number of 16 x 16 tiles";
        return false;
    }
    const int columns = sheet.width / TILE_SIZE_PX;
    const int held = columns * (sheet.height / TILE_SIZE_PX);
    if (count < 0 || count > held) {
        why = "the sheet holds " + std::to_string(held) + " tiles, not " + std::to_string(count);
        return false;
    }
    const auto display = tileDisplayColours();
    const size_t currentRecords = current == nullptr ? 0 : currentSize / TILE_RECORD_BYTES;
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    uint8_t before[TILE_PIXEL_BYTES] = {};
    uint8_t record[TILE_RECORD_BYTES] = {};
    file.reserve(static_cast<size_t>(count) * TILE_RECORD_BYTES + currentSize % TILE_RECORD_BYTES);
    for (int tile = 0; tile < count; ++tile) {
        const bool hadTile = static_cast<size_t>(tile) < currentRecords;
        if (hadTile) {
            decodeTileColours(current + TILE_RECORD_BYTES * static_cast<size_t>(tile), before);
        }
        const int left = (tile % columns) * TILE_SIZE_PX;
        const int top = (tile / columns) * TILE_SIZE_PX;
        for (int y = 0; y < TILE_SIZE_PX; ++y) {
            for (int x = 0; x < TILE_SIZE_PX; ++x) {
                const size_t pixel =
                    static_cast<size_t>(top + y) * static_cast<size_t>(sheet.width) +
                    static_cast<size_t>(left + x);
                const size_t at = static_cast<size_t>(y) * TILE_SIZE_PX + static_cast<size_t>(x);
                if (sheet.indexed) {
                    const uint8_t value = sheet.pixels[pixel];
                    if (value >= TILE_COLOUR_COUNT) {
                        why = pixelName(left + x, top + y) + " has the value " +
                              std::to_string(value) + "; tiles have colour numbers 0 to 15";
                        return false;
                    }
                    colours[at] = value;
                    continue;
                }
                const uint8_t* rgba = sheet.pixels.data() + 4 * pixel;
                if (rgba[3] != 255) {
                    why = pixelName(left + x, top + y) + " is not opaque; tiles have no "
                                                         "transparent pixels";
                    return false;
                }
                int chosen = -1;
                for (int number = 0; number < TILE_COLOUR_COUNT; ++number) {
                    const auto& colour = display[static_cast<size_t>(number)];
                    if (colour[0] != rgba[0] || colour[1] != rgba[1] || colour[2] != rgba[2]) {
                        continue;
                    }
                    if (chosen < 0 || (hadTile && before[at] == number)) {
                        chosen = number;
                    }
                }
                if (chosen < 0) {
                    why = pixelName(left + x, top + y) + " is not one of the 16 tile colours";
                    return false;
                }
                colours[at] = static_cast<uint8_t>(chosen);
            }
        }
        encodeTileRecord(colours, record);
        file.insert(file.end(), record, record + TILE_RECORD_BYTES);
    }
    // Bytes after the last whole record were never a tile; they stay as they were.
    if (current != nullptr) {
        file.insert(file.end(), current + currentRecords * TILE_RECORD_BYTES,
                    current + currentSize);
    }
    return true;
}

} // namespace rovan
