/*
 * Tests reading and writing Tiled TMX maps. parseTmx turns a document's bytes and a tileset loader
 * into a TmxMap, encodeTmx writes a TmxMap back as text, and readTiledMapFile reads a map and its
 * tileset files from disk. Local helpers build a small map around a chosen <data> element and pack
 * gid bytes through zlib, gzip or zstd. Each test then compares parsed gids, tilesets and layer
 * lists, or the exact refusal text, against known values. The file ends by building the seed
 * inputs for the TMX fuzz target and checking that each one parses or is refused as meant.
 */
#include "formats/tmj.h"
#include "formats/tmx.h"
#include "test_support.h"
#include "tiled_map_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace rovan {
namespace {

using test::base64;
using test::Bytes;
using test::bytesOf;
using test::Files;
using test::littleEndianBytes;
using test::loaderOf;
using test::writePng;

// Runs parseTmx over `text` with a loader that serves `files` and returns whether the map was
// read. test::readOrRefused leaves the refusal text in `why`, and `why` stays empty on success, as
// the first test checks. With the default of no files, any external tileset fails to open.
bool parse(std::string_view text, TmxMap& map, std::string& why, const Files& files = {}) {
    const Bytes bytes = bytesOf(text);
    return test::readOrRefused(parseTmx(bytes.data(), bytes.size(), loaderOf(files), map), why);
}

// The three compressions a base64 <data> element may name. codecName gives the attribute value
// used for each.
enum class Codec { Zlib, Gzip, Zstd };

// `count` repeats of `chunk` through the codec, fed a chunk at a time, so that a stream of a
// great many bytes is made without holding them; the zstd frame then gives no content size.
Bytes pack(Codec codec, const Bytes& chunk, size_t count = 1) {
    Bytes out;
    // zstd goes through the streaming API instead of a one-shot call, so the whole input never has
    // to exist at once.
    if (codec == Codec::Zstd) {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        Bytes buffer(ZSTD_CStreamOutSize());
        // The loop runs count + 1 passes. Passes 0 to count - 1 each feed one chunk with
        // ZSTD_e_continue, and the last pass feeds an empty input with ZSTD_e_end to close the
        // frame.
        for (size_t i = 0; i <= count; ++i) {
            const bool last = i == count;
            ZSTD_inBuffer input{chunk.data(), last ? 0 : chunk.size(), 0};
            size_t left = 0;
            // A continue pass drains output until the chunk is fully consumed. The end pass
            // repeats until compressStream2 reports 0 bytes still to flush, since one output
            // buffer may not hold the frame's tail.
            do {
                ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
                left = ZSTD_compressStream2(context, &output, &input,
                                            last ? ZSTD_e_end : ZSTD_e_continue);
                EXPECT_FALSE(ZSTD_isError(left));
                // Only the first output.pos bytes of the buffer were written in this pass.
                out.insert(out.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(output.pos));
            } while (last ? left != 0 : input.pos < input.size);
        }
        ZSTD_freeCCtx(context);
        return out;
    }
    // zlib and gzip share deflate. The window bits MAX_WBITS + 16 make deflate wrap the stream in
    // a gzip header and trailer instead of zlib's.
    z_stream stream{};
    // The fastest level: a bomb of many megabytes is made in a tenth of a second.
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED,
                           codec == Codec::Gzip ? MAX_WBITS + 16 : MAX_WBITS, 8,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    // A 64 KiB output buffer per deflate call; the packed stream accumulates in `out`.
    Bytes buffer(1 << 16);
    for (size_t i = 0; i <= count; ++i) {
        const bool last = i == count;
        // zlib's next_in is not const, though deflate only reads through it.
        stream.next_in = const_cast<Bytef*>(chunk.data());
        // The last pass gives no input and asks for Z_FINISH, which flushes and writes the
        // trailer.
        stream.avail_in = last ? 0 : static_cast<uInt>(chunk.size());
        int status = Z_OK;
        // With Z_NO_FLUSH, a pass stops once deflate leaves output space unused, which means it
        // has taken all the input. With Z_FINISH it repeats until deflate returns Z_STREAM_END.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // buffer.end() - avail_out is one past the last byte deflate wrote into the buffer.
            out.insert(out.end(), buffer.begin(),
                       buffer.end() - static_cast<std::ptrdiff_t>(stream.avail_out));
        } while (last ? status != Z_STREAM_END : stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Gives the compression attribute value, also used as the trace name and inside the expected
// refusal text.
const char* codecName(Codec codec) {
    return codec == Codec::Zlib ? "zlib" : codec == Codec::Gzip ? "gzip" : "zstd";
}

// A 4 x 2 map of 16 x 16 pixel cells, one embedded tileset, one layer "ground" whose <data>
// element is `data`.
std::string mapWithData(const std::string& data,
                        const std::string& layerSize = R"(width="4" height="2")") {
    // `layerSize` replaces the layer's width and height attributes, so a test can give a layer a
    // size that disagrees with its data or is no number at all. The default matches the map's 4 x
    // 2.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="4" height="2" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="tiles" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tiles.png" width="64" height="32"/>
 </tileset>
 <layer id="1" name="ground" )" +
           layerSize + R"(>
  )" + data +
           R"(
 </layer>
</map>
)";
}

// Every flag bit, alone and together, and empty cells.
const std::vector<uint32_t> FLAGGED = {1,          2,          0,          0x80000003,
                                       0x40000004, 0x20000001, 0x10000002, 0xF0000004};

// The shared Tiled-map comparison, then the stamp as well, so round trips also prove the stamp
// survives.
void expectSameMap(const TmxMap& expected, const TmxMap& actual) {
    test::expectSameTiledMap(expected, actual);
    EXPECT_EQ(actual.stamp, expected.stamp);
}

// Every encoding must give exactly FLAGGED. The flag bits must come through unmasked: 0x80000003,
// for example, is written 2147483651 in CSV.
TEST(TmxParse, EveryDataEncodingGivesTheSameGids) {
    // FLAGGED as 32 little-endian bytes, four per gid, the byte layout that base64 data carries.
    const Bytes raw = littleEndianBytes(FLAGGED);
    // Builds a base64 <data> element. The compression attribute is left out when `compression` is
    // empty.
    const auto base64Data = [](const std::string& compression, const Bytes& bytes) {
        // Indented as Tiled writes it.
        return R"(<data encoding="base64")" +
               (compression.empty() ? "" : R"( compression=")" + compression + "\"") + ">\n   " +
               base64(bytes) + "\n  </data>";
    };
    // 8 gids make 32 bytes. Since 32 mod 3 = 2, base64 ends them with one '=' after 43 characters.
    // Dropping it makes the parser accept a length that is no multiple of 4.
    std::string padless = base64(raw);
    padless.erase(padless.find('='));
    struct Case {
        const char* name;
        std::string data;
    };
    // The CSV cases show that spaces, tabs, CR and LF around values are ignored and that CDATA is
    // read as text. In the XML-tile case, a <tile> with no gid is an empty cell.
    const std::vector<Case> cases = {
        {"csv as Tiled writes it",
         "<data encoding=\"csv\">\n1,2,0,2147483651,\n1073741828,536870913,268435458,4026531844\n"
         "</data>"},
        {"csv with spaces, tabs and CRLF",
         "<data encoding=\"csv\"> 1 ,\t2,0 ,2147483651,\r\n  1073741828,536870913 ,"
         "268435458,\t4026531844 </data>"},
        {"csv in CDATA", "<data encoding=\"csv\"><![CDATA[1,2,0,2147483651,1073741828,"
                         "536870913,268435458,4026531844]]></data>"},
        {"base64", base64Data("", raw)},
        {"base64 without padding", "<data encoding=\"base64\">" + padless + "</data>"},
        {"base64 zlib", base64Data("zlib", pack(Codec::Zlib, raw))},
        {"base64 gzip", base64Data("gzip", pack(Codec::Gzip, raw))},
        {"base64 zstd", base64Data("zstd", pack(Codec::Zstd, raw))},
        {"XML tiles, 0 as a missing gid",
         R"(<data><tile gid="1"/><tile gid="2"/><tile/><tile gid="2147483651"/>)"
         R"(<tile gid="1073741828"/><tile gid="536870913"/><tile gid="268435458"/>)"
         R"(<tile gid="4026531844"/></data>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmxMap map;
        std::string why;
        ASSERT_TRUE(parse(mapWithData(c.data), map, why)) << why;
        // A successful parse leaves no message behind.
        EXPECT_TRUE(why.empty());
        ASSERT_EQ(map.layers.size(), 1u);
        EXPECT_EQ(map.layers[0].gids, FLAGGED);
    }
}

// Map, tileset and layer attributes land in TmxMap fields. &amp; in a name is unescaped, a tileset
// with no <image> keeps an empty image path and zero sizes, and visible="0" clears only that
// layer's flag.
TEST(TmxParse, ReadsTheMapAndItsEmbeddedTilesets) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="isometric" width="3" height="1" tilewidth="32" tileheight="16" infinite="0">
 <tileset firstgid="1" name="tiles &amp; more" tilewidth="32" tileheight="16" tilecount="6" columns="2">
  <image source="art/tiles.png" width="64" height="48"/>
 </tileset>
 <tileset firstgid="7" name="bare" tilewidth="8" tileheight="8" tilecount="0" columns="0"/>
 <layer id="1" name="shown" width="3" height="1"><data encoding="csv">1,0,7</data></layer>
 <layer id="2" name="hidden" width="3" height="1" visible="0"><data encoding="csv">0,0,0</data></layer>
</map>)";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why)) << why;
    TmxMap expected;
    expected.orientation = "isometric";
    expected.width = 3;
    expected.height = 1;
    expected.tileWidth = 32;
    expected.tileHeight = 16;
    // Tileset fields in order: firstgid, name, tile width and height, tilecount, columns, image
    // path, image width and height, and the tileset file it came from, empty for one embedded in
    // the map.
    expected.tilesets = {{1, "tiles & more", 32, 16, 6, 2, "art/tiles.png", 64, 48, ""},
                         {7, "bare", 8, 8, 0, 0, "", 0, 0, ""}};
    // Layer fields in order: name, width, height, visible, then the gids row by row.
    expected.layers = {{"shown", 3, 1, true, {1, 0, 7}}, {"hidden", 3, 1, false, {0, 0, 0}}};
    expectSameMap(expected, map);
}

// External tilesets are asked of the loader once each, in document order, by the source exactly as
// written. Their image path stays as the tileset file gives it, not joined to the tileset file's
// folder. An embedded tileset between two external ones keeps its place and firstgid.
TEST(TmxParse, ExternalTilesetsComeThroughTheLoader) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="1" source="sets/tiles.tsx"/>
 <tileset firstgid="1025" name="inline" tilewidth="16" tileheight="16" tilecount="4" columns="2">
  <image source="inline.png" width="32" height="32"/>
 </tileset>
 <tileset firstgid="1029" source="marks.tsx"/>
 <layer name="ground" width="2" height="1"><data encoding="csv">1024,1029</data></layer>
</map>)";
    const Files files = {
        {"sets/tiles.tsx", R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="tiles" tilewidth="16" tileheight="16" tilecount="1024" columns="32">
 <image source="tiles.png" width="512" height="512"/>
</tileset>)"},
        {"marks.tsx",
         R"(<tileset name="marks" tilewidth="16" tileheight="16" tilecount="64" columns="8">)"
         R"(<image source="marks.png" width="128" height="128"/></tileset>)"},
    };
    // loaderOf appends each name it is asked for to `asked`.
    std::vector<std::string> asked;
    const Bytes bytes = bytesOf(text);
    TmxMap map;
    ASSERT_TRUE(
        test::succeeded(parseTmx(bytes.data(), bytes.size(), loaderOf(files, &asked), map)));
    // The embedded tileset makes no request of the loader.
    EXPECT_EQ(asked, (std::vector<std::string>{"sets/tiles.tsx", "marks.tsx"}));
    TmxMap expected;
    expected.width = 2;
    expected.height = 1;
    expected.tileWidth = 16;
    expected.tileHeight = 16;
    expected.tilesets = {
        {1, "tiles", 16, 16, 1024, 32, "tiles.png", 512, 512, "sets/tiles.tsx"},
        {1025, "inline", 16, 16, 4, 2, "inline.png", 32, 32, ""},
        {1029, "marks", 16, 16, 64, 8, "marks.png", 128, 128, "marks.tsx"},
    };
    // Gid 1024 is the last tile of the first tileset, and 1029 is the first of "marks".
    expected.layers = {{"ground", 2, 1, true, {1024, 1029}}};
    expectSameMap(expected, map);
}

// Groups are walked depth first, so the tile layers a to e come out in document order. Object
// layers, image layers and an empty <group/> add nothing to `layers`.
TEST(TmxParse, LayersInGroupsComeInDocumentOrder) {
    const auto layer = [](const char* name, const char* gid) {
        return std::string(R"(<layer name=")") + name +
               R"(" width="1" height="1"><data encoding="csv">)" + gid + "</data></layer>";
    };
    const std::string text = R"(<map width="1" height="1" tilewidth="16" tileheight="16">)" +
                             layer("a", "1") +
                             R"(<objectgroup name="objects"/><group name="outer">)" +
                             layer("b", "2") + R"(<group name="inner" visible="0">)" +
                             layer("c", "3") + R"(</group><imagelayer name="picture"/>)" +
                             layer("d", "4") + "</group><group/>" + layer("e", "5") + "</map>";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why)) << why;
    ASSERT_EQ(map.layers.size(), 5u);
    for (size_t i = 0; i < map.layers.size(); ++i) {
        // Layer i is named by the letter 'a' + i and holds the single gid i + 1, so order and
        // content are checked together.
        EXPECT_EQ(map.layers[i].name, std::string(1, static_cast<char>('a' + i)));
        EXPECT_EQ(map.layers[i].gids, std::vector<uint32_t>{static_cast<uint32_t>(i + 1)});
        // A layer keeps its own flag, also in a hidden group.
        EXPECT_TRUE(map.layers[i].visible);
    }
}

// What a level cannot carry is named: object and image layers, properties wherever they are;
// a tile layer the caller does not keep is checked for its first painted cell and dropped; a
// tileset file named twice is read once.
TEST(TmxParse, WhatALevelCannotCarryIsNamed) {
    const std::string text =
        R"(<map width="3" height="2" tilewidth="16" tileheight="16">)"
        R"(<properties><property name="author" value="me"/></properties>)"
        R"(<tileset firstgid="1" source="t.tsx"/><tileset firstgid="9" source="t.tsx"/>)"
        R"(<layer name="tiles" width="3" height="2"><properties><property name="x"/></properties>)"
        R"(<data encoding="csv">1,1,1,1,1,1</data></layer>)"
        R"(<objectgroup name="spawns"><properties/></objectgroup>)"
        R"(<group name="g"><properties><property name="y"/></properties>)"
        R"(<layer name="decor" width="3" height="2"><data encoding="csv">0,0,0,0,2,0</data></layer>)"
        R"(<layer name="blank" width="3" height="2"><data encoding="csv">0,0,0,0,0,0</data></layer>)"
        R"(<imagelayer name="sky"><properties><property name="z"/></properties></imagelayer>)"
        R"(</group></map>)";
    const Files files = {{"t.tsx", R"(<tileset name="t" tilewidth="16" tileheight="16" )"
                                   R"(tilecount="8" columns="4"/>)"}};
    std::vector<std::string> asked;
    const Bytes bytes = bytesOf(text);
    TmxMap map;
    TmxReadOptions options;
    // Only the layer named "tiles" keeps its gids. Every other tile layer is read only far enough
    // to find its first painted cell.
    options.keep = [](const std::string& name) { return name == "tiles"; };
    ASSERT_TRUE(test::succeeded(
        parseTmx(bytes.data(), bytes.size(), loaderOf(files, &asked), map, options)));
    // t.tsx is named by two tilesets but asked for once. The second entry is still filled from it,
    // with its own firstgid of 9 and the file's tilecount of 8.
    EXPECT_EQ(asked, std::vector<std::string>{"t.tsx"});
    ASSERT_EQ(map.tilesets.size(), 2u);
    EXPECT_EQ(map.tilesets[1].firstGid, 9u);
    EXPECT_EQ(map.tilesets[1].tileCount, 8);

    ASSERT_EQ(map.layers.size(), 3u);
    EXPECT_TRUE(map.layers[0].kept);
    EXPECT_EQ(map.layers[0].gids.size(), 6u);
    // firstPainted is the index of the first nonzero gid. "tiles" starts with 1, giving 0; "decor"
    // reads 0,0,0,0,2,0, giving 4; "blank" has none, giving -1.
    EXPECT_EQ(map.layers[0].firstPainted, 0);
    EXPECT_FALSE(map.layers[1].kept);
    // A layer that is not kept holds no gids even though its data had six.
    EXPECT_TRUE(map.layers[1].gids.empty());
    EXPECT_EQ(map.layers[1].firstPainted, 4);
    EXPECT_EQ(map.layers[2].firstPainted, -1);
    // Object and image layers are named by kind and name in document order, including the one
    // inside the group.
    ASSERT_EQ(map.otherLayers.size(), 2u);
    EXPECT_EQ(map.otherLayers[0].kind, "object layer");
    EXPECT_EQ(map.otherLayers[0].name, "spawns");
    EXPECT_EQ(map.otherLayers[1].kind, "image layer");
    EXPECT_EQ(map.otherLayers[1].name, "sky");
    // An empty <properties> holds none.
    EXPECT_EQ(map.propertyHolders,
              (std::vector<std::string>{"the map", "layer \"tiles\"", "group \"g\"",
                                        "image layer \"sky\""}));
}

// A TMX map may name a tileset file in Tiled's JSON; a tileset whose image would hold more
// tiles than a count can say is refused, its arithmetic never overflowing.
TEST(TmxParse, TilesetFilesOfEitherFormatAndHugeImages) {
    // The .tsj source is read as JSON. The tileset's fields come from the JSON keys, and its
    // source stays as written.
    const std::string text =
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="t.tsj"/>)"
        R"(<layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer></map>)";
    const Files files = {{"t.tsj", R"({"name": "t", "tilewidth": 16, "tileheight": 16,
        "tilecount": 4, "columns": 2, "image": "t.png", "imagewidth": 32, "imageheight": 32,
        "type": "tileset"})"}};
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why, files)) << why;
    ASSERT_EQ(map.tilesets.size(), 1u);
    EXPECT_EQ(map.tilesets[0].name, "t");
    EXPECT_EQ(map.tilesets[0].tileCount, 4);
    EXPECT_EQ(map.tilesets[0].source, "t.tsj");

    // With margin and spacing 0, an image of 2147483647 x 2147483647 one-pixel tiles holds
    // 2147483647² = 4611686014132420609 tiles. That number must be computed exactly, not wrapped,
    // and then refused.
    const std::string huge =
        R"(<map width="1" height="1" tilewidth="1" tileheight="1"><tileset firstgid="1" name="h" )"
        R"(tilewidth="1" tileheight="1" margin="0" spacing="0"><image source="h.png" )"
        R"(width="2147483647" height="2147483647"/></tileset></map>)";
    EXPECT_FALSE(parse(huge, map, why));
    EXPECT_EQ(why, "tileset 1: its image holds 4611686014132420609 tiles, more than a tileset "
                   "may have");
    // Margins and spacing as large as the image leave room for no tile. Although each value is the
    // largest int, the count comes to 0 and the map is accepted.
    const std::string margins =
        R"(<map width="1" height="1" tilewidth="1" tileheight="1"><tileset firstgid="1" name="h" )"
        R"(tilewidth="1" tileheight="1" margin="2147483647" spacing="2147483647"><image )"
        R"(source="h.png" width="2147483647" height="2147483647"/></tileset></map>)";
    ASSERT_TRUE(parse(margins, map, why)) << why;
    EXPECT_EQ(map.tilesets[0].tileCount, 0);
}

// However small the file, the layers of a map are bounded in all: four layers of 2048 x 2048
// cells are the most, and a map with a fifth is refused before any layer is decoded; layers
// not kept take no memory once checked.
TEST(TmxParse, TheLayersOfAMapAreBoundedTogether) {
    // 16 MiB of zeros packed into a few KiB. 2048 x 2048 cells at 4 bytes each is exactly 16 MiB,
    // so each layer's data matches its stated size.
    const std::string zeros = base64(pack(Codec::Zstd, Bytes(1 << 20, 0), 16));
    std::string text = R"(<map width="2048" height="2048" tilewidth="16" tileheight="16">)";
    for (int i = 1; i <= 5; ++i) {
        text += R"(<layer name="l)" + std::to_string(i) +
                R"(" width="2048" height="2048"><data encoding="base64" compression="zstd">)" +
                zeros + "</data></layer>";
    }
    text += "</map>";
    // The whole text stays under 64 KiB, so the refusal can only come from the layers' stated
    // sizes, not from the file's.
    ASSERT_LT(text.size(), size_t{64} << 10);
    TmxMap map;
    std::string why;
    const Bytes bytes = bytesOf(text);
    TmxReadOptions options;
    // No layer is kept, so even the four accepted layers would hold no gids.
    options.keep = [](const std::string&) { return false; };
    EXPECT_FALSE(
        test::readOrRefused(parseTmx(bytes.data(), bytes.size(), loaderOf({}), map, options), why));
    // Four layers of 4194304 cells make 16777216 cells, the limit itself. The fifth layer passes
    // it, and the message names that layer.
    EXPECT_EQ(why, "layer \"l5\" brings the map's layers to more than the 16777216 cells they "
                   "may have together");

    // Refused before any layer is decoded: a first layer whose data cannot decode is not met.
    const std::string broken =
        std::string(R"(<data encoding="base64" compression="zstd">)") + "@@@@" + "</data>";
    // Replaces the first <data> element, l1's, with one that cannot decode. The + 7 reaches past
    // the seven characters of "</data>".
    std::string spoiled = text;
    spoiled.replace(spoiled.find(R"(<data )"), spoiled.find("</data>") + 7 - spoiled.find("<data "),
                    broken);
    const Bytes spoiledBytes = bytesOf(spoiled);
    // Parsed without the keep option, so the refusal does not depend on layers being dropped.
    EXPECT_FALSE(test::readOrRefused(
        parseTmx(spoiledBytes.data(), spoiledBytes.size(), loaderOf({}), map), why));
    EXPECT_EQ(why, "layer \"l5\" brings the map's layers to more than the 16777216 cells they "
                   "may have together");
    // With four layers the first one's data is met.
    const std::string four = spoiled.substr(0, spoiled.find(R"(<layer name="l5")")) + "</map>";
    const Bytes fourBytes = bytesOf(four);
    EXPECT_FALSE(
        test::readOrRefused(parseTmx(fourBytes.data(), fourBytes.size(), loaderOf({}), map), why));
    EXPECT_EQ(why, "layer \"l1\": base64 data does not decode");
}

// A map or tileset file larger than any level can need is refused from its size, unread: no
// read is made of it (a read fault set up for the test would show one).
TEST(TmxFile, FilesLargerThanALevelNeedsAreRefusedUnread) {
    // The test's files are made in a folder of its own.
    test::ScopedWorkFolder folder;
    const std::string mapText =
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="t.tsx"/>)"
        R"(<layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer></map>)";
    test::writeFile("big.tmx", {});
    // resize_file makes the file one byte over the limit, 33554433 bytes, without writing its
    // contents.
    std::filesystem::resize_file("big.tmx", uintmax_t{TMX_MAP_FILE_BYTES_MAX} + 1);
    test::writeFile("level.tmx", bytesOf(mapText));
    test::writeFile("t.tsx", {});
    // The tileset limit is 8 MiB, and 8388609 bytes is one byte over it.
    std::filesystem::resize_file("t.tsx", uintmax_t{TMX_TILESET_FILE_BYTES_MAX} + 1);
    TmxMap map;
    {
        test::ScopedReadFault noRead(0);
        const FileResult result = readTiledMapFile("big.tmx", map);
        // Oversize counts as damage, not as a failure to open.
        EXPECT_EQ(result.fault, FileFault::Damaged);
        EXPECT_EQ(result.why, "it is 33554433 bytes, more than the 32 MiB such a file can need");
        EXPECT_EQ(noRead.failures(), 0);
    }
    // A tileset that is too large fails the map. Its own message is nested in parentheses after
    // the tileset's source.
    const FileResult result = readTiledMapFile("level.tmx", map);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_EQ(result.why,
              "tileset \"t.tsx\" cannot be read (t.tsx is damaged: it is 8388609 bytes, "
              "more than the 8 MiB such a file can need)");
}

// In an infinite map, a layer's <chunk> data is not read into gids and a layer may have no <data>
// at all. The same missing <data> is refused in a finite map, as RefusalsSayWhy shows.
TEST(TmxParse, AnInfiniteMapNeedsNoData) {
    const std::string text =
        R"(<map orientation="orthogonal" width="30" height="20" tilewidth="16" tileheight="16" infinite="1">
 <layer name="chunks" width="30" height="20">
  <data encoding="csv"><chunk x="-16" y="0" width="16" height="16">1,2,3</chunk></data>
 </layer>
 <layer name="nothing" width="30" height="20" visible="0"/>
</map>)";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why)) << why;
    EXPECT_TRUE(map.infinite);
    ASSERT_EQ(map.layers.size(), 2u);
    EXPECT_EQ(map.layers[0].name, "chunks");
    EXPECT_EQ(map.layers[0].width, 30);
    // The layer keeps its stated width of 30 while holding no gids.
    EXPECT_TRUE(map.layers[0].gids.empty());
    EXPECT_FALSE(map.layers[1].visible);
}

// Files from before Tiled 0.13 give neither tilecount nor columns: the tiles that fit in the
// image between its margin and spacing count, as Tiled counts them.
TEST(TmxParse, OldTilesetsWithoutCountsCountTheirImage) {
    // The image is 64 x 32 with 16-pixel tiles. Plain, that gives 4 columns and 2 rows, 8 tiles.
    // With margin 1 and spacing 2, (64 - 2 + 2) / 18 = 3 columns and (32 - 2 + 2) / 18 = 1 row, 3
    // tiles. A given columns="2" is kept and times 2 rows gives 4.
    const struct {
        const char* attributes;
        int columns;
        int count;
    } cases[] = {
        {R"(tilewidth="16" tileheight="16")", 4, 8},
        {R"(tilewidth="16" tileheight="16" margin="1" spacing="2")", 3, 3},
        {R"(tilewidth="16" tileheight="16" columns="2")", 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::string text = mapWithData(R"(<data encoding="csv">1,2,3,4,5,6,7,8</data>)");
        const std::string tileset =
            R"(name="tiles" tilewidth="16" tileheight="16" tilecount="8" columns="4")";
        // Swaps the embedded tileset's attributes for the case's, dropping tilecount and columns.
        text.replace(text.find(tileset), tileset.size(),
                     std::string(R"(name="tiles" )") + c.attributes);
        TmxMap map;
        std::string why;
        ASSERT_TRUE(parse(text, map, why)) << why;
        ASSERT_EQ(map.tilesets.size(), 1u);
        EXPECT_EQ(map.tilesets[0].columns, c.columns);
        EXPECT_EQ(map.tilesets[0].tileCount, c.count);
    }
}

TEST(TmxParse, RefusalsSayWhy) {
    const Bytes raw = littleEndianBytes(FLAGGED);
    const auto data = [](const char* attributes, const std::string& text) {
        return std::string("<data ") + attributes + ">" + text + "</data>";
    };
    // The Adler-32 check at the end no longer matches.
    Bytes corruptZlib = pack(Codec::Zlib, raw);
    // Flips the lowest bit of the last byte of the trailer.
    corruptZlib.back() ^= 0x01;
    Bytes cutGzip = pack(Codec::Gzip, raw);
    // The gzip trailer is 8 bytes, a CRC-32 and the length, so cutting 6 leaves it incomplete.
    cutGzip.resize(cutGzip.size() - 6);
    // No zstd frame starts so.
    Bytes corruptZstd = pack(Codec::Zstd, raw);
    corruptZstd[0] ^= 0xFF;
    Bytes zlibThenMore = pack(Codec::Zlib, raw);
    // One stray byte after a complete zlib stream must also be refused.
    zlibThenMore.push_back(0);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> reason; // every part must be in `why`
        Files files = {};
    };
    // A trailing comma counts as a ninth cell. 31 bytes are no whole gid, 24 bytes of zlib data
    // give 6 cells, and 65536 x 65536 = 4294967296 cells exceeds the 4194304 of one 2048 x 2048
    // layer.
    const std::vector<Case> cases = {
        {"CSV of too few cells",
         mapWithData(data(R"(encoding="csv")", "1,2,3,4,5,6,7")),
         {"layer \"ground\" holds 7 cells, not 4 x 2"}},
        {"CSV of too many cells",
         mapWithData(data(R"(encoding="csv")", "1,2,3,4,5,6,7,8,")),
         {"layer \"ground\" holds 9 cells, not 4 x 2"}},
        {"CSV of a word",
         mapWithData(data(R"(encoding="csv")", "1,2,3,4,x,6,7,8")),
         {"layer \"ground\": CSV value \"x\" is not an unsigned 32-bit number"}},
        {"CSV beyond 32 bits",
         mapWithData(data(R"(encoding="csv")", "1,2,3,4,4294967296,6,7,8")),
         {"CSV value \"4294967296\" is not an unsigned 32-bit number"}},
        {"CSV of a negative number",
         mapWithData(data(R"(encoding="csv")", "1,2,3,4,-5,6,7,8")),
         {"CSV value \"-5\""}},
        {"base64 of too few bytes",
         mapWithData(data(R"(encoding="base64")", base64(Bytes(raw.begin(), raw.end() - 4)))),
         {"layer \"ground\" holds 7 cells, not 4 x 2"}},
        {"base64 of bytes that are no whole gids",
         mapWithData(data(R"(encoding="base64")", base64(Bytes(raw.begin(), raw.end() - 1)))),
         {"layer \"ground\": 31 bytes of data are no whole number of 32-bit gids"}},
        {"base64 with a stray character",
         mapWithData(data(R"(encoding="base64")", "AQAA*AAC")),
         {"layer \"ground\": base64 data does not decode"}},
        {"base64 with data after its padding",
         mapWithData(data(R"(encoding="base64")", "AQ==AAAA")),
         {"base64 data does not decode"}},
        {"corrupt zlib data",
         mapWithData(data(R"(encoding="base64" compression="zlib")", base64(corruptZlib))),
         {"layer \"ground\": zlib data does not decode"}},
        {"gzip data cut short",
         mapWithData(data(R"(encoding="base64" compression="gzip")", base64(cutGzip))),
         {"layer \"ground\": gzip data does not decode"}},
        {"corrupt zstd data",
         mapWithData(data(R"(encoding="base64" compression="zstd")", base64(corruptZstd))),
         {"layer \"ground\": zstd data does not decode"}},
        {"zlib data with bytes after the stream",
         mapWithData(data(R"(encoding="base64" compression="zlib")", base64(zlibThenMore))),
         {"zlib data does not decode"}},
        {"zlib data of too few cells",
         mapWithData(data(R"(encoding="base64" compression="zlib")",
                          base64(pack(Codec::Zlib, Bytes(raw.begin(), raw.end() - 8))))),
         {"layer \"ground\" holds 6 cells, not 4 x 2"}},
        {"zstd data of one cell too many",
         mapWithData(
             data(R"(encoding="base64" compression="zstd")",
                  base64(pack(Codec::Zstd, littleEndianBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}))))),
         {"layer \"ground\": zstd data inflates beyond 4 x 2 cells"}},
        {"an unknown encoding",
         mapWithData(data(R"(encoding="hex")", "01")),
         {"layer \"ground\": unknown encoding \"hex\""}},
        {"an unknown compression",
         mapWithData(data(R"(encoding="base64" compression="lzma")", base64(raw))),
         {"layer \"ground\": unknown compression \"lzma\""}},
        {"compressed CSV",
         mapWithData(data(R"(encoding="csv" compression="zlib")", "1,2,0,3,4,1,2,4")),
         {"layer \"ground\": compression \"zlib\" of data not in base64"}},
        {"XML tiles of too few cells",
         mapWithData(R"(<data><tile gid="1"/><tile gid="2"/></data>)"),
         {"layer \"ground\" holds 2 cells, not 4 x 2"}},
        {"an XML tile of no number",
         mapWithData(
             R"(<data><tile gid="1"/><tile gid="one"/><tile/><tile/><tile/><tile/><tile/><tile/></data>)"),
         {"layer \"ground\": tile gid \"one\" is not an unsigned 32-bit number"}},
        {"a layer without data", mapWithData(""), {"layer \"ground\" has no <data>"}},
        {"a layer of a size that is no number",
         mapWithData(data(R"(encoding="csv")", "1"), R"(width="4.5" height="2")"),
         {"layer \"ground\": width \"4.5\" is not a whole number"}},
        {"a layer of more cells than any map of ROVAN's",
         mapWithData(data(R"(encoding="csv")", "1"), R"(width="65536" height="65536")"),
         {"layer \"ground\" has 4294967296 cells, more than the 4194304 a layer may have"}},
        {"a tileset file the loader cannot give",
         R"(<map width="1" height="1"><tileset firstgid="1" source="missing.tsx"/></map>)",
         {"tileset \"missing.tsx\" cannot be read (missing.tsx cannot be opened)"}},
        {"a tileset file that is not XML",
         R"(<map width="1" height="1"><tileset firstgid="1" source="bad.tsx"/></map>)",
         {"tileset \"bad.tsx\" is not XML"},
         {{"bad.tsx", "<tileset name=\"x\""}}},
        {"a tileset file of another root",
         R"(<map width="1" height="1"><tileset firstgid="1" source="map.tsx"/></map>)",
         {"tileset \"map.tsx\" has the root element <map>, not <tileset>"},
         {{"map.tsx", "<map/>"}}},
        {"a firstgid that is no number",
         R"(<map width="1" height="1"><tileset firstgid="first" name="x"/></map>)",
         {"tileset 1: firstgid \"first\" is not an unsigned 32-bit number"}},
        {"no XML", "layer,ground\n1,2,3\n", {"the map is not XML"}},
        {"an XML element left open",
         "<map width=\"1\" height=\"1\"><layer>",
         {"the map is not XML"}},
        {"nothing", "", {"the map is not XML"}},
        {"a root other than <map>",
         "<tileset name=\"tiles\"/>",
         {"the root element is <tileset>, not <map>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmxMap map;
        map.width = 99; // a refused parse leaves an empty map
        std::string why;
        // Each case runs with its own files, so only the tileset cases can load anything.
        EXPECT_FALSE(parse(c.text, map, why, c.files));
        for (const std::string& part : c.reason) {
            EXPECT_NE(why.find(part), std::string::npos) << why;
        }
        // The width of 99 set beforehand must be cleared by the refused parse.
        EXPECT_EQ(map.width, 0);
        EXPECT_TRUE(map.layers.empty());
    }
}

// A stream that unpacks to 64 MiB, given for a layer of 4 x 2 cells (32 bytes), is refused
// without the memory: parsed in a child process, whose peak resident size must grow by less
// than 8 MiB. Windows has no fork: there the refusal is seen in this process, without a measure.
TEST(TmxParse, ZipBombsAreRefusedWithinTheLayersSize) {
    // 64 repeats of 1 MiB of zeros: 64 MiB unpacked, for a layer that may hold 32 bytes.
    constexpr size_t BOMB_MIB = 64;
    for (const Codec codec : {Codec::Zlib, Codec::Gzip, Codec::Zstd}) {
        SCOPED_TRACE(codecName(codec));
        const std::string text =
            mapWithData(std::string(R"(<data encoding="base64" compression=")") + codecName(codec) +
                        "\">" + base64(pack(codec, Bytes(1 << 20, 0), BOMB_MIB)) + "</data>");
        const std::string refusal = std::string("layer \"ground\": ") + codecName(codec) +
                                    " data inflates beyond 4 x 2 cells";
#ifdef _WIN32
        TmxMap map;
        std::string why;
        EXPECT_FALSE(parse(text, map, why));
        EXPECT_EQ(why, refusal);
#else
        // 8 MiB expressed in KiB, the unit ru_maxrss reports on Linux.
        constexpr long GROWTH_LIMIT_KIB = 8L * 1024;
        int channel[2];
        // The child reports back through the pipe: channel[0] is read by the parent, and
        // channel[1] is written by the child.
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The peak is measured in the child before and after the parse, so their difference is
        // this parse's growth alone.
        if (child == 0) {
            close(channel[0]);
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            TmxMap map;
            std::string why;
            const bool parsed = parse(text, map, why);
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            // The report's first line is "parsed" or the refusal, and its second is the growth of
            // the peak in KiB.
            const std::string report = (parsed ? "parsed" : why) + "\n" +
                                       std::to_string(after.ru_maxrss - before.ru_maxrss);
            const ssize_t written = write(channel[1], report.data(), report.size());
            // _exit skips the test framework's exit-time work in the child. The exit status is 1
            // if the report was not fully written.
            _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        // The parent closes its write end, so read sees end of file once the child exits.
        close(channel[1]);
        std::string report;
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
            report.append(buffer, static_cast<size_t>(got));
        }
        close(channel[0]);
        int status = 0;
        // Reaps the child and requires a clean exit before trusting the report.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
        const size_t newline = report.find('\n');
        ASSERT_NE(newline, std::string::npos) << report;
        EXPECT_EQ(report.substr(0, newline), refusal);
        // The second line is parsed as the KiB difference and must stay under 8 MiB.
        EXPECT_LT(std::stol(report.substr(newline + 1)), GROWTH_LIMIT_KIB)
            << "KiB more at the peak";
#endif
    }
}

// A small map with everything TmxMap holds.
TmxMap sampleMap() {
    // Two tilesets, the second starting at gid 9 after the first's 8 tiles. Two 4 x 3 layers, the
    // second hidden. The first layer's gids carry every flag bit, including 0xE0000001.
    TmxMap map;
    map.width = 4;
    map.height = 3;
    map.tileWidth = 16;
    map.tileHeight = 16;
    map.tilesets = {{1, "tiles & \"sky\"", 16, 16, 8, 4, "tiles.png", 64, 32, ""},
                    {9, "marks", 16, 16, 2, 2, "marks.png", 32, 16, ""}};
    // 0x80000005, 0x40000006, 0x20000007 and 0xE0000001 set the flag bits above tile numbers of
    // the first tileset.
    map.layers = {{"ground",
                   4,
                   3,
                   true,
                   {1, 2, 3, 4, 0x80000005, 0x40000006, 0x20000007, 0, 8, 0, 0xE0000001, 2}},
                  {"marks", 4, 3, false, {9, 0, 0, 10, 0, 9, 0, 0, 0, 0, 10, 9}}};
    return map;
}

// One tileset and a 2 x 1 second layer keep the expected text short. The text shows CSV written
// one map row per line, a comma after every row but the last, flagged gids in decimal (0x80000005
// as 2147483653), ids counted from 1 with nextlayerid one past the last, visible="0" only on the
// hidden layer, and & and " escaped in the tileset name.
TEST(TmxEncode, WritesTheTextTiledWrites) {
    TmxMap map = sampleMap();
    map.tilesets.resize(1);
    map.layers[1].width = 2;
    map.layers[1].height = 1;
    map.layers[1].gids = {9, 10};
    EXPECT_EQ(encodeTmx(map), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="4" height="3" tilewidth="16" tileheight="16" infinite="0" nextlayerid="3" nextobjectid="1">
 <tileset firstgid="1" name="tiles &amp; &quot;sky&quot;" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tiles.png" width="64" height="32"/>
 </tileset>
 <layer id="1" name="ground" width="4" height="3">
  <data encoding="csv">
1,2,3,4,
2147483653,1073741830,536870919,0,
8,0,3758096385,2
</data>
 </layer>
 <layer id="2" name="marks" width="2" height="1" visible="0">
  <data encoding="csv">
9,10
</data>
 </layer>
</map>
)");
}

TEST(TmxEncode, ParsingTheTextGivesTheMapBack) {
    TmxMap tricky = sampleMap();
    tricky.orientation = "isometric";
    // A name that would close the attribute and the element if left unescaped.
    tricky.tilesets.push_back({11, " />", 8, 8, 0, 0, "", 0, 0, ""});
    // An image size with no image path must survive, though no <image> source is known.
    tricky.tilesets.push_back({12, "an image of no path", 8, 8, 0, 0, "", 16, 8, ""});
    // The layer name holds <, quotes, a tab, a newline and &. XML turns a raw tab or newline in an
    // attribute into a space, so the round trip passes only if the writer escapes them as well.
    // The gids include 0xFFFFFFFF, every bit set.
    tricky.layers.push_back({"<odd> 'name'\twith\nbreaks & />", 3, 1, true, {0xFFFFFFFF, 0, 1}});
    // A layer of 0 x 0 cells with no gids.
    tricky.layers.push_back({"empty", 0, 0, true, {}});

    // A level of ROVAN's size, every cell different.
    TmxMap level;
    level.width = 20;
    level.height = 300;
    level.tileWidth = 16;
    level.tileHeight = 16;
    level.tilesets = {{1, "tiles", 16, 16, 1024, 32, "level-tiles.png", 512, 512, ""}};
    TmxLayer cells{"tiles", 20, 300, true, {}};
    // The product wraps modulo 2^32, so the gids spread over the whole 32-bit range, flag bits
    // included.
    for (uint32_t i = 0; i < 6000; ++i) {
        cells.gids.push_back(i * 2654435761u);
    }
    level.layers = {cells};

    for (const TmxMap& map : {tricky, level}) {
        const std::string text = encodeTmx(map);
        TmxMap back;
        std::string why;
        ASSERT_TRUE(parse(text, back, why)) << why << "\n" << text;
        expectSameMap(map, back);
        // Writing the parsed map again gives the same text, so encoding what was read changes
        // nothing.
        EXPECT_EQ(encodeTmx(back), text);
    }
}

// The stamp is a map property of ROVAN's own: written where Tiled writes the map's properties,
// read back, and no custom property a level passes over; beside another property, the map
// still holds custom properties.
TEST(TmxEncode, TheStampIsAPropertyOfROVANsOwn) {
    TmxMap map = sampleMap();
    map.stamp = "5565-3d26eb01e14dce0da19780389a7eabec /games/x2/s1/map.cmp";
    const std::string text = encodeTmx(map);
    // The stamp is written as the only map property, right after the <map> start tag and before
    // the first tileset, with the layout Tiled gives properties.
    EXPECT_NE(text.find("nextobjectid=\"1\">\n <properties>\n  <property name=\"rovan-stamp\" "
                        "value=\"5565-3d26eb01e14dce0da19780389a7eabec /games/x2/s1/map.cmp\"/>\n "
                        "</properties>\n <tileset "),
              std::string::npos)
        << text;
    TmxMap back;
    std::string why;
    ASSERT_TRUE(parse(text, back, why)) << why;
    expectSameMap(map, back);
    // The stamp's own property is not reported as a custom property holder.
    EXPECT_TRUE(back.propertyHolders.empty());

    std::string withAuthor = text;
    // Inserts before the first </properties>, the map's, so the map then holds the stamp and one
    // other property.
    withAuthor.insert(withAuthor.find("</properties>"), R"(<property name="author"/>)");
    ASSERT_TRUE(parse(withAuthor, back, why)) << why;
    EXPECT_EQ(back.stamp, map.stamp);
    // The stamp is still read beside the other property, and the map is named as a holder.
    EXPECT_EQ(back.propertyHolders, std::vector<std::string>{"the map"});
}

// Tiled reads our map and, saving it again, writes what it read: the same map, and with Tiled
// 1.8.2 the same text. The tests run Tiled of the Linux machine that builds and tests.
#ifndef _WIN32
TEST(TmxTiled, TiledReadsOurMapAndWritesItBack) {
    const char* const TILED = "/usr/bin/tiled";
    // Without an executable at that path the test is skipped, not failed.
    if (access(TILED, X_OK) != 0) {
        GTEST_SKIP() << TILED << " is missing (tools/install-deps installs it)";
    }
    test::ScopedWorkFolder folder;
    TmxMap map = sampleMap();
    map.stamp = "5565-3d26eb01e14dce0da19780389a7eabec";
    // Images of the sizes the two tilesets state, for Tiled to load when it reads the map.
    writePng("tiles.png", 64, 32);
    writePng("marks.png", 32, 16);
    const std::string ours = encodeTmx(map);
    test::writeFile("ours.tmx", bytesOf(ours));
    // Offscreen, and with its settings in the work folder, not the user's.
    const std::string command = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + folder.path + "' " +
                                TILED + " --export-map ours.tmx tiled.tmx >tiled.log 2>&1";
    // On POSIX std::system returns a wait status, so WIFEXITED and WEXITSTATUS apply to it.
    // Tiled's output goes to tiled.log and is shown if it fails.
    const int status = std::system(command.c_str());
    const Bytes log = test::readFile("tiled.log");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << std::string(log.begin(), log.end());

    const Bytes written = test::readFile("tiled.tmx");
    const std::string theirs(written.begin(), written.end());
    TmxMap back;
    std::string why;
    ASSERT_TRUE(parse(theirs, back, why)) << why << "\n" << theirs;
    expectSameMap(map, back);
    // The texts are compared byte for byte only when Tiled writes version 1.8.2, the version our
    // writer names; other versions need only give the same map.
    if (theirs.find(R"(tiledversion="1.8.2")") != std::string::npos) {
        EXPECT_EQ(theirs, ours);
    }
}
#endif

// A tileset's source is resolved from the map's folder, while the stored source stays as written
// in the map.
TEST(TmxFile, TilesetsAreReadBesideTheMap) {
    test::ScopedWorkFolder folder;
    std::filesystem::create_directories("maps/sets");
    const std::string mapText =
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" source="sets/t.tsx"/>)"
        R"(<layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer></map>)";
    test::writeFile("maps/level.tmx", bytesOf(mapText));
    test::writeFile(
        "maps/sets/t.tsx",
        bytesOf(R"(<tileset name="t" tilewidth="16" tileheight="16" tilecount="1" columns="1"/>)"));
    TmxMap map;
    FileResult result = readTiledMapFile("maps/level.tmx", map);
    ASSERT_TRUE(test::succeeded(result));
    ASSERT_EQ(map.tilesets.size(), 1u);
    EXPECT_EQ(map.tilesets[0].name, "t");
    EXPECT_EQ(map.tilesets[0].source, "sets/t.tsx");
    EXPECT_EQ(map.layers.at(0).gids, std::vector<uint32_t>{1});

    // An absolute path to the map finds the tileset in the same place.
    result = readTiledMapFile((folder.path + "/maps/level.tmx").c_str(), map);
    EXPECT_TRUE(test::succeeded(result));

    std::filesystem::remove("maps/sets/t.tsx");
    result = readTiledMapFile("maps/level.tmx", map);
    // A tileset that cannot be opened makes the map damaged. The result names the map's path and
    // nests the tileset's full path and the not-opened text.
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_EQ(result.path, "maps/level.tmx");
    EXPECT_EQ(result.why, std::string("tileset \"sets/t.tsx\" cannot be read (maps/sets/t.tsx ") +
                              fileFaultText(FileFault::NotOpened) + ")");

    // A map cut off inside its first tag is refused as not XML.
    test::writeFile("maps/level.tmx", bytesOf("<map"));
    result = readTiledMapFile("maps/level.tmx", map);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_NE(result.why.find("the map is not XML"), std::string::npos) << result.why;

    result = readTiledMapFile("maps/none.tmx", map);
    // A map that does not exist is not opened, as opposed to damaged, and the result keeps its
    // path.
    EXPECT_EQ(result.fault, FileFault::NotOpened);
    EXPECT_EQ(result.path, "maps/none.tmx");
}

// --- The fuzz target's seeds ---

// fuzz/fuzz_tmx.cpp takes the bytes after this line as the one tileset file its loader gives.
constexpr std::string_view TILESET_SEPARATOR = "\n--tileset file--\n";

// One fuzz input: the file name it is written under and the bytes of the input.
struct Seed {
    std::string name;
    std::string bytes;
};

// Seeds cover each data encoding, an external tileset, nested groups, an infinite map, compression
// bombs, layers beyond the map's total, and content a level cannot carry. Most are built with the
// helpers above, so they match what the parse tests accept.
std::vector<Seed> fuzzSeeds() {
    const Bytes raw = littleEndianBytes(FLAGGED);
    const auto encoded = [](const std::string& attributes, const std::string& text) {
        return mapWithData("<data " + attributes + ">" + text + "</data>");
    };
    // The map part of the external-tileset seed. Its only tileset source is marks.tsx, starting at
    // gid 9, so gids 9 and 10 fall in that tileset's 2 tiles.
    const std::string withTileset =
        R"(<map width="2" height="1" tilewidth="16" tileheight="16"><tileset firstgid="9" source="marks.tsx"/>)"
        R"(<layer name="marks" width="2" height="1"><data encoding="csv">9,10</data></layer></map>)";
    const std::string tsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="marks" tilewidth="16" tileheight="16" tilecount="2" columns="2">
 <image source="marks.png" width="32" height="16"/>
</tileset>
)";
    // The csv seed is encodeTmx's own output for sampleMap, so the fuzz target starts from written
    // text as well as from hand-made maps.
    return {
        {"csv", encodeTmx(sampleMap())},
        {"base64", encoded(R"(encoding="base64")", base64(raw))},
        {"base64_zlib",
         encoded(R"(encoding="base64" compression="zlib")", base64(pack(Codec::Zlib, raw)))},
        {"base64_gzip",
         encoded(R"(encoding="base64" compression="gzip")", base64(pack(Codec::Gzip, raw)))},
        {"base64_zstd",
         encoded(R"(encoding="base64" compression="zstd")", base64(pack(Codec::Zstd, raw)))},
        {"xml_tiles",
         mapWithData(R"(<data><tile gid="1"/><tile gid="2"/><tile/><tile gid="2147483651"/>)"
                     R"(<tile gid="1073741828"/><tile gid="536870913"/><tile gid="268435458"/>)"
                     R"(<tile gid="4026531844"/></data>)")},
        {"external_tileset", withTileset + std::string(TILESET_SEPARATOR) + tsx},
        {"groups",
         R"(<map width="1" height="1"><layer name="a" width="1" height="1"><data encoding="csv">1</data></layer>)"
         R"(<group name="g"><group><layer name="b" width="1" height="1"><data encoding="csv">2</data></layer></group></group></map>)"},
        {"infinite",
         R"(<map width="8" height="8" infinite="1"><layer name="c" width="8" height="8">)"
         R"(<data encoding="csv"><chunk x="0" y="0" width="1" height="1">1</chunk></data></layer></map>)"},
        // Refused: 1 MiB out of a layer of 8 cells.
        {"zstd_bomb", encoded(R"(encoding="base64" compression="zstd")",
                              base64(pack(Codec::Zstd, Bytes(1 << 16, 0), 16)))},
        {"zlib_bomb", encoded(R"(encoding="base64" compression="zlib")",
                              base64(pack(Codec::Zlib, Bytes(1 << 16, 0), 16)))},
        // Refused: five layers of 2048 x 2048 cells, more than a map may hold together, from
        // their sizes alone (their data, a few zeros, would not hold them).
        {"layers_beyond_the_map",
         [] {
             // Only 64 zero bytes per layer, far short of 2048 x 2048 cells, so any refusal of
             // these five layers must come from their stated sizes.
             const std::string zeros = base64(pack(Codec::Zstd, Bytes(64, 0)));
             std::string text =
                 R"(<map width="2048" height="2048" tilewidth="16" tileheight="16">)";
             for (int i = 1; i <= 5; ++i) {
                 text += R"(<layer name="l)" + std::to_string(i) +
                         R"(" width="2048" height="2048"><data encoding="base64" )"
                         R"(compression="zstd">)" +
                         zeros + "</data></layer>";
             }
             return text + "</map>";
         }()},
        // What a level cannot carry: properties, object and image layers, a painted layer.
        {"decor_and_objects",
         R"(<map width="2" height="1" tilewidth="16" tileheight="16">)"
         R"(<properties><property name="a" value="1"/></properties>)"
         R"(<layer name="tiles" width="2" height="1"><data encoding="csv">1,2</data></layer>)"
         R"(<objectgroup name="o"><object id="1" x="0" y="0"/></objectgroup>)"
         R"(<group name="g"><properties><property name="b"/></properties>)"
         R"(<layer name="decor" width="2" height="1"><data encoding="csv">0,3</data></layer>)"
         R"(<imagelayer name="i"><image source="sky.png"/></imagelayer></group></map>)"},
    };
}

// Every seed but the bombs and the layers beyond a map is a map that parses, through the same split
// of the input as the fuzz target's. With ROVAN_WRITE_TMX_SEEDS set to a folder
// (fuzz/corpus/fuzz_tmx), the seeds are also written there.
TEST(TmxFuzzSeeds, SeedsAreMapsOfEachEncoding) {
    // When the variable is unset, the seeds are only checked, not written.
    const char* folder = std::getenv("ROVAN_WRITE_TMX_SEEDS");
    for (const Seed& seed : fuzzSeeds()) {
        SCOPED_TRACE(seed.name);
        // The separator marks where the map ends and the tileset file begins.
        const size_t split = seed.bytes.find(TILESET_SEPARATOR);
        Files files;
        if (split != std::string::npos) {
            // The loader serves the tileset part under marks.tsx, the one source name the seeds'
            // maps use.
            files["marks.tsx"] = seed.bytes.substr(split + TILESET_SEPARATOR.size());
        }
        TmxMap map;
        std::string why;
        // Without a separator, split is npos and substr keeps the whole text as the map.
        const bool parsed = parse(seed.bytes.substr(0, split), map, why, files);
        // Bombs are built with mapWithData, so their refusal names the 4 x 2 layer. They are
        // expected to be refused, not parsed.
        if (seed.name.find("bomb") != std::string::npos) {
            EXPECT_NE(why.find("inflates beyond 4 x 2 cells"), std::string::npos) << why;
        } else if (seed.name == "layers_beyond_the_map") {
            EXPECT_NE(why.find("cells they may have together"), std::string::npos) << why;
        } else {
            EXPECT_TRUE(parsed) << why;
            EXPECT_FALSE(map.layers.empty());
        }
        // Each seed is written under its name, separator and tileset part included, as the fuzz
        // target takes it.
        if (folder != nullptr) {
            test::writeFile(std::string(folder) + "/" + seed.name, bytesOf(seed.bytes));
        }
    }
}

} // namespace
} // namespace rovan
