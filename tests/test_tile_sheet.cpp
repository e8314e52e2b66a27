#include "formats/tile_set.h"
#include "formats/tile_sheet.h"

#include <gtest/gtest.h>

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

PngImage indexedSheet(const TileSheet& sheet) {
    PngImage image;
    image.width = sheet.width;
    image.height = sheet.height;
    image.indexed = true;
    image.pixels = sheet.colours;
    return image;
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
        std::string why;
        ASSERT_TRUE(readTileSheet(indexedSheet(sheet), file.data(), file.size(), 37, back, why))
            << why;
        EXPECT_EQ(back, file);
    }
    // Tile 5's pixel (3, 2) is colour number (5 + 2 * 16 + 3) % 16 = 8, at (16 * 5 + 3, 2) in a
    // sheet of 16 columns.
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 37, 16);
    EXPECT_EQ(sheet.colours[2 * static_cast<size_t>(sheet.width) + 5 * 16 + 3], 8);
}

// The 16 colour numbers show as 13 colours; an RGBA sheet gives back what the current tile has
// where a colour is shared, else the lowest number that shows it.
TEST(TileSheet, SharedColoursTakeTheCurrentTilesNumberElseTheLowest) {
    const std::vector<uint8_t> file = tileFile(20);
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 20, 16);
    std::vector<uint8_t> back;
    std::string why;
    ASSERT_TRUE(readTileSheet(rgbaSheet(sheet), file.data(), file.size(), 20, back, why)) << why;
    EXPECT_EQ(back, file);

    // With no current file, 10 and 11 become 0, 12 becomes 1 and 15 becomes 13.
    ASSERT_TRUE(readTileSheet(rgbaSheet(sheet), nullptr, 0, 20, back, why)) << why;
    ASSERT_EQ(back.size(), file.size());
    const uint8_t lowest[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1, 13, 14, 13};
    uint8_t colours[TILE_PIXEL_BYTES] = {};
    uint8_t expected[TILE_PIXEL_BYTES] = {};
    for (int tile = 0; tile < 20; ++tile) {
        decodeTileColours(back.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile), colours);
        decodeTileColours(file.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile), expected);
        for (size_t p = 0; p < TILE_PIXEL_BYTES; ++p) {
            ASSERT_EQ(colours[p], lowest[expected[p]]) << "tile " << tile << " pixel " << p;
        }
    }
}

TEST(TileSheet, SheetsThatCannotBeTilesAreRefusedNamingThePixel) {
    const std::vector<uint8_t> file = tileFile(4);
    const TileSheet sheet = makeTileSheet(file.data(), file.size(), 4, 2);
    PngImage notWhole = indexedSheet(sheet);
    notWhole.width = 30;
    notWhole.pixels.resize(30 * static_cast<size_t>(notWhole.height));
    PngImage highValue = indexedSheet(sheet);
    highValue.pixels[static_cast<size_t>(17) * 32 + 20] = 16;
    PngImage otherColour = rgbaSheet(sheet);
    otherColour.pixels[(static_cast<size_t>(3) * 32 + 1) * 4 + 1] ^= 1;
    PngImage seeThrough = rgbaSheet(sheet);
    seeThrough.pixels[3] = 254;
    const struct {
        const char* what;
        PngImage image;
        int count;
        std::string reason;
    } cases[] = {
        {"sides not multiples of 16", notWhole, 4, "not a whole number of 16 x 16 tiles"},
        {"too few tiles", indexedSheet(sheet), 5, "holds 4 tiles, not 5"},
        {"a value above 15", highValue, 4, "pixel (20, 17) has the value 16"},
        {"a colour no tile has", otherColour, 4, "pixel (1, 3) is not one of the 16"},
        {"a pixel not opaque", seeThrough, 4, "pixel (0, 0) is not opaque"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> back = {1};
        std::string why;
        EXPECT_FALSE(readTileSheet(c.image, file.data(), file.size(), c.count, back, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

} // namespace
} // namespace rovan
