#include "formats/tile_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
                const size_t pixel =
                    static_cast<size_t>(row) * TILE_SIZE_PX + static_cast<size_t>(column);
                if ((colours[pixel] >> plane) & 1) {
                    word |= 0x8000U >> column;
                }
            }
            const size_t at = 8 * static_cast<size_t>(row) + 2 * static_cast<size_t>(plane);
            record[at] = static_cast<uint8_t>(word >> 8);
            record[at + 1] = static_cast<uint8_t>(word);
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

class TileSetTest : public ::testing::Test {
  protected:
    // Loads the tile file, expecting `fault` and, with it, `setFault` and the reason `why`; the
    // tiles, which the caller frees.
    ImageSet* load(FileFault fault, ImageSetFault setFault = ImageSetFault::None,
                   const std::string& why = "") {
        ImageSet* tiles = reinterpret_cast<ImageSet*>(this); // must be set by the call
        const FileResult result = loadTileSet(path.c_str(), tiles);
        EXPECT_EQ(result.fault, fault);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(imageSetFaultOf(result), setFault);
        EXPECT_EQ(result.why, why);
        EXPECT_EQ(tiles == nullptr, fault != FileFault::None);
        return tiles;
    }

    test::ScopedWorkFolder folder;
    std::string path = folder.path + "/mods.vga";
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
    } cases[] = {{TILE_RECORD_BYTES, 1},
                 {1000, 7},
                 {TILE_RECORD_BYTES * 20, 20},
                 {TILE_RECORD_BYTES * 25 + 127, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        test::writeFile(path, tileFile(c.size));
        ImageSet* set = load(FileFault::None);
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
}

TEST_F(TileSetTest, AFileWithoutAWholeRecordIsReported) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{127}}) {
        SCOPED_TRACE(size);
        test::writeFile(path, tileFile(size));
        EXPECT_EQ(
            load(FileFault::Damaged, ImageSetFault::Empty, "it holds no whole tile of 128 bytes"),
            nullptr);
    }
}

// Missing, unreadable or not a regular file: the fault that names the file, and no tiles.
TEST_F(TileSetTest, AFileThatCannotBeReadIsReported) {
    const struct {
        const char* what;
        bool readFails;
        std::function<void(const std::string&)> make;
        FileFault fault;
    } cases[] = {
        {"missing", false, [](const std::string&) {}, FileFault::NotOpened},
        {"read error", true,
         [](const std::string& p) { test::writeFile(p, tileFile(TILE_RECORD_BYTES * 4)); },
         FileFault::ReadFailed},
        {"no regular file", false,
         [](const std::string& p) { ASSERT_TRUE(test::makeNonRegularFile(p)); },
         FileFault::NotRegular},
#ifndef _WIN32
        {"link to an endless device", false,
         [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); },
         FileFault::NotRegular},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make(path);
        std::optional<test::ScopedReadFault> fault;
        if (c.readFails) {
            fault.emplace(128);
        }
        EXPECT_EQ(load(c.fault), nullptr);
    }
}

} // namespace
} // namespace rovan
