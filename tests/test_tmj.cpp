#include "formats/tmj.h"
#include "test_support.h"
#include "tiled_map_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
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

bool parse(std::string_view text, TmxMap& map, std::string& why, const Files& files = {},
           const TmxReadOptions& options = {}) {
    const Bytes bytes = bytesOf(text);
    return test::readOrRefused(parseTmj(bytes.data(), bytes.size(), loaderOf(files), map, options),
                               why);
}

bool parseXml(std::string_view text, TmxMap& map, std::string& why, const Files& files = {},
              const TmxReadOptions& options = {}) {
    const Bytes bytes = bytesOf(text);
    return test::readOrRefused(parseTmx(bytes.data(), bytes.size(), loaderOf(files), map, options),
                               why);
}

// `bytes` compressed as Tiled's compression `name` ("zlib", "gzip" or "zstd") says.
Bytes pack(std::string_view name, const Bytes& bytes) {
    if (name == "zstd") {
        Bytes out(ZSTD_compressBound(bytes.size()));
        const size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
        EXPECT_FALSE(ZSTD_isError(size));
        out.resize(size);
        return out;
    }
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                           name == "gzip" ? MAX_WBITS + 16 : MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Every flag bit, alone and together, and empty cells.
const std::vector<uint32_t> FLAGGED = {1,          2,          0,          0x80000003,
                                       0x40000004, 0x20000001, 0x10000002, 0xF0000004};
const std::string FLAGGED_ARRAY =
    "[1, 2, 0, 2147483651, 1073741828, 536870913, 268435458, 4026531844]";

const std::string TILESET =
    R"({"firstgid":1,"name":"tiles","tilewidth":16,"tileheight":16,"tilecount":8,"columns":4,)"
    R"("image":"tiles.png","imagewidth":64,"imageheight":32})";

// A 4 x 2 map of 16 x 16 pixel cells, one embedded tileset, whose "layers" are `layers`.
std::string mapWith(const std::string& layers, const std::string& extra = "") {
    return R"({"type":"map","orientation":"orthogonal","width":4,"height":2,"tilewidth":16,)"
           R"("tileheight":16,)" +
           extra + R"("tilesets":[)" + TILESET + R"(],"layers":[)" + layers + "]}";
}

// Tile layer "ground" of the map above with `members` added.
std::string ground(const std::string& members,
                   const std::string& size = R"("width":4,"height":2)") {
    return R"({"type":"tilelayer","name":"ground",)" + size + (members.empty() ? "" : ",") +
           members + "}";
}

// The same map, and the same of what was dropped or said of it.
void expectSameMap(const TmxMap& expected, const TmxMap& actual) {
    test::expectSameTiledMap(expected, actual);
    ASSERT_EQ(actual.layers.size(), expected.layers.size());
    for (size_t i = 0; i < expected.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(actual.layers[i].kept, expected.layers[i].kept);
        EXPECT_EQ(actual.layers[i].firstPainted, expected.layers[i].firstPainted);
    }
    ASSERT_EQ(actual.otherLayers.size(), expected.otherLayers.size());
    for (size_t i = 0; i < expected.otherLayers.size(); ++i) {
        EXPECT_EQ(actual.otherLayers[i].kind, expected.otherLayers[i].kind);
        EXPECT_EQ(actual.otherLayers[i].name, expected.otherLayers[i].name);
    }
    EXPECT_EQ(actual.propertyHolders, expected.propertyHolders);
}

TEST(TmjParse, EveryDataEncodingGivesTheSameGids) {
    const Bytes raw = littleEndianBytes(FLAGGED);
    const auto base64Layer = [&](const std::string& compression) {
        const std::string text = base64(compression.empty() ? raw : pack(compression, raw));
        return ground(R"("encoding":"base64","compression":")" + compression + R"(","data":")" +
                      text + "\"");
    };
    // Tiled writes the '/' of base64 as "\/".
    std::string escaped = base64(pack("zlib", raw));
    for (size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 2)) {
        escaped.replace(at, 1, "\\/");
    }
    struct Case {
        const char* name;
        std::string layer;
    };
    const std::vector<Case> cases = {
        {"an array, as Tiled writes it", ground(R"("data":)" + FLAGGED_ARRAY)},
        {"an array, encoding csv", ground(R"("encoding":"csv","data":)" + FLAGGED_ARRAY)},
        {"an array of no spaces and -0", ground(R"("data":[1,2,-0,2147483651,1073741828,)"
                                                R"(536870913,268435458,4026531844])")},
        {"base64", base64Layer("")},
        {"base64 zlib", base64Layer("zlib")},
        {"base64 gzip", base64Layer("gzip")},
        {"base64 zstd", base64Layer("zstd")},
        {"base64 zlib with \\/",
         ground(R"("encoding":"base64","compression":"zlib","data":")" + escaped + "\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmxMap map;
        std::string why;
        ASSERT_TRUE(parse(mapWith(c.layer), map, why)) << why;
        EXPECT_TRUE(why.empty());
        ASSERT_EQ(map.layers.size(), 1u);
        EXPECT_EQ(map.layers[0].gids, FLAGGED);
        EXPECT_EQ(map.layers[0].firstPainted, 0);
    }
}

TEST(TmjParse, ReadsTheMapItsTilesetsAndLayers) {
    // As Tiled writes it, with keys it writes that ROVAN does not read (an object layer's
    // objects, a tileset's tiles, wang sets) and the order of keys mixed.
    const std::string text = R"({ "compressionlevel":-1,
 "height":1, "infinite":false, "nextlayerid":4, "nextobjectid":2,
 "layers":[
        { "data":[1, 0, 7], "height":1, "id":1, "name":"shown", "opacity":1,
         "type":"tilelayer", "visible":true, "width":3, "x":0, "y":0 },
        { "draworder":"topdown", "id":3, "name":"things", "opacity":1, "type":"objectgroup",
         "objects":[{ "id":1, "polygon":[{"x":0, "y":0}, {"x":4, "y":4}], "properties":[
            {"name":"deep", "type":"string", "value":"x"}] }], "visible":true, "x":0, "y":0 },
        { "width":3, "height":1, "visible":false, "name":"hidden", "type":"tilelayer",
          "data":[0, 0, 0] }],
 "orientation":"isometric", "renderorder":"right-down", "tiledversion":"1.8.2",
 "tileheight":16,
 "tilesets":[
        { "columns":2, "firstgid":1, "image":"art\/tiles.png", "imageheight":48,
         "imagewidth":64, "margin":0, "name":"tiles & more \u00e9", "spacing":0,
         "tilecount":6, "tileheight":16, "tilewidth":32,
         "tiles":[{"id":0, "animation":[{"tileid":1, "duration":100}]}], "wangsets":[] },
        { "columns":0, "firstgid":7, "margin":0, "name":"bare", "spacing":0, "tilecount":0,
         "tileheight":8, "tilewidth":8 }],
 "tilewidth":32, "type":"map", "version":"1.8", "width":3
})";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why)) << why;
    TmxMap expected;
    expected.orientation = "isometric";
    expected.width = 3;
    expected.height = 1;
    expected.tileWidth = 32;
    expected.tileHeight = 16;
    expected.tilesets = {{1, "tiles & more \xC3\xA9", 32, 16, 6, 2, "art/tiles.png", 64, 48, ""},
                         {7, "bare", 8, 8, 0, 0, "", 0, 0, ""}};
    expected.layers = {{"shown", 3, 1, true, {1, 0, 7}, true, 0},
                       {"hidden", 3, 1, false, {0, 0, 0}, true, -1}};
    expected.otherLayers = {{"object layer", "things"}};
    expectSameMap(expected, map);
}

// What parseTmx decides from a TMX file, parseTmj decides alike from the same map in JSON: the
// tiles counted from the image where a tileset does not say, the layers of groups in document
// order with each its own visible flag, the other layers and the holders of properties named
// in the same words, and the layers a filter does not keep dropped after their first painted
// cell is noted.
TEST(TmjParse, DecidesAsParseTmxDoes) {
    struct Case {
        const char* name;
        std::string json;
        std::string xml;
        TmxReadOptions options = {};
    };
    const auto jsonLayer = [](const std::string& name, const std::string& gid,
                              const std::string& more = "") {
        return R"({"type":"tilelayer","name":")" + name + R"(","width":1,"height":1,"data":[)" +
               gid + "]" + more + "}";
    };
    const auto xmlLayer = [](const std::string& name, const std::string& gid,
                             const std::string& more = "") {
        return R"(<layer name=")" + name + R"(" width="1" height="1")" + more +
               R"(><data encoding="csv">)" + gid + "</data></layer>";
    };
    const std::string property = R"("properties":[{"name":"p","type":"int","value":1}])";
    const std::string xmlProperty = R"(<properties><property name="p" value="1"/></properties>)";
    const auto tilesetCase = [](const char* name, const std::string& json, const std::string& xml) {
        return Case{name,
                    R"({"width":1,"height":1,"tilesets":[{"firstgid":1,"name":"t",)" + json + "}]}",
                    R"(<map width="1" height="1"><tileset firstgid="1" name="t" )" + xml +
                        "</tileset></map>"};
    };
    std::vector<Case> cases = {
        tilesetCase("tiles counted from the image",
                    R"("tilewidth":16,"tileheight":16,"image":"t.png","imagewidth":256,)"
                    R"("imageheight":1024)",
                    R"(tilewidth="16" tileheight="16"><image source="t.png" width="256" )"
                    R"(height="1024"/>)"),
        tilesetCase("tiles counted between margin and spacing",
                    R"("tilewidth":16,"tileheight":16,"margin":2,"spacing":1,)"
                    R"("image":"t.png","imagewidth":70,"imageheight":37)",
                    R"(tilewidth="16" tileheight="16" margin="2" spacing="1"><image )"
                    R"(source="t.png" width="70" height="37"/>)"),
        tilesetCase("columns given, tiles counted",
                    R"("tilewidth":16,"tileheight":16,"columns":3,"image":"t.png",)"
                    R"("imagewidth":64,"imageheight":32)",
                    R"(tilewidth="16" tileheight="16" columns="3"><image source="t.png" )"
                    R"(width="64" height="32"/>)"),
        tilesetCase("no image: nothing counted", R"("tilewidth":16,"tileheight":16)",
                    R"(tilewidth="16" tileheight="16">)"),
        {"groups, other layers and properties",
         R"({"width":1,"height":1,)" + property + R"(,"layers":[)" + jsonLayer("a", "1") +
             R"(,{"type":"objectgroup","name":"objects",)" + property +
             R"(},{"type":"group","name":"outer",)" + property + R"(,"layers":[)" +
             jsonLayer("b", "2", "," + property) +
             R"(,{"type":"group","name":"","visible":false,"layers":[)" + jsonLayer("c", "3") +
             R"(]},{"type":"imagelayer","name":"",)" + property + "}," + jsonLayer("", "4") +
             R"(]},{"type":"group","layers":[],)" + property + "}," +
             jsonLayer("e", "5", R"(,"properties":[])") +
             R"(,{"type":"some future kind","name":"x"}]})",
         R"(<map width="1" height="1">)" + xmlProperty + xmlLayer("a", "1") +
             R"(<objectgroup name="objects">)" + xmlProperty +
             R"(</objectgroup><group name="outer">)" + xmlProperty +
             R"(<layer name="b" width="1" height="1">)" + xmlProperty +
             R"(<data encoding="csv">2</data></layer><group name="" visible="0">)" +
             xmlLayer("c", "3") + R"(</group><imagelayer name="">)" + xmlProperty +
             "</imagelayer>" + xmlLayer("", "4") + "</group><group>" + xmlProperty + "</group>" +
             R"(<layer name="e" width="1" height="1"><properties/><data encoding="csv">5</data>)"
             R"(</layer><some-future-kind name="x"/></map>)"},
        {"layers not kept",
         R"({"width":2,"height":1,"layers":[)" +
             std::string(
                 R"({"type":"tilelayer","name":"keep","width":2,"height":1,"data":[0,3]},)"
                 R"({"type":"tilelayer","name":"drop","width":2,"height":1,"data":[0,5]},)"
                 R"({"type":"tilelayer","name":"empty","width":2,"height":1,"data":[0,0]})") +
             "]}",
         R"(<map width="2" height="1">)"
         R"(<layer name="keep" width="2" height="1"><data encoding="csv">0,3</data></layer>)"
         R"(<layer name="drop" width="2" height="1"><data encoding="csv">0,5</data></layer>)"
         R"(<layer name="empty" width="2" height="1"><data encoding="csv">0,0</data></layer>)"
         "</map>",
         {[](const std::string& name) { return name == "keep"; }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmxMap fromXml;
        TmxMap fromJson;
        std::string why;
        ASSERT_TRUE(parseXml(c.xml, fromXml, why, {}, c.options)) << why;
        ASSERT_TRUE(parse(c.json, fromJson, why, {}, c.options)) << why;
        expectSameMap(fromXml, fromJson);
    }
    // The cases do show what they are about.
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(cases[1].json, map, why)) << why;
    // 3 x 2 tiles of 16 x 16, 1 apart, in 70 x 37 pixels with a margin of 2.
    EXPECT_EQ(map.tilesets.at(0).columns, 3);
    EXPECT_EQ(map.tilesets.at(0).tileCount, 6);
    ASSERT_TRUE(parse(cases[4].json, map, why)) << why;
    EXPECT_EQ(map.propertyHolders,
              (std::vector<std::string>{"the map", "object layer \"objects\"", "group \"outer\"",
                                        "layer \"b\"", "image layer 2", "group 3"}));
    ASSERT_EQ(map.layers.size(), 5u);
    EXPECT_EQ(map.layers[2].name, "c");
    EXPECT_TRUE(map.layers[2].visible); // a hidden group does not hide its layers
    EXPECT_EQ(map.layers[3].name, "");
    ASSERT_TRUE(parse(cases[5].json, map, why, {}, cases[5].options)) << why;
    EXPECT_EQ(map.layers.at(1).kept, false);
    EXPECT_TRUE(map.layers.at(1).gids.empty());
    EXPECT_EQ(map.layers.at(1).firstPainted, 1);
}

TEST(TmjParse, ExternalTilesetsComeThroughTheLoaderOnceEach) {
    const std::string text =
        R"({"width":2,"height":1,"tilewidth":16,"tileheight":16,"tilesets":[)"
        R"({"firstgid":1,"source":"sets\/tiles.tsj"},)"
        R"({"firstgid":1025,"name":"inline","tilewidth":16,"tileheight":16,"tilecount":4,)"
        R"("columns":2,"image":"inline.png","imagewidth":32,"imageheight":32},)"
        R"({"firstgid":1029,"source":"marks.tsx"},{"firstgid":2000,"source":"sets/tiles.tsj"}],)"
        R"("layers":[{"type":"tilelayer","name":"ground","width":2,"height":1,"data":[1024,1029]}]})";
    const Files files = {
        // As Tiled writes a tileset, after a byte order mark and a line break.
        {"sets/tiles.tsj", "\xEF\xBB\xBF\n"
                           R"({ "columns":32,
 "image":"tiles.png", "imageheight":512, "imagewidth":512, "margin":0, "name":"tiles",
 "spacing":0, "tilecount":1024, "tiledversion":"1.8.2", "tileheight":16, "tilewidth":16,
 "type":"tileset", "version":"1.8"
})"},
        {"marks.tsx",
         R"(<tileset name="marks" tilewidth="16" tileheight="16" tilecount="64" columns="8">)"
         R"(<image source="marks.png" width="128" height="128"/></tileset>)"},
    };
    std::vector<std::string> asked;
    const Bytes bytes = bytesOf(text);
    TmxMap map;
    ASSERT_TRUE(
        test::succeeded(parseTmj(bytes.data(), bytes.size(), loaderOf(files, &asked), map)));
    EXPECT_EQ(asked, (std::vector<std::string>{"sets/tiles.tsj", "marks.tsx"}));
    TmxMap expected;
    expected.width = 2;
    expected.height = 1;
    expected.tileWidth = 16;
    expected.tileHeight = 16;
    expected.tilesets = {
        {1, "tiles", 16, 16, 1024, 32, "tiles.png", 512, 512, "sets/tiles.tsj"},
        {1025, "inline", 16, 16, 4, 2, "inline.png", 32, 32, ""},
        {1029, "marks", 16, 16, 64, 8, "marks.png", 128, 128, "marks.tsx"},
        {2000, "tiles", 16, 16, 1024, 32, "tiles.png", 512, 512, "sets/tiles.tsj"},
    };
    expected.layers = {{"ground", 2, 1, true, {1024, 1029}, true, 0}};
    expectSameMap(expected, map);
}

// Groups as deep as a file likes, and deep nests of arrays where nothing is read, cost no depth
// of the call stack (a recursion would overflow it long before).
TEST(TmjParse, DeepNestsAreReadWithoutRecursion) {
    constexpr int DEPTH = 100000;
    std::string groups = mapWith("");
    groups.resize(groups.size() - 2);
    for (int i = 0; i < DEPTH; ++i) {
        groups += R"({"type":"group","layers":[)";
    }
    groups += ground(R"("data":)" + FLAGGED_ARRAY);
    for (int i = 0; i < DEPTH; ++i) {
        groups += "]}";
    }
    groups += "]}";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(groups, map, why)) << why;
    ASSERT_EQ(map.layers.size(), 1u);
    EXPECT_EQ(map.layers[0].gids, FLAGGED);

    const std::string arrays(DEPTH, '[');
    const std::string closing(DEPTH, ']');
    ASSERT_TRUE(parse(
        mapWith(ground(R"("data":)" + FLAGGED_ARRAY), R"("unread":)" + arrays + closing + ","), map,
        why))
        << why;
    EXPECT_FALSE(parse(mapWith(arrays + closing), map, why));
    EXPECT_EQ(why, "layer entry 1 is not a JSON object");
    EXPECT_FALSE(parse(mapWith(ground(R"("data":)" + arrays + closing)), map, why));
    EXPECT_EQ(why, "layer \"ground\" holds 1 cells, not 4 x 2");
}

TEST(TmjParse, AnInfiniteMapNeedsNoData) {
    const std::string text =
        R"({"width":30,"height":20,"tilewidth":16,"tileheight":16,"infinite":true,"layers":[)"
        R"({"type":"tilelayer","name":"chunks","width":30,"height":20,"startx":-16,"starty":0,)"
        R"("chunks":[{"x":-16,"y":0,"width":16,"height":16,"data":[1,2,3]}]},)"
        R"({"type":"tilelayer","name":"nothing","width":30,"height":20,"visible":false}]})";
    TmxMap map;
    std::string why;
    ASSERT_TRUE(parse(text, map, why)) << why;
    EXPECT_TRUE(map.infinite);
    ASSERT_EQ(map.layers.size(), 2u);
    EXPECT_TRUE(map.layers[0].gids.empty());
    EXPECT_EQ(map.layers[1].width, 30);
    EXPECT_FALSE(map.layers[1].visible);
}

TEST(TmjParse, RefusalsSayWhy) {
    const Bytes raw = littleEndianBytes(FLAGGED);
    Bytes corruptZlib = pack("zlib", raw);
    corruptZlib.back() ^= 0x01;
    const auto data = [](const std::string& value) {
        return mapWith(ground(R"("data":)" + value));
    };
    const std::string aTileset = R"({"width":1,"height":1,"tilesets":[)";
    struct Case {
        const char* name;
        std::string text;
        std::string reason; // must be in `why`
        Files files = {};
    };
    const std::vector<Case> cases = {
        // Not JSON, or no map.
        {"nothing", "",
         "the map is not JSON: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal at byte 0"},
        {"cut short", R"({"width":4,"height")", "the map is not JSON: "},
        {"a word", R"({"width":four})",
         "the map is not JSON: syntax error while parsing value "
         "- invalid literal at byte "},
        {"text after the map", "{} {}", "the map is not JSON: "},
        {"a comment", "{/* no */}", "the map is not JSON: "},
        {"bytes that are no UTF-8", "{\"name\":\"\xC3\x28\"}", "the map is not JSON: "},
        {"an array", "[1,2]", "the map is not a JSON object"},
        {"a tileset's file", R"({"type":"tileset","name":"t"})",
         "the JSON object is of type \"tileset\", not \"map\""},
        // Numbers.
        {"a float", R"({"width":20,"height":300.0})",
         "the map: height 300.0 is not a whole number from 0 to 2147483647"},
        {"an exponent", R"({"width":2e1})", "the map: width 20.0 is not a whole number"},
        {"a negative size", R"({"tilewidth":-16})", "the map: tilewidth -16 is not a whole"},
        {"a size beyond INT_MAX", R"({"height":2147483648})",
         "the map: height 2147483648 is not a whole number from 0 to 2147483647"},
        {"a number as a string", R"({"width":"20"})", "the map: width \"20\" is not a whole"},
        {"null for a number", R"({"tileheight":null})", "the map: tileheight null is not a"},
        {"an array for a number", R"({"width":[20]})", "the map: width [...] is not a whole"},
        {"an empty array", data("[]"), "layer \"ground\" holds 0 cells, not 4 x 2"},
        {"a layer of more cells than any map of ROVAN's",
         mapWith(ground(R"("data":[1])", R"("width":65536,"height":65536)")),
         "layer \"ground\" has 4294967296 cells, more than the 4194304 a layer may have"},
        {"a firstgid beyond 32 bits", aTileset + R"({"firstgid":4294967296,"name":"t"}]})",
         "tileset 1: firstgid 4294967296 is not an unsigned 32-bit number"},
        {"a firstgid as a float", aTileset + R"({"firstgid":1.5,"name":"t"}]})",
         "tileset 1: firstgid 1.5 is not an unsigned 32-bit number"},
        {"a tile count that is no number", aTileset + R"({"firstgid":1,"tilecount":"8"}]})",
         "tileset 1: tilecount \"8\" is not a whole number"},
        {"an image size that is no number",
         aTileset + R"({"firstgid":1,"image":"t.png","imagewidth":64.5}]})",
         "tileset 1: imagewidth 64.5 is not a whole number"},
        {"more tiles than an int holds",
         aTileset + R"({"firstgid":1,"tilewidth":1,"tileheight":1,"columns":2147483647,)"
                    R"("image":"t.png","imagewidth":1,"imageheight":2147483647}]})",
         "tileset 1: its image holds 4611686014132420609 tiles, more than 2147483647"},
        // Other kinds where they do not belong.
        {"a flag that is a number", mapWith(ground(R"("visible":1,"data":[])")),
         "layer \"ground\": visible 1 is not true or false"},
        {"infinite as a string", R"({"infinite":"no"})",
         "the map: infinite \"no\" is not true or false"},
        {"a name that is a number", mapWith(R"({"type":"tilelayer","name":5})"),
         "layer 1: name 5 is not a string"},
        {"an orientation that is no string", R"({"orientation":1})",
         "the map: orientation 1 is not a string"},
        {"layers that are no array", R"({"layers":{}})", "the map: layers {...} is not an array"},
        {"tilesets that are no array", R"({"tilesets":"t.tsx"})",
         "the map: tilesets \"t.tsx\" is not an array"},
        {"a layer of no type", mapWith(R"({"name":"x"})"), "layer entry 1 has no type"},
        {"a layer type that is no string",
         mapWith(ground(R"("data":)" + FLAGGED_ARRAY) + R"(,{"type":3})"),
         "layer entry 2: type 3 is not a string"},
        {"a group's layers that are no array", mapWith(R"({"type":"group","name":"g","layers":5})"),
         "group \"g\": layers 5 is not an array"},
        {"a tileset that is no object", aTileset + "3]}", "tileset 1 is not a JSON object"},
        // Layer data.
        {"no data", mapWith(ground("")), "layer \"ground\" has no data"},
        {"too few cells", data("[1,2,3,4,5,6,7]"), "layer \"ground\" holds 7 cells, not 4 x 2"},
        {"too many cells", data("[1,2,3,4,5,6,7,8,9]"),
         "layer \"ground\" holds 9 cells, not 4 x 2"},
        {"a float cell", data("[1,2,3,4,5.0,6,7,8]"),
         "layer \"ground\": data value 5.0 is not an unsigned 32-bit number"},
        {"a negative cell", data("[1,2,3,4,-5,6,7,8]"), "data value -5 is not"},
        {"a cell beyond 32 bits", data("[1,2,3,4,4294967296,6,7,8]"),
         "data value 4294967296 is not an unsigned 32-bit number"},
        {"a cell as a string", data(R"([1,2,3,4,"5",6,7,8])"), "data value \"5\" is not"},
        {"a cell that is an array", data("[1,2,3,4,[5],6,7,8]"), "data value [...] is not"},
        {"a cell that is null", data("[1,2,3,4,null,6,7,8]"), "data value null is not"},
        {"data that is a number", data("12"), "layer \"ground\": data 12 is not an array"},
        {"a string without base64", data(R"("AQAAAA==")"),
         "layer \"ground\": data \"AQAAAA==\" is not an array of gids"},
        {"base64 of an array", mapWith(ground(R"("encoding":"base64","data":[1])")),
         "layer \"ground\": base64 data [...] is not a string"},
        {"an unknown encoding", mapWith(ground(R"("encoding":"hex","data":"01")")),
         "layer \"ground\": unknown encoding \"hex\""},
        {"an encoding that is no string", mapWith(ground(R"("encoding":64,"data":[])")),
         "layer \"ground\": encoding 64 is not a string"},
        {"an unknown compression",
         mapWith(
             ground(R"("encoding":"base64","compression":"lzma","data":")" + base64(raw) + "\"")),
         "layer \"ground\": unknown compression \"lzma\""},
        {"a compressed array", mapWith(ground(R"("compression":"zlib","data":[1,2,0,3,4,1,2,4])")),
         "layer \"ground\": compression \"zlib\" of data not in base64"},
        {"base64 of too few bytes",
         mapWith(ground(R"("encoding":"base64","data":")" +
                        base64(Bytes(raw.begin(), raw.end() - 4)) + "\"")),
         "layer \"ground\" holds 7 cells, not 4 x 2"},
        {"corrupt zlib data",
         mapWith(ground(R"("encoding":"base64","compression":"zlib","data":")" +
                        base64(corruptZlib) + "\"")),
         "layer \"ground\": zlib data does not decode"},
        {"zstd data of one cell too many",
         mapWith(ground(R"("encoding":"base64","compression":"zstd","data":")" +
                        base64(pack("zstd", littleEndianBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}))) +
                        "\"")),
         "layer \"ground\": zstd data inflates beyond 4 x 2 cells"},
        // Tileset files.
        {"a tileset file the loader cannot give", aTileset + R"({"source":"missing.tsj"}]})",
         "tileset \"missing.tsj\" cannot be read (missing.tsj cannot be opened)"},
        {"a tileset source that is no string", aTileset + R"({"source":7}]})",
         "tileset 1: source 7 is not a string"},
        {"a JSON tileset file that is not JSON",
         aTileset + R"({"source":"bad.tsj"}]})",
         "tileset \"bad.tsj\" is not JSON: ",
         {{"bad.tsj", R"({"name":"x")"}}},
        {"a JSON tileset file of a map",
         aTileset + R"({"source":"map.tsj"}]})",
         "tileset \"map.tsj\" is a JSON object of type \"map\", not \"tileset\"",
         {{"map.tsj", R"({"type":"map"})"}}},
        {"a JSON tileset file with a float",
         aTileset + R"({"source":"t.json"}]})",
         "tileset \"t.json\": tilewidth 16.5 is not a whole number",
         {{"t.json", R"({"type":"tileset","tilewidth":16.5})"}}},
        {"an XML tileset file that is not XML",
         aTileset + R"({"source":"bad.tsx"}]})",
         "tileset \"bad.tsx\" is not XML",
         {{"bad.tsx", "<tileset name=\"x\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmxMap map;
        map.width = 99; // a refused parse leaves an empty map
        std::string why;
        EXPECT_FALSE(parse(c.text, map, why, c.files));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(map.width, 0);
        EXPECT_TRUE(map.layers.empty() && map.tilesets.empty());
    }
}

// A data array longer than any layer may be is counted, not kept.
TEST(TmjParse, ALongDataArrayIsCountedWholly) {
    const uint64_t cells = TMX_LAYER_CELLS_MAX + 3;
    std::string array = "[";
    array.reserve(cells * 2 + 1);
    for (uint64_t i = 0; i < cells; ++i) {
        array += i == 0 ? "7" : ",7";
    }
    array += ']';
    TmxMap map;
    std::string why;
    EXPECT_FALSE(parse(mapWith(ground(R"("data":)" + array)), map, why));
    EXPECT_EQ(why, "layer \"ground\" holds " + std::to_string(cells) + " cells, not 4 x 2");
}

// A small map with everything TmxMap holds, as the JSON Tiled writes.
TmxMap sampleMap() {
    TmxMap map;
    map.width = 4;
    map.height = 3;
    map.tileWidth = 16;
    map.tileHeight = 16;
    map.tilesets = {
        {1, "tiles & \"sky\" \\ / \u00e9 \u2603", 16, 16, 8, 4, "tiles.png", 64, 32, ""},
        {9, "marks", 16, 16, 2, 2, "marks.png", 32, 16, ""}};
    map.layers = {{"ground",
                   4,
                   3,
                   true,
                   {1, 2, 3, 4, 0x80000005, 0x40000006, 0x20000007, 0, 8, 0, 0xE0000001, 2}},
                  {"marks", 4, 3, false, {9, 0, 0, 10, 0, 9, 0, 0, 0, 0, 10, 9}}};
    return map;
}

TEST(TmjEncode, WritesTheTextTiledWrites) {
    TmxMap map = sampleMap();
    map.tilesets[1] = {9, "bare", 8, 8, 0, 0, "", 0, 0, ""};
    map.layers[1].width = 2;
    map.layers[1].height = 1;
    map.layers[1].gids = {9, 10};
    map.layers.push_back({"", 0, 0, true, {}});
    EXPECT_EQ(encodeTmj(map), R"({ "compressionlevel":-1,
 "height":3,
 "infinite":false,
 "layers":[
        {
         "data":[1, 2, 3, 4, 2147483653, 1073741830, 536870919, 0, 8, 0, 3758096385, 2],
         "height":3,
         "id":1,
         "name":"ground",
         "opacity":1,
         "type":"tilelayer",
         "visible":true,
         "width":4,
         "x":0,
         "y":0
        }, 
        {
         "data":[9, 10],
         "height":1,
         "id":2,
         "name":"marks",
         "opacity":1,
         "type":"tilelayer",
         "visible":false,
         "width":2,
         "x":0,
         "y":0
        }, 
        {
         "data":[],
         "height":0,
         "id":3,
         "name":"",
         "opacity":1,
         "type":"tilelayer",
         "visible":true,
         "width":0,
         "x":0,
         "y":0
        }],
 "nextlayerid":4,
 "nextobjectid":1,
 "orientation":"orthogonal",
 "renderorder":"right-down",
 "tiledversion":"1.8.2",
 "tileheight":16,
 "tilesets":[
        {
         "columns":4,
         "firstgid":1,
         "image":"tiles.png",
         "imageheight":32,
         "imagewidth":64,
         "margin":0,
         "name":"tiles & \"sky\" \\ \/ \u00e9 \u2603",
         "spacing":0,
         "tilecount":8,
         "tileheight":16,
         "tilewidth":16
        }, 
        {
         "columns":0,
         "firstgid":9,
         "margin":0,
         "name":"bare",
         "spacing":0,
         "tilecount":0,
         "tileheight":8,
         "tilewidth":8
        }],
 "tilewidth":16,
 "type":"map",
 "version":"1.8",
 "width":4
})");
    TmxMap empty;
    const std::string text = encodeTmj(empty);
    EXPECT_NE(text.find("\n \"layers\":[],\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n \"tilesets\":[],\n"), std::string::npos) << text;
}

TEST(TmjEncode, EscapesNamesAsJson) {
    struct Case {
        std::string name;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"tab\tline\nreturn\rback\bfeed\f", R"("tab\tline\nreturn\rback\bfeed\f")"},
        {std::string("nul\0one\x01unit\x1f"
                     "del\x7f",
                     17),
         R"("nul\u0000one\u0001unit\u001fdel)"
         "\x7f\""},
        {"\xF0\x9F\x98\x80 \xEF\xBF\xBF \xC2\x80", R"("\ud83d\ude00 \uffff \u0080")"},
        // No UTF-8: a lone continuation byte, a cut sequence, an overlong '/', a surrogate.
        {"\x80 \xE2\x98 \xC0\xAF \xED\xA0\x80",
         R"("\ufffd \ufffd\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TmxMap map;
        map.layers.push_back({c.name, 0, 0, true, {}});
        const std::string text = encodeTmj(map);
        EXPECT_NE(text.find("\"name\":" + c.written + ",\n"), std::string::npos) << text;
    }
}

TEST(TmjEncode, ParsingTheTextGivesTheMapBack) {
    TmxMap tricky = sampleMap();
    tricky.orientation = "isometric";
    tricky.infinite = false;
    tricky.tilesets.push_back({11, "\"}]", 8, 8, 0, 0, "", 0, 0, ""});
    tricky.tilesets.push_back({12, "an image of no path", 8, 8, 0, 0, "", 16, 8, ""});
    tricky.tilesets.push_back({UINT32_MAX, "last", INT_MAX, INT_MAX, INT_MAX, INT_MAX, "a/b\\c.png",
                               INT_MAX, INT_MAX, ""});
    tricky.layers.push_back({std::string("<odd>\t'name' \0 \x01 \xF0\x9F\x98\x80", 21),
                             3,
                             1,
                             true,
                             {0xFFFFFFFF, 0, 1}});
    tricky.layers.push_back({"empty", 0, 0, true, {}});

    // A level of ROVAN's size, every cell different.
    TmxMap level;
    level.width = 20;
    level.height = 300;
    level.tileWidth = 16;
    level.tileHeight = 16;
    level.tilesets = {{1, "tiles", 16, 16, 1024, 32, "level-tiles.png", 512, 512, ""}};
    TmxLayer cells{"tiles", 20, 300, true, {}};
    for (uint32_t i = 0; i < 6000; ++i) {
        cells.gids.push_back(i * 2654435761u);
    }
    cells.firstPainted = 1;
    level.layers = {cells};

    TmxMap infinite;
    infinite.infinite = true;
    infinite.layers.push_back({"chunks", 30, 20, false, {}});

    for (const TmxMap& map : {tricky, level, infinite}) {
        const std::string text = encodeTmj(map);
        TmxMap back;
        std::string why;
        ASSERT_TRUE(parse(text, back, why)) << why << "\n" << text;
        TmxMap expected = map;
        for (TmxLayer& layer : expected.layers) {
            const auto painted = std::find_if(layer.gids.begin(), layer.gids.end(),
                                              [](uint32_t gid) { return gid != 0; });
            layer.firstPainted = painted == layer.gids.end() ? -1 : painted - layer.gids.begin();
        }
        expectSameMap(expected, back);
        EXPECT_EQ(encodeTmj(back), text);
    }
}

// Tiled reads our JSON map and writes it back as the same map, and with Tiled 1.8.2 as the
// same text; its TMX of our map reads as the same map too. The tests run Tiled of the Linux
// machine that builds and tests.
#ifndef _WIN32
TEST(TmjTiled, TiledReadsOurMapAndWritesItBack) {
    const char* const TILED = "/usr/bin/tiled";
    if (access(TILED, X_OK) != 0) {
        GTEST_SKIP() << TILED << " is missing (tools/install-deps installs it)";
    }
    test::ScopedWorkFolder folder;
    const TmxMap map = sampleMap();
    writePng("tiles.png", 64, 32);
    writePng("marks.png", 32, 16);
    const std::string ours = encodeTmj(map);
    test::writeFile("ours.tmj", bytesOf(ours));
    for (const char* target : {"tiled.tmj", "tiled.tmx"}) {
        SCOPED_TRACE(target);
        // Offscreen, and with its settings in the work folder, not the user's.
        const std::string command = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + folder.path +
                                    "' " + TILED + " --export-map ours.tmj " + target +
                                    " >tiled.log 2>&1";
        const int status = std::system(command.c_str());
        const Bytes log = test::readFile("tiled.log");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << std::string(log.begin(), log.end());
        const Bytes written = test::readFile(target);
        const std::string theirs(written.begin(), written.end());
        TmxMap back;
        ASSERT_TRUE(test::succeeded(parseTiledMap(written.data(), written.size(), {}, back)))
            << theirs;
        TmxMap expected = map;
        expected.layers[0].firstPainted = 0;
        expected.layers[1].firstPainted = 0;
        expectSameMap(expected, back);
        if (std::string(target) == "tiled.tmj" &&
            theirs.find(R"("tiledversion":"1.8.2")") != std::string::npos) {
            EXPECT_EQ(theirs, ours);
        }
    }
}
#endif

TEST(TiledFormat, TheFirstCharacterDecides) {
    struct Case {
        std::string bytes;
        TiledFormat format;
    };
    const std::vector<Case> cases = {
        {"{}", TiledFormat::Json},
        {" \t\r\n{", TiledFormat::Json},
        {"\xEF\xBB\xBF{", TiledFormat::Json},
        {"\xEF\xBB\xBF \n{", TiledFormat::Json},
        {"<map/>", TiledFormat::Tmx},
        {"\xEF\xBB\xBF<?xml", TiledFormat::Tmx},
        {"\n<map/>{", TiledFormat::Tmx},
        {"", TiledFormat::Tmx},
        {"[{}]", TiledFormat::Tmx},
        {"\xEF\xBB{", TiledFormat::Tmx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = bytesOf(c.bytes);
        EXPECT_EQ(tiledFormatOf(bytes.data(), bytes.size()), c.format);
    }
}

TEST(TiledFormat, JsonMapPathsEndInTmjOrJson) {
    for (const char* path : {"a.tmj", "level.TMJ", "dir.tmx/a.Json", "x.json"}) {
        EXPECT_TRUE(isTmjPath(path)) << path;
    }
    for (const char* path : {"a.tmx", "a.tmj.tmx", ".tmj", ".json", "a.js", "tmj", "a.tmjson"}) {
        EXPECT_FALSE(isTmjPath(path)) << path;
    }
}

TEST(TmjFile, EitherFormatIsReadByItsContentWithTilesetsBesideIt) {
    test::ScopedWorkFolder folder;
    std::filesystem::create_directories("maps/sets");
    const std::string json =
        R"({"width":1,"height":1,"tilewidth":16,"tileheight":16,"tilesets":[)"
        R"({"firstgid":1,"source":"sets/t.tsj"}],"layers":[)"
        R"({"type":"tilelayer","name":"ground","width":1,"height":1,"data":[1]}]})";
    const std::string xml =
        R"(<map width="1" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" )"
        R"(source="sets/t.tsx"/><layer name="ground" width="1" height="1">)"
        R"(<data encoding="csv">1</data></layer></map>)";
    test::writeFile("maps/sets/t.tsj", bytesOf(R"({"type":"tileset","name":"t","tilewidth":16,)"
                                               R"("tileheight":16,"tilecount":1,"columns":1})"));
    test::writeFile("maps/sets/t.tsx", bytesOf(R"(<tileset name="t" tilewidth="16" )"
                                               R"(tileheight="16" tilecount="1" columns="1"/>)"));
    // The ending does not decide: a JSON map named .tmx, a TMX map named .json.
    test::writeFile("maps/json.tmx", bytesOf(json));
    test::writeFile("maps/xml.json", bytesOf(xml));
    for (const char* path : {"maps/json.tmx", "maps/xml.json"}) {
        SCOPED_TRACE(path);
        TmxMap map;
        ASSERT_TRUE(test::succeeded(readTiledMapFile(path, map)));
        ASSERT_EQ(map.tilesets.size(), 1u);
        EXPECT_EQ(map.tilesets[0].name, "t");
        EXPECT_EQ(map.layers.at(0).gids, std::vector<uint32_t>{1});
    }

    std::filesystem::remove("maps/sets/t.tsj");
    TmxMap map;
    FileResult result = readTiledMapFile("maps/json.tmx", map);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_EQ(result.path, "maps/json.tmx");
    EXPECT_EQ(result.why, std::string("tileset \"sets/t.tsj\" cannot be read (maps/sets/t.tsj ") +
                              fileFaultText(FileFault::NotOpened) + ")");

    test::writeFile("maps/cut.tmj", bytesOf(R"({"width":)"));
    result = readTiledMapFile("maps/cut.tmj", map);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_NE(result.why.find("the map is not JSON"), std::string::npos) << result.why;

    test::writeFile("maps/large.tmj", bytesOf("{}"));
    std::filesystem::resize_file("maps/large.tmj", TMX_MAP_FILE_BYTES_MAX + 1);
    result = readTiledMapFile("maps/large.tmj", map);
    EXPECT_EQ(result.fault, FileFault::Damaged);
    EXPECT_FALSE(result.why.empty());

    result = readTiledMapFile("maps/none.tmj", map);
    EXPECT_EQ(result.fault, FileFault::NotOpened);
    EXPECT_EQ(result.path, "maps/none.tmj");
}

// --- The fuzz target's seeds ---

// fuzz/fuzz_tmj.cpp takes the bytes after each such line as the next tileset file its loader
// gives.
constexpr std::string_view TILESET_SEPARATOR = "\n--tileset file--\n";

struct Seed {
    std::string name;
    std::string bytes;
};

std::vector<Seed> fuzzSeeds() {
    const Bytes raw = littleEndianBytes(FLAGGED);
    const auto encoded = [&](const std::string& compression) {
        return mapWith(ground(R"("encoding":"base64","compression":")" + compression +
                              R"(","data":")" +
                              base64(compression.empty() ? raw : pack(compression, raw)) + "\""));
    };
    const auto bomb = [](const std::string& compression) {
        return mapWith(ground(R"("encoding":"base64","compression":")" + compression +
                              R"(","data":")" + base64(pack(compression, Bytes(1 << 20, 0))) +
                              "\""));
    };
    const std::string external =
        R"({"width":2,"height":1,"tilesets":[{"firstgid":1,"source":"a.tsj"},)"
        R"({"firstgid":9,"source":"b.tsx"},{"firstgid":20,"source":"a.tsj"}],"layers":[)"
        R"({"type":"tilelayer","name":"marks","width":2,"height":1,"data":[9,20]}]})";
    const std::string tsj = R"({ "columns":2, "image":"a.png", "imageheight":16,
 "imagewidth":32, "margin":0, "name":"a", "spacing":0, "tilecount":2, "tileheight":16,
 "tilewidth":16, "type":"tileset", "version":"1.8" })";
    const std::string tsx = R"(<tileset name="b" tilewidth="16" tileheight="16" tilecount="2">)"
                            R"(<image source="b.png" width="32" height="16"/></tileset>)";
    return {
        {"array", encodeTmj(sampleMap())},
        {"base64", encoded("")},
        {"base64_zlib", encoded("zlib")},
        {"base64_gzip", encoded("gzip")},
        {"base64_zstd", encoded("zstd")},
        {"external_tilesets",
         external + std::string(TILESET_SEPARATOR) + tsj + std::string(TILESET_SEPARATOR) + tsx},
        {"groups", R"({"width":1,"height":1,"properties":[{"name":"p","value":1}],"layers":[)"
                   R"({"type":"tilelayer","name":"a","width":1,"height":1,"data":[1]},)"
                   R"({"type":"group","name":"g","layers":[{"type":"group","layers":[)"
                   R"({"type":"tilelayer","name":"b","width":1,"height":1,"data":[2]},)"
                   R"({"type":"objectgroup","name":"o","objects":[{"id":1}]},)"
                   R"({"type":"imagelayer","name":"i","properties":[{"name":"q"}]}]}]}]})"},
        {"infinite",
         R"({"width":8,"height":8,"infinite":true,"layers":[{"type":"tilelayer","name":"c",)"
         R"("width":8,"height":8,"chunks":[{"x":0,"y":0,"width":1,"height":1,"data":[1]}]}]})"},
        // Refused: 1 MiB out of a layer of 8 cells.
        {"zstd_bomb", bomb("zstd")},
        {"zlib_bomb", bomb("zlib")},
    };
}

// Every seed but the bombs is a map that parses, through the same split of the input as the
// fuzz target's. With ROVAN_WRITE_TMJ_SEEDS set to a folder (fuzz/corpus/fuzz_tmj), the seeds
// are also written there.
TEST(TmjFuzzSeeds, SeedsAreMapsOfEachKind) {
    const char* folder = std::getenv("ROVAN_WRITE_TMJ_SEEDS");
    for (const Seed& seed : fuzzSeeds()) {
        SCOPED_TRACE(seed.name);
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t split = seed.bytes.find(TILESET_SEPARATOR); split != std::string::npos;
             split = seed.bytes.find(TILESET_SEPARATOR, start)) {
            parts.push_back(seed.bytes.substr(start, split - start));
            start = split + TILESET_SEPARATOR.size();
        }
        parts.push_back(seed.bytes.substr(start));
        size_t given = 1;
        const TmxFileLoader loader = [&](const std::string& source, Bytes& bytes) {
            if (given == parts.size()) {
                return FileResult{FileFault::NotOpened, ENOENT, source};
            }
            bytes = bytesOf(parts[given++]);
            return FileResult{};
        };
        const Bytes map = bytesOf(parts[0]);
        TmxMap parsed;
        std::string why;
        const bool read =
            test::readOrRefused(parseTmj(map.data(), map.size(), loader, parsed), why);
        if (seed.name.find("bomb") != std::string::npos) {
            EXPECT_NE(why.find("inflates beyond 4 x 2 cells"), std::string::npos) << why;
        } else {
            EXPECT_TRUE(read) << why;
            EXPECT_FALSE(parsed.layers.empty());
            EXPECT_EQ(given, parts.size()) << "every tileset file is asked for";
        }
        if (folder != nullptr) {
            test::writeFile(std::string(folder) + "/" + seed.name, bytesOf(seed.bytes));
        }
    }
}

} // namespace
} // namespace rovan
