/*
 * Exports tile files as sheets of colour numbers and reads edited PNG sheets back into tile file
 * bytes. makeTileSheet lays tiles out row by row in a grid of `columns` cells, drawing each from
 * decodeTileColours or the missing-tile pattern; readTileSheet walks the same grid the other way
 * and encodes each cell with encodeTileRecord. A sheet whose palette begins with
 * tileDisplayColours is read by index, any other by matching each pixel's RGB against those
 * colours. Reading takes the current file so that shared colours keep their old numbers and bytes
 * past the last whole record survive.
 */
#include "formats/tile_sheet.h"

#include "base/vga_palette.h"
#include "formats/tile_set.h"

#include <algorithm>

namespace rovan {
namespace {

using DisplayColours = std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT>;

std::string pixelName(int x, int y) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Formats an RGB triple as "(r, g, b)" for refusal messages.
std::string colourName(const uint8_t* rgb) {
    return "(" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " +
           std::to_string(rgb[2]) + ")";
}

// Whether an indexed sheet's values are colour numbers: its palette starts with the colours
// export-tiles writes, in their order. Tools that keep a palette may add entries after them.
bool hasExportedPalette(const PngImage& sheet, const DisplayColours& display) {
    // The size check must come first, since std::equal reads as many palette entries as there are
    // display colours.
    if (!sheet.indexed || sheet.palette.size() < display.size()) {
        return false;
    }
    return std::equal(display.begin(), display.end(), sheet.palette.begin());
}

// The colour number a pixel of colour `rgb` stands for, or -1 when no number shows it. Of the
// numbers that share a colour, the tile's current number `before` (-1 for none) when it is one
// of them, else the lowest.
int numberOfColour(const DisplayColours& display, const uint8_t* rgb, int before) {
    int chosen = -1;
    for (int number = 0; number < TILE_COLOUR_COUNT; ++number) {
        const auto& colour = display[static_cast<size_t>(number)];
        if (colour[0] != rgb[0] || colour[1] != rgb[1] || colour[2] != rgb[2]) {
            continue;
        }
        // Example: when numbers 3 and 7 show the same RGB, before 7 gives 7 and before -1 gives 3,
        // so an unedited pixel keeps the number it had.
        if (chosen < 0 || before == number) {
            chosen = number;
        }
    }
    return chosen;
}

} // namespace

// Colour number n is shown as the VGA palette colour at index tileColourMap[n]; numbers whose
// colours have equal RGB can only be told apart by numberOfColour's tie rule.
std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT> tileDisplayColours() {
    std::array<std::array<uint8_t, 3>, TILE_COLOUR_COUNT> colours{};
    const VgaPalette& palette = vgaPalette();
    for (size_t number = 0; number < colours.size(); ++number) {
        const uint8_t index = tileColourMap[number];
        colours[number] = {palette.rgb[index][0], palette.rgb[index][1], palette.rgb[index][2]};
    }
    return colours;
}

TileSheet makeTileSheet(const uint8_t* file, size_t size, int count, int columns,
                        AbsentTiles absent) {
    TileSheet sheet;
    // Clamping keeps the division below from dividing by zero and a negative count from giving a
    // negative size. Example: count 10 and 4 columns give 3 rows, a 64 x 48 sheet with two empty
    // cells.
    columns = std::max(columns, 1);
    count = std::max(count, 0);
    const int rows = (count + columns - 1) / columns;
    sheet.width = columns * TILE_SIZE_PX;
    sheet.height = rows * TILE_SIZE_PX;
    sheet.colours.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
    const size_t records = file == nullptr ? 0 : size / TILE_RECORD_BYTES;
    // With AbsentTiles::Missing every counted tile is drawn, those past the file's whole records
    // as the placeholder pattern; otherwise drawing stops at the last record and the remaining
    // cells keep colour 0.
    const int drawn = absent == AbsentTiles::Missing
                          ? count
                          : static_cast<int>(std::min(static_cast<size_t>(count), records));
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    for (int tile = 0; tile < drawn; ++tile) {
        if (static_cast<size_t>(tile) < records) {
            decodeTileColours(file + TILE_RECORD_BYTES * static_cast<size_t>(tile), colours);
        } else {
            missingTileColours(colours);
        }
        // Tile t sits in grid column t % columns and grid row t / columns: tile 5 with 4 columns
        // is drawn at left 16, top 16.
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

namespace {

// readTileSheet, with the reason of a refusal in `why`.
bool readSheet(const PngImage& sheet, const uint8_t* current, size_t currentSize, int count,
               std::vector<uint8_t>& file, TileSheetReading& reading, std::string& why) {
    file.clear();
    const auto display = tileDisplayColours();
    const bool byIndex = hasExportedPalette(sheet, display);
    // Both flags are set before any check, so the caller learns how the sheet was to be read even
    // when it is refused.
    reading.byColour = !byIndex;
    reading.paletteNotExported = sheet.indexed && !byIndex;
    if (sheet.width <= 0 || sheet.height <= 0 || sheet.width % TILE_SIZE_PX != 0 ||
        sheet.height % TILE_SIZE_PX != 0) {
        why = "the sheet is " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
              " pixels, not a whole number of 16 x 16 tiles";
        return false;
    }
    const int columns = sheet.width / TILE_SIZE_PX;
    // Example: a 64 x 48 sheet gives 4 columns and holds 12 tiles; count may be smaller, and cells
    // past count are never read.
    const int held = columns * (sheet.height / TILE_SIZE_PX);
    if (count < 0 || count > held) {
        why = "the sheet holds " + std::to_string(held) + " tiles, not " + std::to_string(count);
        return false;
    }
    const size_t currentRecords = current == nullptr ? 0 : currentSize / TILE_RECORD_BYTES;
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    uint8_t before[TILE_PIXEL_BYTES] = {};
    uint8_t record[TILE_RECORD_BYTES] = {};
    file.reserve(static_cast<size_t>(count) * TILE_RECORD_BYTES + currentSize % TILE_RECORD_BYTES);
    for (int tile = 0; tile < count; ++tile) {
        // Tiles beyond the current file's whole records have no old colours, so shared colours
        // resolve to the lowest number for them.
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
                // Read by index, a pixel value is the colour number itself and only has to be
                // below 16.
                if (byIndex) {
                    const uint8_t value = sheet.pixels[pixel];
                    if (value >= TILE_COLOUR_COUNT) {
                        why = pixelName(left + x, top + y) + " has the value " +
                              std::to_string(value) + "; tiles have colour numbers 0 to 15";
                        return false;
                    }
                    colours[at] = value;
                    continue;
                }
                const uint8_t* rgb = nullptr;
                if (sheet.indexed) {
                    const uint8_t value = sheet.pixels[pixel];
                    if (value >= sheet.palette.size()) {
                        why = pixelName(left + x, top + y) + " has the value " +
                              std::to_string(value) + ", beyond its palette of " +
                              std::to_string(sheet.palette.size()) + " colours";
                        return false;
                    }
                    rgb = sheet.palette[value].data();
                } else {
                    // Pixels of a non-indexed sheet take 4 bytes each, RGBA; only full opacity is
                    // accepted because a record has no transparency.
                    rgb = sheet.pixels.data() + 4 * pixel;
                    if (rgb[3] != 255) {
                        why = pixelName(left + x, top + y) + " is not opaque; tiles have no "
                                                             "transparent pixels";
                        return false;
                    }
                }
                const int chosen = numberOfColour(display, rgb, hadTile ? before[at] : -1);
                if (chosen < 0) {
                    why = pixelName(left + x, top + y) + " is not one of the 16 tile colours";
                    if (sheet.indexed) {
                        why += ": its palette entry " + std::to_string(sheet.pixels[pixel]) +
                               " is " + colourName(rgb) +
                               ", and the sheet is read by colour, as its palette is not the "
                               "one export-tiles writes";
                    } else {
                        why += ": it is " + colourName(rgb);
                    }
                    return false;
                }
                colours[at] = static_cast<uint8_t>(chosen);
            }
        }
        // Only the first count tiles are written, so records of the current file at or past count
        // are not carried over.
        encodeTileRecord(colours, record);
        file.insert(file.end(), record, record + TILE_RECORD_BYTES);
    }
    // Bytes after the last whole record were never a tile; they stay as they were.
    if (current != nullptr) {
        // A 300-byte current file has 2 whole records, so its last 44 bytes are appended after the
        // new records whatever count is.
        file.insert(file.end(), current + currentRecords * TILE_RECORD_BYTES,
                    current + currentSize);
    }
    return true;
}

} // namespace

FileResult readTileSheet(const PngImage& sheet, const uint8_t* current, size_t currentSize,
                         int count, std::vector<uint8_t>& file, TileSheetReading& reading) {
    std::string why;
    // A refusal becomes a damaged-input result carrying the reason, and success returns a default
    // FileResult.
    return readSheet(sheet, current, currentSize, count, file, reading, why) ? FileResult{}
                                                                             : damagedInput(why);
}

} // namespace rovan
