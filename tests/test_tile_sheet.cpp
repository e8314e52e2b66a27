#include "formats/tile_set.h"
#include "formats/tile_sheet.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace rovan {
namespace {

// A tile file of `count` records; pixel p of tile t has colour number (t + p) % 16, so every
// tile and every pixel differs from its neighbours.
std::vector<uint8_t> tileFile(int count, size_t extra = 0) {
    std::vector<uint8_t> bytes;
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    uint8_t record[TILE_RECORD_BYTES] = {};
    for (int tile = 0; tile < count; ++tile) {
        for (size_t p = 0; p < TILE_PIXEL_BYTES; ++p) {
            colours[p] = static_cast<uint8_t>((static_cast<size_t>(tile) + p) % 16);
        }
        encodeTileRecord(colours, record);
        bytes.insert(bytes.end(), record, record + TILE_RECORD_BYTES);
    }
    for (size_t i = 0; i < extra; ++i) {
        bytes.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    return bytes;
}

using Palette = std::vector<std::array<uint8_t, 3>>;

Palette exportedPalette() {
    const auto colours = tileDisplayColours();
    return Palette(colours.begin(), colours.end());
}

// The sheet as export-tiles writes it: the colour numbers as values, the 16 display colours as
// the palette.
PngImage indexedSheet(const TileSheet& sheet) {
    PngImage image;
    image.width = sheet.width;
    image.height = sheet.height;
    image.indexed = true;
    image.palette = exportedPalette();
    image.pixels = sheet.colours;
    return image;
}

// The sheet as a tool that rebuilds the palette saves it: each pixel the index of the first
// entry of `palette` showing its number's colour.
PngImage repalettedSheet(const TileSheet& sheet, const Palette& palette) {
    PngImage image = indexedSheet(sheet);
    image.palette = palette;
    const auto colours = tileDisplayColours();
    for (uint8_t& value : image.pixels) {
        const auto at = std::find(palette.begin(), palette.end(), colours[value]);
        EXPECT_NE(at, palette.end()) << "the palette lacks colour number " << int{value};
        value = static_cast<uint8_t>(at - palette.begin());
    }
    return image;
}

// 40 entries: the 16 display colours in reverse order among 24 colours no tile has, as an
// optimiser or an image editor's "remove unused colours" may leave a palette.
Palette shuffledPalette() {
    Palette palette;
    const Palette exported = exportedPalette();
    for (int i = 0; i < 24; ++i) {
        palette.push_back({static_cast<uint8_t>(i * 10 + 3), static_cast<uint8_t>(200 - i), 77});
    }
    for (size_t i = 0; i < exported.size(); ++i) {
        palette.insert(palette.begin() + static_cast<std::ptrdiff_t>(i * 2 + 1),
                       exported[exported.size() - 1 - i]);
    }
    return palette;
}

// The sheet as an image editor would save it: RGBA in the colours the editor shows.
PngImage rgbaSheet(const TileSheet& sheet) {
    PngImage image;
    image.width = sheet.width;
    image.height = sheet.height;
    const auto colours = tileDisplayColours();
    for (const uint8_t number : sheet.colours) {
        const auto& rgb = colours[number];
        image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    return image;
}

TEST(TileSheet, ColourNumbersGoOutAndComeBackByteForByte) {
    const std::vector<uint8_t> file = tileFile(37, 100); // 100 bytes after the last record
    for (const int columns : {1, 5, 16, 40}) {
        SCOPED_TRACE(columns);
        const TileSheet sheet = makeTileSheet(file.data(), file.size(), 37, columns);
        EXPECT_EQ(sheet.width, columns * 16);
        EXPECT_EQ(sheet.height, (37 + columns - 1) / columns * 16);
        std::vector<uint8_t> back;
        TileSheetReading reading;
        ASSERT_TRUE(test::succeeded(
            readTileSheet(indexedSheet(sheet), file.data(), file.size(), 37, back, reading)));
        EXPECT_EQ(back, file);
        EXPECT_FALSE(reading.byColour);
        EXPECT_FALSE(reading.paletteNotExported);
    }
    // Tile 5's pixel (3, 2) is colour number (5 + 2 * 16 + 3) % 16 = 8, at (16 * 5 + 3, 2) in a
    // sheet of 16 columns.
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 37, 16);
    EXPECT_EQ(sheet.colours[2 * static_cast<size_t>(sheet.width) + 5 * 16 + 3], 8);
}

// Tiles past the file's whole records are blank in export-tiles' sheet, which import-tiles reads
// back as colour numbers, and show the missing tile's look in export-map's tileset picture; the
// cells after the last tile are blank in both.
TEST(TileSheet, TilesTheFileLacksAreBlankOrTheMissingTileAsAsked) {
    const std::vector<uint8_t> file = tileFile(3, 100); // tile 3 is cut short
    uint8_t missing[TILE_PIXEL_BYTES] = {};
    missingTileColours(missing);
    const std::vector<uint8_t> pattern(std::begin(missing), std::end(missing));
    const std::vector<uint8_t> blank(TILE_PIXEL_BYTES, 0);
    const auto tileOf = [](const TileSheet& sheet, int tile) {
        std::vector<uint8_t> colours;
        const int left = tile % 4 * 16;
        const int top = tile / 4 * 16;
        for (int y = 0; y < 16; ++y) {
            const auto row = sheet.colours.begin() + (top + y) * sheet.width + left;
            colours.insert(colours.end(), row, row + 16);
        }
        return colours;
    };
    const struct {
        const char* what;
        const uint8_t* file;
        AbsentTiles absent;
        int firstAbsent;
        const std::vector<uint8_t>& absentLook;
    } cases[] = {
        {"blank", file.data(), AbsentTiles::Blank, 3, blank},
        {"missing", file.data(), AbsentTiles::Missing, 3, pattern},
        {"missing, no file at all", nullptr, AbsentTiles::Missing, 0, pattern},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TileSheet sheet = makeTileSheet(c.file, file.size(), 6, 4, c.absent); // 4 x 2 cells
        ASSERT_EQ(sheet.width, 64);
        ASSERT_EQ(sheet.height, 32);
        uint8_t colours[TILE_PIXEL_BYTES] = {};
        for (int tile = 0; tile < 8; ++tile) {
            SCOPED_TRACE(tile);
            if (tile < c.firstAbsent) {
                decodeTileColours(file.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile),
                                  colours);
                EXPECT_EQ(tileOf(sheet, tile),
                          std::vector<uint8_t>(std::begin(colours), std::end(colours)));
            } else {
                EXPECT_EQ(tileOf(sheet, tile), tile < 6 ? c.absentLook : blank);
            }
        }
    }
}

// The missing tile is a black frame around a checker of 4 x 4 squares of two greys, in colour
// numbers whose colours differ on screen, so it reads the same in every picture of tiles.
TEST(TileSheet, TheMissingTileIsAFramedCheckerOfTwoGreys) {
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    missingTileColours(colours);
    uint8_t pixels[TILE_PIXEL_BYTES] = {};
    missingTilePixels(pixels);
    const auto display = tileDisplayColours();
    const auto at = [&colours](int x, int y) { return colours[y * 16 + x]; };
    const uint8_t frame = at(0, 0);
    const uint8_t first = at(1, 1);  // squares whose x / 4 + y / 4 is even
    const uint8_t second = at(4, 1); // and odd
    for (const uint8_t number : {frame, first, second}) {
        const auto& rgb = display[number];
        EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "colour number " << int{number};
    }
    EXPECT_EQ(display[frame], (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_NE(display[first], display[second]);
    EXPECT_NE(display[first], display[frame]);
    EXPECT_NE(display[second], display[frame]);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool onFrame = x == 0 || y == 0 || x == 15 || y == 15;
            const uint8_t expected = onFrame ? frame : (x / 4 + y / 4) % 2 == 0 ? first : second;
            ASSERT_EQ(at(x, y), expected) << "pixel " << x << ", " << y;
            ASSERT_EQ(pixels[y * 16 + x], tileColourMap[expected]) << "pixel " << x << ", " << y;
        }
    }
}

// The 16 colour numbers show as 13 colours. A sheet read by colour gives back what the current
// tile has where a colour is shared, else the lowest number that shows it; an indexed sheet
// whose palette begins with the exported one keeps every value, also with entries after them.
TEST(TileSheet, SheetsAreReadByIndexOnlyUnderTheExportedPalette) {
    const std::vector<uint8_t> file = tileFile(20);
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 20, 16);
    Palette padded = exportedPalette();
    padded.insert(padded.end(), {{1, 2, 3}, {0, 0, 0}, {255, 255, 255}});
    Palette fifteen = exportedPalette();
    fifteen.pop_back(); // red is still there, as number 13
    Palette swapped = exportedPalette();
    std::swap(swapped[2], swapped[3]);
    PngImage padIndexed = indexedSheet(sheet);
    padIndexed.palette = padded;
    const struct {
        const char* what;
        PngImage image;
        bool byColour;
        bool paletteNotExported;
    } cases[] = {
        {"as exported", indexedSheet(sheet), false, false},
        {"exported palette and three more entries", padIndexed, false, false},
        {"RGBA", rgbaSheet(sheet), true, false},
        {"40 entries in another order", repalettedSheet(sheet, shuffledPalette()), true, true},
        {"the first 15 exported entries", repalettedSheet(sheet, fifteen), true, true},
        {"16 entries, two swapped", repalettedSheet(sheet, swapped), true, true},
    };
    const uint8_t lowest[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1, 13, 14, 13};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> back;
        TileSheetReading reading;
        ASSERT_TRUE(
            test::succeeded(readTileSheet(c.image, file.data(), file.size(), 20, back, reading)));
        EXPECT_EQ(back, file);
        EXPECT_EQ(reading.byColour, c.byColour);
        EXPECT_EQ(reading.paletteNotExported, c.paletteNotExported);

        // With no current file, read by colour, 10 and 11 become 0, 12 becomes 1 and 15 becomes
        // 13; read by index, every value stays.
        ASSERT_TRUE(test::succeeded(readTileSheet(c.image, nullptr, 0, 20, back, reading)));
        ASSERT_EQ(back.size(), file.size());
        uint8_t colours[TILE_PIXEL_BYTES] = {};
        uint8_t expected[TILE_PIXEL_BYTES] = {};
        for (int tile = 0; tile < 20; ++tile) {
            decodeTileColours(back.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile), colours);
            decodeTileColours(file.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile),
                              expected);
            for (size_t p = 0; p < TILE_PIXEL_BYTES; ++p) {
                ASSERT_EQ(colours[p], c.byColour ? lowest[expected[p]] : expected[p])
                    << "tile " << tile << " pixel " << p;
            }
        }
    }
}

// Pixels painted over a rebuilt palette take the number of the colour painted: the current
// number where it shows that colour, else the lowest.
TEST(TileSheet, PaintedPixelsOfARebuiltPaletteTakeTheirColoursNumber) {
    const std::vector<uint8_t> file = tileFile(2);
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 2, 2);
    const Palette palette = shuffledPalette();
    PngImage image = repalettedSheet(sheet, palette);
    const auto indexOf = [&palette](int number) {
        const auto at = std::find(palette.begin(), palette.end(),
                                  exportedPalette()[static_cast<size_t>(number)]);
        return static_cast<uint8_t>(at - palette.begin());
    };
    // Tile 0, row 0: pixel x has number x. (pixel, colour number painted, number it gets)
    const int paints[][3] = {{5, 0, 0}, {10, 1, 1}, {15, 0, 0}, {11, 10, 11}, {12, 12, 12}};
    uint8_t expected[TILE_PIXEL_BYTES] = {};
    decodeTileColours(file.data(), expected);
    for (const auto& paint : paints) {
        image.pixels[static_cast<size_t>(paint[0])] = indexOf(paint[1]);
        expected[paint[0]] = static_cast<uint8_t>(paint[2]);
    }
    std::vector<uint8_t> back;
    TileSheetReading reading;
    ASSERT_TRUE(test::succeeded(readTileSheet(image, file.data(), file.size(), 2, back, reading)));
    uint8_t record[TILE_RECORD_BYTES] = {};
    encodeTileRecord(expected, record);
    std::vector<uint8_t> want(record, record + TILE_RECORD_BYTES);
    want.insert(want.end(), file.begin() + TILE_RECORD_BYTES, file.end());
    EXPECT_EQ(back, want);
}

TEST(TileSheet, SheetsThatCannotBeTilesAreRefusedNamingThePixel) {
    const std::vector<uint8_t> file = tileFile(4);
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 4, 2);
    PngImage notWhole = indexedSheet(sheet);
    notWhole.width = 30;
    notWhole.pixels.resize(30 * static_cast<size_t>(notWhole.height));
    PngImage highValue = indexedSheet(sheet);
    highValue.palette.push_back({0, 0, 0}); // the colour of 0, but not a colour number
    highValue.pixels[static_cast<size_t>(17) * 32 + 20] = 16;
    const Palette withForeign = shuffledPalette();
    PngImage foreignEntry = repalettedSheet(sheet, withForeign);
    foreignEntry.pixels[static_cast<size_t>(30) * 32 + 9] = 0; // entry 0 is (3, 200, 77)
    PngImage beyondPalette = repalettedSheet(sheet, withForeign);
    beyondPalette.pixels[static_cast<size_t>(31) * 32 + 31] = 40;
    PngImage otherColour = rgbaSheet(sheet);
    otherColour.pixels[(static_cast<size_t>(3) * 32 + 1) * 4 + 1] ^= 1;
    PngImage seeThrough = rgbaSheet(sheet);
    seeThrough.pixels[3] = 254;
    const struct {
        const char* what;
        PngImage image;
        int count;
        std::string reason;
        bool paletteNotExported;
    } cases[] = {
        {"sides not multiples of 16", notWhole, 4, "not a whole number of 16 x 16 tiles", false},
        {"too few tiles", indexedSheet(sheet), 5, "holds 4 tiles, not 5", false},
        {"a value above 15", highValue, 4, "pixel (20, 17) has the value 16", false},
        {"a colour no tile has", otherColour, 4,
         "pixel (1, 3) is not one of the 16 tile colours: it is (", false},
        {"a pixel not opaque", seeThrough, 4, "pixel (0, 0) is not opaque", false},
        {"a palette entry no tile has", foreignEntry, 4,
         "pixel (9, 30) is not one of the 16 tile colours: its palette entry 0 is (3, 200, 77), "
         "and the sheet is read by colour",
         true},
        {"an index beyond the palette", beyondPalette, 4,
         "pixel (31, 31) has the value 40, beyond its palette of 40 colours", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> back = {1};
        TileSheetReading reading;
        const FileResult refused =
            readTileSheet(c.image, file.data(), file.size(), c.count, back, reading);
        EXPECT_EQ(refused.fault, FileFault::Damaged);
        EXPECT_EQ(refused.step, FileStep::Decode);
        EXPECT_NE(refused.why.find(c.reason), std::string::npos) << refused.why;
        EXPECT_EQ(reading.paletteNotExported, c.paletteNotExported);
    }
}

} // namespace
} // namespace rovan
