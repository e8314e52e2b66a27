/*
 * Checks the demo game generator against the program's own readers. The first test encodes
 * 16-colour tiles into the plane-by-plane records of a mods.vga file, then checks chosen record
 * bytes and both decoders. The fixture builds a fresh demo folder before each test. The tests then
 * read back the executable's game values and each sector's tile set, map, event file and event
 * statistics. They also require two runs to give the same files, even over an edited demo, and
 * expect the error to name a folder that cannot be made.
 */
#include "demo/demo_game.h"
#include "formats/event_file.h"
#include "formats/game_values.h"
#include "formats/map_file.h"
#include "formats/tile_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace rovan {
namespace {

// --- The mods.vga encoder ---

struct RecordCase {
    const char* name;
    // One colour index per pixel, stored row by row.
    TileColours colours;
    // Bytes of the record that must hold these values: (offset, value).
    std::vector<std::pair<size_t, uint8_t>> bytes;
};

// A tile whose pixels all have the same colour.
TileColours filled(uint8_t colour) {
    TileColours tile{};
    tile.fill(colour);
    return tile;
}

// Takes the tile by value and returns the copy with pixel (x, y) changed; pixels are stored row by
// row, TILE_SIZE_PX to a row.
TileColours with(TileColours tile, int x, int y, uint8_t colour) {
    tile[static_cast<size_t>(y) * TILE_SIZE_PX + static_cast<size_t>(x)] = colour;
    return tile;
}

// Colour (x + 3y) mod 16 puts all 16 colours in each row of 16 pixels, each row starting 3 colours
// later: row 0 runs 0 to 15, row 1 starts at 3.
TileColours everyColourEverywhere() {
    TileColours tile{};
    for (int y = 0; y < TILE_SIZE_PX; ++y) {
        for (int x = 0; x < TILE_SIZE_PX; ++x) {
            tile[static_cast<size_t>(y) * TILE_SIZE_PX + static_cast<size_t>(x)] =
                static_cast<uint8_t>((x + 3 * y) % 16);
        }
    }
    return tile;
}

TEST(TileRecord, EncodesTheColoursDrawnInTheFileLayoutAndDecodesThemBack) {
    // Each row takes 8 bytes, one 16-bit word per plane with plane 0 first, so row 15 starts at
    // byte 120 and the last byte is 127. Colour 10 is 1010 in binary and sets only planes 1 and 3,
    // so pixel 8 becomes the top bit of bytes 123 and 127. Colour 11 is 1011 and sets planes 0, 1
    // and 3, leaving bytes 4 and 5 at 0.
    const std::vector<RecordCase> cases = {
        // Plane 0 first, high byte first, the leftmost pixel in the top bit.
        {"colour 1 top left", with(filled(0), 0, 0, 1), {{0, 0x80}, {1, 0}, {2, 0}, {6, 0}}},
        // Plane 3 is the row's last word; pixel 15 is its lowest bit, in the second byte.
        {"colour 8 top right", with(filled(0), 15, 0, 8), {{0, 0}, {6, 0x00}, {7, 0x01}}},
        // Colours 10 and 11 show black, but their bits are stored all the same.
        {"colour 10 bottom row",
         with(filled(0), 8, 15, 10),
         {{120 + 2, 0x00}, {120 + 3, 0x80}, {120 + 6, 0x00}, {120 + 7, 0x80}}},
        {"colour 11 everywhere",
         filled(11),
         {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0}, {5, 0}, {6, 0xFF}, {127, 0xFF}}},
        {"colour 15 everywhere", filled(15), {{0, 0xFF}, {77, 0xFF}, {127, 0xFF}}},
        {"all sixteen colours", everyColourEverywhere(), {}},
        {"a tile of the demo", makeDemoSector(2).tiles[40], {}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t record[TILE_RECORD_BYTES] = {};
        // Every byte starts as 0x5A, so a byte the encoder did not write cannot pass for a written
        // 0 or 0xFF.
        std::fill(std::begin(record), std::end(record), uint8_t{0x5A});
        encodeTileRecord(c.colours.data(), record);
        for (const auto& [offset, value] : c.bytes) {
            EXPECT_EQ(record[offset], value) << "byte " << offset;
        }
        uint8_t pixels[TILE_PIXEL_BYTES] = {};
        // decodeTileRecord gives screen pixels through tileColourMap, and decodeTileColours gives
        // the stored 0 to 15. Both must match the source, which proves the round trip even for
        // colours that show black. ASSERT stops a case at its first wrong pixel.
        decodeTileRecord(record, pixels);
        uint8_t colours[TILE_PIXEL_BYTES] = {};
        decodeTileColours(record, colours);
        for (size_t i = 0; i < TILE_PIXEL_BYTES; ++i) {
            ASSERT_EQ(pixels[i], tileColourMap[c.colours[i]]) << "pixel " << i;
            ASSERT_EQ(colours[i], c.colours[i]) << "pixel " << i;
        }
    }
}

// --- The demo as the program reads it ---

class DemoGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Each test starts with a freshly made demo.
        ASSERT_EQ(makeDemoGame(demo.c_str(), error), 1) << error;
    }

    // work is declared before demo, so work.path already holds the folder when demo is initialised
    // from it.
    test::ScopedWorkFolder work;
    std::string demo = work.path + "/demo";
};

TEST_F(DemoGameTest, EveryFileReadsBackWithTheProgramsCodecs) {
    const std::string executable = demo + "/XENON2.EXE";
    ASSERT_TRUE(test::fileExists(executable));
    const std::vector<uint8_t> exe = test::readFile(executable);
    // The executable must be long enough to hold the whole game values block at
    // GAME_VALUES_OFFSET.
    EXPECT_GE(exe.size(), static_cast<size_t>(GAME_VALUES_OFFSET) + GAME_VALUES_BYTES);
    const std::string standIn = "ROVAN DEMO STAND-IN - NOT A GAME, NOT RUNNABLE\r\n";
    // The file must begin with exactly this text line, line end included.
    EXPECT_EQ(std::string(exe.begin(), exe.begin() + static_cast<long>(standIn.size())), standIn);
    GameValues values{};
    ASSERT_TRUE(readGameValues(demo.c_str(), values).ok());
    // readGameValues takes the demo folder and must find referenceValues there.
    EXPECT_EQ(values, referenceValues);

    std::set<size_t> tileCounts;
    for (int sector = 0; sector < DEMO_SECTOR_COUNT; ++sector) {
        SCOPED_TRACE("sector " + std::to_string(sector + 1));
        const std::string level = demo + "/s" + std::to_string(sector + 1);
        ASSERT_TRUE(test::fileExists(level + "/mods.vga"));
        ASSERT_TRUE(test::fileExists(level + "/map.cmp"));
        ASSERT_TRUE(test::fileExists(level + "/EVENTS.PC"));

        const size_t tileBytes = test::readFile(level + "/mods.vga").size();
        EXPECT_EQ(tileBytes % TILE_RECORD_BYTES, 0U);
        // The file must hold whole records only. The tile count is kept to compare sectors at the
        // end.
        const size_t tiles = tileBytes / TILE_RECORD_BYTES;
        EXPECT_GE(tiles, 60U);
        EXPECT_LE(tiles, 200U);
        tileCounts.insert(tiles);

        // Every cell that is not empty shows a tile of the set; the map is neither bare nor
        // solid, and uses a good part of the set.
        LevelMap map{};
        clearLevelMap(map);
        ASSERT_TRUE(readMapFile((level + "/map.cmp").c_str(), map).ok());
        size_t filledCells = 0;
        std::set<int> used;
        for (const uint16_t cell : map.cells) {
            if (cell == MAP_EMPTY_CELL) {
                continue;
            }
            ++filledCells;
            // The tile number sits in the cell's bits from MAP_TILE_SHIFT up. It must be at least
            // 1 and below this sector's tile count.
            const int tile = cell >> MAP_TILE_SHIFT;
            ASSERT_GT(tile, 0) << "tile 0 is what an empty cell shows";
            ASSERT_LT(static_cast<size_t>(tile), tiles);
            used.insert(tile);
        }
        // More than a fifth and fewer than four fifths of all cells are filled.
        EXPECT_GT(filledCells, MAP_CELL_COUNT / 5U);
        EXPECT_LT(filledCells, MAP_CELL_COUNT * 4U / 5U);
        EXPECT_GE(used.size(), 30U);

        // A few hundred events, rising through the level, some switched off, and the end
        // marker last.
        const std::vector<uint8_t> events = test::readFile(level + "/EVENTS.PC");
        // The file is whole records plus the end marker, so the marker is shorter than a record
        // and the integer division below leaves it out of count.
        ASSERT_EQ(events.size() % EVENT_RECORD_BYTES, static_cast<size_t>(EVENT_END_MARKER_BYTES));
        EXPECT_TRUE(std::all_of(events.end() - EVENT_END_MARKER_BYTES, events.end(),
                                [](uint8_t b) { return b == 0xFF; }));
        const size_t count = events.size() / EVENT_RECORD_BYTES;
        EXPECT_GE(count, 200U);
        EXPECT_LE(count, 500U);
        size_t inactive = 0;
        int previousPosition = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* r = events.data() + i * EVENT_RECORD_BYTES;
            // Both fields are little-endian signed 16-bit words: bytes 0x10 and 0x01 give position
            // 272. Positions must never fall and stay at most MAP_ROWS × TILE_SIZE_PX. An activity
            // of 0 marks a switched-off event.
            const int position = static_cast<int16_t>(r[0] | (r[1] << 8));
            const int activity = static_cast<int16_t>(r[2] | (r[3] << 8));
            ASSERT_GE(position, previousPosition) << "event " << i;
            ASSERT_LE(position, MAP_ROWS * TILE_SIZE_PX);
            ASSERT_GE(activity, 0);
            inactive += activity == 0 ? 1 : 0;
            previousPosition = position;
        }
        EXPECT_GT(inactive, 0U);
        EXPECT_LT(inactive, count / 4);

        // The program's own view of the active events: the ranges the modifications hold.
        EventStatistics statistics;
        ASSERT_TRUE(
            readEventStatistics(demo.c_str(), static_cast<uint16_t>(sector), statistics).ok());
        struct Range {
            int lowest, highest;
        };
        // In the order of the modifications: words 1, 3, 0 (in units of 16), 5, 6, 2, 4.
        const Range ranges[MODIFICATION_COUNT] = {{1, 50}, {1, 300}, {0, MAP_ROWS}, {0, 199},
                                                  {1, 30}, {1, 40},  {0, 199}};
        for (int m = 0; m < MODIFICATION_COUNT; ++m) {
            EXPECT_GE(statistics.pairs[m].minimum, ranges[m].lowest) << "modification " << m;
            EXPECT_LE(statistics.pairs[m].maximum, ranges[m].highest) << "modification " << m;
            // Each minimum must lie strictly below its maximum, so every modification varies
            // across the active events.
            EXPECT_LT(statistics.pairs[m].minimum, statistics.pairs[m].maximum)
                << "modification " << m;
        }
    }
    // Distinct counts in the set mean no two sectors share a tile count.
    EXPECT_EQ(tileCounts.size(), static_cast<size_t>(DEMO_SECTOR_COUNT))
        << "each sector has its own number of tiles";
}

TEST_F(DemoGameTest, IsTheSameOnEveryRunAndReplacesAnEarlierDemo) {
    const std::string again = work.path + "/again";
    std::string error;
    // The demo made in a second folder is the reference for the remade first one.
    ASSERT_EQ(makeDemoGame(again.c_str(), error), 1) << error;
    // Written over itself, with an edited map in the way.
    test::writeFile(demo + "/s3/map.cmp", {1, 2, 3});
    // Remade over itself, the demo must replace the three bytes written into s3/map.cmp, so all
    // four sampled files match the reference.
    ASSERT_EQ(makeDemoGame(demo.c_str(), error), 1) << error;
    for (const char* name : {"/XENON2.EXE", "/s1/mods.vga", "/s3/map.cmp", "/s5/EVENTS.PC"}) {
        EXPECT_EQ(test::readFile(demo + name), test::readFile(again + name)) << name;
    }
}

TEST_F(DemoGameTest, AFolderThatCannotBeMadeIsNamed) {
    // A plain file at the place of the folder makes plain/demo impossible to create, and the error
    // must contain that blocking path.
    test::writeFile(work.path + "/plain", {0});
    const std::string inside = work.path + "/plain/demo";
    std::string error;
    EXPECT_EQ(makeDemoGame(inside.c_str(), error), 0);
    EXPECT_NE(error.find(work.path + "/plain"), std::string::npos) << error;
}

} // namespace
} // namespace rovan
