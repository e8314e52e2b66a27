#include "formats/level_tmx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rovan {
namespace {

// Cells of every kind: empty, tiles 0 to 1023, attribute bits alone and with a tile.
LevelMap sampleMap() {
    LevelMap map{};
    for (size_t i = 0; i < map.cells.size(); ++i) {
        if (i % 7 != 0) {
            map.cells[i] = static_cast<uint16_t>(((i * 37) % 1024) << MAP_TILE_SHIFT | (i % 64));
        }
    }
    map.cells[1] = 0x0015;                           // attribute bits only
    map.cells[2] = static_cast<uint16_t>(1023 << 6); // the highest tile
    return map;
}

TEST(LevelTmx, ALevelGoesOutAndComesBackCellForCell) {
    const LevelMap map = sampleMap();
    const TmxMap tmx = levelToTmx(map, "out-tiles.png", "out-attributes.png");
    EXPECT_EQ(tmx.width, 20);
    EXPECT_EQ(tmx.height, 300);
    ASSERT_EQ(tmx.tilesets.size(), 2u);
    EXPECT_EQ(tmx.tilesets[0].name, "tiles");
    EXPECT_EQ(tmx.tilesets[0].tileCount, 1024);
    EXPECT_EQ(tmx.tilesets[0].image, "out-tiles.png");
    EXPECT_EQ(tmx.tilesets[0].imageWidth, 256);
    EXPECT_EQ(tmx.tilesets[0].imageHeight, 1024);
    EXPECT_EQ(tmx.tilesets[1].firstGid, 1025u);
    ASSERT_EQ(tmx.layers.size(), 2u);
    EXPECT_TRUE(tmx.layers[0].visible);
    EXPECT_FALSE(tmx.layers[1].visible);
    // An empty cell shows tile 0; attribute bits of 0 leave the attribute layer empty.
    EXPECT_EQ(tmx.layers[0].gids[0], 1u);
    EXPECT_EQ(tmx.layers[1].gids[0], 0u);
    EXPECT_EQ(tmx.layers[0].gids[1], 1u);
    EXPECT_EQ(tmx.layers[1].gids[1], 1025u + 0x15);
    EXPECT_EQ(tmx.layers[0].gids[2], 1024u);

    LevelMap back{};
    std::string why;
    ASSERT_TRUE(tmxToLevel(tmx, nullptr, back, why)) << why;
    EXPECT_EQ(back.cells, map.cells);

    // Gid 0 in the tile layer is an empty cell too.
    TmxMap zero = tmx;
    zero.layers[0].gids[0] = 0;
    ASSERT_TRUE(tmxToLevel(zero, nullptr, back, why)) << why;
    EXPECT_EQ(back.cells[0], 0);
}

// Without the attribute layer the bits come from the current map, and only when asked.
TEST(LevelTmx, AttributeBitsAreNeverDroppedSilently) {
    const LevelMap map = sampleMap();
    TmxMap tmx = levelToTmx(map, "a.png", "b.png");
    tmx.layers.pop_back();
    LevelMap back{};
    std::string why;
    EXPECT_FALSE(tmxToLevel(tmx, nullptr, back, why));
    EXPECT_NE(why.find("--keep-attributes"), std::string::npos) << why;
    ASSERT_TRUE(tmxToLevel(tmx, &map, back, why)) << why;
    EXPECT_EQ(back.cells, map.cells);
}

TEST(LevelTmx, MapsALevelCannotHoldAreRefusedNamingTheCell) {
    const TmxMap good = levelToTmx(sampleMap(), "a.png", "b.png");
    const auto changed = [&](const std::function<void(TmxMap&)>& change) {
        TmxMap tmx = good;
        change(tmx);
        return tmx;
    };
    const struct {
        const char* what;
        TmxMap tmx;
        std::string reason;
    } cases[] = {
        {"wider", changed([](TmxMap& m) { m.width = 21; }), "21 x 300 cells"},
        {"infinite", changed([](TmxMap& m) { m.infinite = true; }), "infinite"},
        {"cells of 32 pixels", changed([](TmxMap& m) { m.tileWidth = 32; }), "32 x 16 pixels"},
        {"tiles of 8 pixels", changed([](TmxMap& m) { m.tilesets[0].tileHeight = 8; }),
         "16 x 8 pixels"},
        {"no tileset tiles", changed([](TmxMap& m) { m.tilesets[0].name = "mine"; }),
         "no tileset named \"tiles\""},
        {"no tile layer", changed([](TmxMap& m) { m.layers[0].name = "ground"; }),
         "no layer named \"tiles\""},
        {"a flipped cell", changed([](TmxMap& m) { m.layers[0].gids[2 * 20 + 3] |= 0x80000000u; }),
         "layer tiles, row 2, column 3: a flipped or rotated tile"},
        {"a gid of another tileset", changed([](TmxMap& m) { m.layers[0].gids[45] = 1030; }),
         "layer tiles, row 2, column 5: gid 1030 is not a tile of tileset \"tiles\""},
        {"a tile beyond 1023", changed([](TmxMap& m) {
             m.tilesets[0].tileCount = 2000;
             m.tilesets[1].firstGid = 3000;
             m.layers[1].gids.assign(6000, 0);
             m.layers[0].gids[299 * 20 + 19] = 1025;
         }),
         "row 299, column 19: tile 1024 is beyond the 1024"},
        {"an attribute of no value", changed([](TmxMap& m) { m.layers[1].gids[20] = 1025 + 64; }),
         "layer attributes, row 1, column 0: gid 1089"},
        {"a layer of other shape", changed([](TmxMap& m) {
             m.layers[1].width = 30;
             m.layers[1].height = 200;
         }),
         "layer \"attributes\" is 30 x 200 cells, not 20 x 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelMap back{};
        back.cells[0] = 77;
        std::string why;
        EXPECT_FALSE(tmxToLevel(c.tmx, nullptr, back, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(back.cells[0], 77); // the map is left as it was
    }
}

TEST(LevelTmx, TheAttributeSheetMarksEachValue) {
    const AttributeSheet sheet = makeAttributeSheet();
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 128);
    // The top left square of each tile is bit 0, the last of the second row bit 5; tile 0 is
    // blank.
    const auto at = [&](int value, int x, int y) {
        const int left = value % 8 * 16;
        const int top = value / 8 * 16;
        return sheet.indices[static_cast<size_t>(top + y) * 128 + static_cast<size_t>(left + x)];
    };
    for (int value = 0; value < 64; ++value) {
        SCOPED_TRACE(value);
        for (int bit = 0; bit < 6; ++bit) {
            const uint8_t colour = at(value, 4 + bit % 3 * 4, 5 + bit / 3 * 5);
            if (value == 0) {
                EXPECT_EQ(colour, 0);
            } else {
                EXPECT_EQ(colour, (value >> bit & 1) != 0 ? 2 : 3) << "bit " << bit;
            }
        }
    }
    EXPECT_LT(sheet.palette.size(), 256u);
}

} // namespace
} // namespace rovan
