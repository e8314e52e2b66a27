#include "formats/catalogue.h"
#include "formats/tile_set.h"
#include "test_support.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace rovan {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::array<uint8_t, TILE_PIXEL_BYTES>;

// The record of a tile whose colour numbers are `colours` (row after row): plane p of a row is
// the word of bit p of each pixel's colour, the leftmost pixel in the top bit, high byte first.
Bytes recordOf(const std::array<uint8_t, TILE_PIXEL_BYTES>& colours) {
    Bytes record(TILE_RECORD_BYTES, 0);
    for (int row = 0; row < TILE_SIZE_PX; ++row) {
        for (int plane = 0; plane < 4; ++plane) {
            unsigned word = 0;
            for (int column = 0; column < TILE_SIZE_PX; ++column) {
                if ((colours[static_cast<size_t>(row * TILE_SIZE_PX + column)] >> plane) & 1) {
                    word |= 0x8000U >> column;
                }
            }
            record[static_cast<size_t>(8 * row + 2 * plane)] = static_cast<uint8_t>(word >> 8);
            record[static_cast<size_t>(8 * row + 2 * plane + 1)] = static_cast<uint8_t>(word);
        }
    }
    return record;
}

Pixels decodeRecord(const Bytes& record) {
    Pixels pixels{};
    pixels.fill(0xEE);
    decodeTileRecord(record.data(), pixels.data());
    return pixels;
}

TEST(TileSetDecode, RecordsDecodeToPaletteIndices) {
    struct Case {
        const char* name;
        Bytes record;
        Pixels expected;
    };
    std::vector<Case> cases;
    {
        Case c{"all zero", Bytes(TILE_RECORD_BYTES, 0x00), {}};
        c.expected.fill(0);
        cases.push_back(c);
    }
    {
        Case c{"all 0xFF is colour 15", Bytes(TILE_RECORD_BYTES, 0xFF), {}};
        c.expected.fill(4);
        cases.push_back(c);
    }
    {
        // Row 3: plane 0 = 0x8000; row 9: plane 3 = 0x0001.
        Case c{"single bits", Bytes(TILE_RECORD_BYTES, 0x00), {}};
        c.record[8 * 3 + 0] = 0x80;
        c.record[8 * 9 + 7] = 0x01;
        c.expected.fill(0);
        c.expected[3 * 16 + 0] = 8;   // colour 1
        c.expected[9 * 16 + 15] = 11; // colour 8
        cases.push_back(c);
    }
    {
        // Every colour number once per row, shifted by the row, so that a swapped plane, byte
        // or bit order moves a colour to another place.
        std::array<uint8_t, TILE_PIXEL_BYTES> colours{};
        Case c{"every colour in every column", {}, {}};
        for (size_t i = 0; i < colours.size(); ++i) {
            colours[i] = static_cast<uint8_t>((i % 16 + i / 16) % 16);
            c.expected[i] = tileColourMap[colours[i]];
        }
        c.record = recordOf(colours);
        cases.push_back(c);
    }
    for (const int colour : {0, 10, 11}) {
        std::array<uint8_t, TILE_PIXEL_BYTES> colours{};
        colours.fill(static_cast<uint8_t>(colour));
        Case c{"colours 0, 10 and 11 are black", recordOf(colours), {}};
        c.expected.fill(0);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeRecord(c.record), c.expected);
    }
}

TEST(TileSetDecode, TheColourMapIsTheGamesTable) {
    const std::array<uint8_t, 16> expected = {0, 8, 12, 6, 9, 7, 3, 15, 11, 1, 0, 0, 8, 4, 14, 4};
    EXPECT_EQ(tileColourMap, expected);
}

class TileSetTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        std::vector<std::string> texts = test::sampleTexts();
        texts[CATALOGUE_TILES_NOT_OPENED] = "O%s";
        texts.resize(CATALOGUE_ENTRIES, "");
        texts[CATALOGUE_NO_TILES] = "T%s";
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        path = folder.path + "/mods.vga";
        std::strcpy(messageBuffer, "none");
    }

    std::string path;
};

// Tile i is all colour number i % 16, so each image names the record it came from.
Bytes tileFile(size_t size) {
    Bytes bytes;
    for (size_t tile = 0; bytes.size() < size; ++tile) {
        std::array<uint8_t, TILE_PIXEL_BYTES> colours{};
        colours.fill(static_cast<uint8_t>(tile % 16));
        const Bytes record = recordOf(colours);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.resize(size);
    return bytes;
}

TEST_F(TileSetTest, EveryWholeRecordBecomesAnImage) {
    const struct {
        size_t size;
        uint16_t tiles;
    } cases[] = {{128, 1}, {1000, 7}, {128 * 20, 20}, {128 * 25 + 127, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        test::writeFile(path, tileFile(c.size));
        ImageSet* set = loadTileSet(path.c_str());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->count, c.tiles);
        EXPECT_EQ(set->width, TILE_SIZE_PX);
        EXPECT_EQ(set->height, TILE_SIZE_PX);
        for (size_t tile = 0; tile < c.tiles; ++tile) {
            const uint8_t* pixels = set->pixels + tile * TILE_PIXEL_BYTES;
            const uint8_t expected = tileColourMap[tile % 16];
            for (size_t i = 0; i < TILE_PIXEL_BYTES; ++i) {
                ASSERT_EQ(pixels[i], expected) << "tile " << tile << " pixel " << i;
            }
        }
        freeImageSet(set);
    }
    EXPECT_STREQ(messageBuffer, "none");
}

TEST_F(TileSetTest, AFileWithoutAWholeRecordIsReported) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{127}}) {
        SCOPED_TRACE(size);
        test::writeFile(path, tileFile(size));
        uint8_t accent = 0;
        headlessPushAction([&] { accent = headlessPixel(66, 93); });
        test::push({false, ' '});
        std::strcpy(messageBuffer, "none");
        EXPECT_EQ(loadTileSet(path.c_str()), nullptr);
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(std::string(messageBuffer), "T" + path);
    }
}

// Missing, unreadable or not a regular file: the box that names the file, and no tiles.
TEST_F(TileSetTest, AFileThatCannotBeReadIsReported) {
    const struct {
        const char* what;
        bool readFails;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"missing", false, [](const std::string&) {}},
        {"read error", true, [](const std::string& p) { test::writeFile(p, tileFile(128 * 4)); }},
        {"FIFO", false, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"link to an endless device", false,
         [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make(path);
        std::optional<test::ScopedReadFault> fault;
        if (c.readFails) {
            fault.emplace(128);
        }
        uint8_t accent = 0;
        headlessPushAction([&] { accent = headlessPixel(66, 93); });
        test::push({false, ' '});
        EXPECT_EQ(loadTileSet(path.c_str()), nullptr);
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(std::string(messageBuffer), "O" + path);
    }
}

} // namespace
} // namespace rovan
