#include "formats/level_tmx.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rovan {
namespace {

// A level import with no current map.cmp, the sector holding every tile a cell can name.
FileResult importLevel(const TmxMap& tmx, LevelMap& out, const LevelImport& import = {}) {
    std::vector<std::string> warnings;
    return tmxToLevel(tmx, import, out, warnings);
}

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
    ASSERT_TRUE(test::succeeded(importLevel(tmx, back)));
    EXPECT_EQ(back.cells, map.cells);

    // Gid 0 in the tile layer is an empty cell too.
    TmxMap zero = tmx;
    zero.layers[0].gids[0] = 0;
    ASSERT_TRUE(test::succeeded(importLevel(zero, back)));
    EXPECT_EQ(back.cells[0], 0);
}

// Without the attribute layer the bits come from the current map, and only when asked.
TEST(LevelTmx, AttributeBitsAreNeverDroppedSilently) {
    const LevelMap map = sampleMap();
    TmxMap tmx = levelToTmx(map, "a.png", "b.png");
    tmx.layers.pop_back();
    LevelMap back{};
    const FileResult refused = importLevel(tmx, back,
                                           {.current = &map,
                                            .keepAttributes = false,
                                            .tileCount = MAP_TILE_LIMIT,
                                            .ignoredLayers = {}});
    EXPECT_EQ(refused.fault, FileFault::Damaged);
    EXPECT_NE(refused.why.find("--keep-attributes"), std::string::npos) << refused.why;
    ASSERT_TRUE(test::succeeded(importLevel(tmx, back,
                                            {.current = &map,
                                             .keepAttributes = true,
                                             .tileCount = MAP_TILE_LIMIT,
                                             .ignoredLayers = {}})));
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
         "layer \"tiles\", x 3, y 2 (row 003/300 in the editor): a flipped or rotated tile"},
        {"a gid of another tileset", changed([](TmxMap& m) { m.layers[0].gids[45] = 1030; }),
         "layer \"tiles\", x 5, y 2 (row 003/300 in the editor): gid 1030 is not a tile of "
         "tileset \"tiles\""},
        {"a tile beyond 1023", changed([](TmxMap& m) {
             m.tilesets[0].tileCount = 2000;
             m.tilesets[1].firstGid = 3000;
             m.layers[1].gids.assign(6000, 0);
             m.layers[0].gids[299 * 20 + 19] = 1025;
         }),
         "x 19, y 299 (row 300/300 in the editor): tile 1024 is beyond the 1024"},
        {"an attribute of no value", changed([](TmxMap& m) { m.layers[1].gids[20] = 1025 + 64; }),
         "layer \"attributes\", x 0, y 1 (row 002/300 in the editor): gid 1089"},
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
        const FileResult refused = importLevel(c.tmx, back);
        EXPECT_EQ(refused.fault, FileFault::Damaged);
        EXPECT_EQ(refused.step, FileStep::Decode);
        EXPECT_NE(refused.why.find(c.reason), std::string::npos) << refused.why;
        EXPECT_EQ(back.cells[0], 77); // the map is left as it was
    }
}

// A further tile layer with a painted cell would lose that painting: refused, naming the layer
// and the cell, unless passed over on purpose; an empty one passes. What is no cell (object and
// image layers, properties) is passed over with a line each.
TEST(LevelTmx, WhatALevelCannotHoldIsRefusedOrSaid) {
    const TmxMap good = levelToTmx(sampleMap(), "a.png", "b.png");
    TmxMap tmx = good;
    TmxLayer decor;
    decor.name = "decor";
    decor.width = 20;
    decor.height = 300;
    decor.firstPainted = 12 * 20 + 3;
    decor.kept = false;
    TmxLayer empty = decor;
    empty.name = "empty";
    empty.firstPainted = -1;
    tmx.layers.push_back(empty);
    tmx.layers.push_back(decor);
    tmx.otherLayers.push_back({"object layer", "spawns"});
    tmx.otherLayers.push_back({"image layer", "sky"});
    tmx.propertyHolders = {"the map", "layer \"tiles\""};

    LevelMap back{};
    std::vector<std::string> warnings;
    const FileResult refused = tmxToLevel(tmx, {}, back, warnings);
    EXPECT_EQ(refused.fault, FileFault::Damaged);
    EXPECT_EQ(refused.why,
              "layer \"decor\" holds a painted cell at x 3, y 12 (row 013/300 in the "
              "editor), and a level keeps only the layers \"tiles\" and \"attributes\" "
              "(pass it over with --ignore-layer decor)");

    LevelImport ignoring;
    ignoring.ignoredLayers = {"decor"};
    ASSERT_TRUE(test::succeeded(tmxToLevel(tmx, ignoring, back, warnings)));
    EXPECT_EQ(back.cells, sampleMap().cells);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "object layer \"spawns\" cannot be kept in map.cmp; it is passed over",
                            "image layer \"sky\" cannot be kept in map.cmp; it is passed over",
                            "the custom properties of the map cannot be kept in map.cmp; they are "
                            "passed over",
                            "the custom properties of layer \"tiles\" cannot be kept in map.cmp; "
                            "they are passed over"}));
}

// A tile the sector lacks: a cell that held it already keeps it, a cell newly given one is
// refused, naming the cell.
TEST(LevelTmx, ANewCellOfATileTheSectorLacksIsRefused) {
    LevelMap current{};
    mapCell(current, 5, 5) = static_cast<uint16_t>(900 << MAP_TILE_SHIFT | 3);
    mapCell(current, 6, 6) = static_cast<uint16_t>(4 << MAP_TILE_SHIFT);
    const TmxMap same = levelToTmx(current, "a.png", "b.png");
    LevelMap back{};
    // 100 tiles: tile 900 is not among them, but cell (5, 5) held it before.
    LevelImport import;
    import.current = &current;
    import.tileCount = 100;
    ASSERT_TRUE(test::succeeded(importLevel(same, back, import)));
    EXPECT_EQ(back.cells, current.cells);

    TmxMap painted = same;
    painted.layers[0].gids[7 * 20 + 8] = TMX_TILES_FIRST_GID + 150;
    EXPECT_EQ(importLevel(painted, back, import).why,
              "layer \"tiles\", x 8, y 7 (row 008/300 in the editor): tile 150 is not in "
              "the sector, whose mods.vga holds 100 tiles");
    // Tile 99 is the sector's last.
    painted.layers[0].gids[7 * 20 + 8] = TMX_TILES_FIRST_GID + 99;
    EXPECT_TRUE(test::succeeded(importLevel(painted, back, import)));
    // A cell that held tile 900 given another tile the sector lacks is refused too.
    painted.layers[0].gids[5 * 20 + 5] = TMX_TILES_FIRST_GID + 901;
    const FileResult refused = importLevel(painted, back, import);
    EXPECT_EQ(refused.fault, FileFault::Damaged);
    EXPECT_NE(refused.why.find("x 5, y 5"), std::string::npos) << refused.why;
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
