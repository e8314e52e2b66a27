#include "formats/tmj.h"
#include "tiled_reading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

namespace rovan {

namespace {

using Json = nlohmann::json;

// A value quoted in a reason is cut to this many characters.
constexpr size_t QUOTED_CHARACTERS = 40;

// The cells of one "data" array, kept beside the tree at four bytes a cell rather than the
// sixteen of a JSON value. Only the first TMX_LAYER_CELLS_MAX are kept: a longer array belongs
// to no layer that admitLayer lets through, and is only counted.
struct GidList {
    std::vector<uint32_t> gids;
    uint64_t count = 0;
    std::string stranger; // the first element that is no unsigned 32-bit number, or ""
};

// What the reader looks at of a JSON document: the keys of a Tiled map or tileset that ROVAN
// reads, at any depth, with everything else left out as it is parsed, so that neither the
// objects of an object layer nor a deep nest of arrays take memory. A "data" array is a binary
// value whose subtype is its index in `lists`: JSON text cannot hold a binary value, so it
// stands for nothing else. A "properties" array keeps its first element only, as null: what
// counts is whether there is one. A container where a single value belongs is kept empty.
// NOLINTNEXTLINE(bugprone-exception-escape): Json's own moves and destructor are noexcept.
struct Tree {
    Json root;
    std::vector<GidList> lists;
};

static_assert(sizeof(Json::binary_t::subtype_type) >= sizeof(size_t),
              "a binary value's subtype holds the index of a gid list");

enum class Keep : uint8_t { Nothing, Value, Array, Data, Properties };

Keep keepOf(std::string_view key) {
    static constexpr std::string_view VALUES[] = {
        "columns",    "compression", "encoding",   "firstgid", "height",
        "image",      "imageheight", "imagewidth", "infinite", "margin",
        "name",       "orientation", "source",     "spacing",  "tilecount",
        "tileheight", "tilewidth",   "type",       "visible",  "width"};
    if (key == "layers" || key == "tilesets") {
        return Keep::Array;
    }
    if (key == "data") {
        return Keep::Data;
    }
    if (key == "properties") {
        return Keep::Properties;
    }
    return std::find(std::begin(VALUES), std::end(VALUES), key) != std::end(VALUES) ? Keep::Value
                                                                                    : Keep::Nothing;
}

// Builds a Tree from nlohmann's parser, event by event. The parser keeps no stack of its own
// beyond a bit a level, and this builder one frame a level kept (a skipped nest of any depth is
// one frame with a counter), so no input runs the call stack deep.
class TreeBuilder final : public nlohmann::json_sax<Json> {
  public:
    explicit TreeBuilder(Tree& tree) : tree_(tree) {}

    bool null() override { return value(Json(), "null"); }
    bool boolean(bool flag) override { return value(Json(flag), flag ? "true" : "false"); }
    bool number_integer(number_integer_t number) override {
        // The parser gives numbers written with a minus sign here; of those only -0 is a cell.
        if (inData() && number == 0) {
            return cell(0);
        }
        return value(Json(number), std::to_string(number));
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (inData() && number <= UINT32_MAX) {
            return cell(static_cast<uint32_t>(number));
        }
        return value(Json(number), std::to_string(number));
    }
    bool number_float(number_float_t number, const string_t& text) override {
        return value(Json(number), text);
    }
    bool string(string_t& text) override {
        if (inData()) {
            // Cut before it is quoted, so that a long string is not copied whole.
            const Json cut(text.substr(0, QUOTED_CHARACTERS + 1));
            return value(Json(), cut.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        return value(Json(std::move(text)), {});
    }
    bool binary(binary_t& /*unused*/) override { return true; } // never in JSON text
    bool start_object(std::size_t /*unused*/) override { return open(false); }
    bool start_array(std::size_t /*unused*/) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (frames_.back().kind == Kind::Object) {
            keep_ = keepOf(name);
            if (keep_ != Keep::Nothing) {
                key_ = std::move(name);
            }
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string& /*unused*/,
                     const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error
        // while parsing value - invalid literal; last read: '...'; expected ...": the part
        // after the position, without the text last read, which may be long.
        std::string text = error.what();
        const size_t colon = text.find(": ");
        if (colon != std::string::npos) {
            text.erase(0, colon + 2);
        }
        const size_t lastRead = text.find("; last read: '");
        if (lastRead != std::string::npos) {
            const size_t expected = text.find("'; expected ", lastRead);
            text.erase(lastRead,
                       expected == std::string::npos ? std::string::npos : expected + 1 - lastRead);
        }
        // `position` counts the characters read, the one in error (or the end) included.
        error_ = text + " at byte " + std::to_string(position > 0 ? position - 1 : 0);
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    enum class Kind : uint8_t { Object, Array, Skipped, Data, Properties };
    struct Frame {
        Kind kind;
        Json* value = nullptr; // the object or array kept (Object, Array, Properties)
        size_t list = 0;       // Data: the index of its gid list
        uint64_t depth = 0;    // Skipped: the containers open inside the one skipped
    };

    bool inData() const { return !frames_.empty() && frames_.back().kind == Kind::Data; }

    bool cell(uint32_t gid) {
        GidList& list = tree_.lists[frames_.back().list];
        if (list.stranger.empty() && list.count < TMX_LAYER_CELLS_MAX) {
            list.gids.push_back(gid);
        }
        ++list.count;
        return true;
    }

    // A value that is no container; `text` is how a reason shows it in a data array.
    bool value(Json&& item, std::string_view text) {
        if (frames_.empty()) {
            tree_.root = std::move(item);
            return true;
        }
        Frame& top = frames_.back();
        switch (top.kind) {
        case Kind::Object:
            if (keep_ != Keep::Nothing) {
                (*top.value)[key_] = std::move(item);
            }
            break;
        case Kind::Array:
            top.value->push_back(std::move(item));
            break;
        case Kind::Data:
            stranger(text);
            break;
        case Kind::Properties:
            if (top.value->empty()) {
                top.value->push_back(nullptr);
            }
            break;
        case Kind::Skipped:
            break;
        }
        return true;
    }

    void stranger(std::string_view text) {
        GidList& list = tree_.lists[frames_.back().list];
        if (list.stranger.empty()) {
            list.stranger = text.substr(0, QUOTED_CHARACTERS);
            if (text.size() > QUOTED_CHARACTERS) {
                list.stranger += "...";
            }
            std::vector<uint32_t>().swap(list.gids);
        }
        ++list.count;
    }

    void skip() { frames_.push_back({Kind::Skipped}); }

    // Keeps an empty container of the kind that opens in `slot`, skipping its content.
    void keepEmpty(Json& slot, bool array) {
        slot = array ? Json::array() : Json::object();
        skip();
    }

    bool open(bool array) {
        if (frames_.empty()) {
            if (array) {
                keepEmpty(tree_.root, true);
            } else {
                tree_.root = Json::object();
                frames_.push_back({Kind::Object, &tree_.root});
            }
            return true;
        }
        Frame& top = frames_.back();
        switch (top.kind) {
        case Kind::Skipped:
            ++top.depth;
            return true;
        case Kind::Data:
            stranger(array ? "[...]" : "{...}");
            skip();
            return true;
        case Kind::Properties:
            if (top.value->empty()) {
                top.value->push_back(nullptr);
            }
            skip();
            return true;
        case Kind::Array:
            // The elements of "layers" and "tilesets" are objects; an array is never read.
            top.value->push_back(Json());
            if (array) {
                keepEmpty(top.value->back(), true);
            } else {
                top.value->back() = Json::object();
                frames_.push_back({Kind::Object, &top.value->back()});
            }
            return true;
        case Kind::Object:
            break;
        }
        if (keep_ == Keep::Nothing) {
            skip();
            return true;
        }
        Json& slot = (*top.value)[key_];
        if (!array || keep_ == Keep::Value) {
            keepEmpty(slot, array);
        } else if (keep_ == Keep::Data) {
            slot = Json::binary(Json::binary_t::container_type(), tree_.lists.size());
            tree_.lists.emplace_back();
            frames_.push_back({Kind::Data, nullptr, tree_.lists.size() - 1});
        } else {
            slot = Json::array();
            frames_.push_back({keep_ == Keep::Array ? Kind::Array : Kind::Properties, &slot});
        }
        return true;
    }

    bool close() {
        Frame& top = frames_.back();
        if (top.kind == Kind::Skipped && top.depth > 0) {
            --top.depth;
        } else {
            frames_.pop_back();
        }
        return true;
    }

    Tree& tree_;
    std::vector<Frame> frames_;
    Keep keep_ = Keep::Nothing; // what to keep of the value of the last key of an object
    std::string key_;
    std::string error_;
};

bool buildTree(const uint8_t* data, size_t size, const std::string& what, Tree& tree,
               std::string& why) {
    TreeBuilder builder(tree);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(data, data + size, &builder, Json::input_format_t::json, true);
    } catch (const Json::exception& error) {
        // The parser reports its faults to the builder; this is for any other it might raise.
        why = what + " is not JSON: " + error.what();
        return false;
    }
    if (!parsed) {
        why = what + " is not JSON: " + builder.error();
        return false;
    }
    return true;
}

std::string quotedText(std::string_view text) {
    if (text.size() > QUOTED_CHARACTERS) {
        return "\"" + std::string(text.substr(0, QUOTED_CHARACTERS)) + "...\"";
    }
    return "\"" + std::string(text) + "\"";
}

// A value as a reason shows it: JSON text, cut, a container as [...] or {...}.
std::string shown(const Json& value) {
    if (value.is_array() || value.is_binary()) {
        return "[...]";
    }
    if (value.is_object()) {
        return "{...}";
    }
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return text.size() > QUOTED_CHARACTERS ? text.substr(0, QUOTED_CHARACTERS) + "..." : text;
}

const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A JSON integer from 0 to `max`; a float (also 16.0), a negative number, a string are not.
bool wholeNumber(const Json& value, uint64_t max, uint64_t& number) {
    if (value.is_number_unsigned()) {
        number = value.get<uint64_t>();
    } else if (value.is_number_integer() && value.get<int64_t>() >= 0) {
        number = static_cast<uint64_t>(value.get<int64_t>());
    } else {
        return false;
    }
    return number <= max;
}

// Reads `key` of `object` as a number from 0 to INT_MAX into `out`; an absent key leaves `out`
// as it is. Every size and count is such a number.
bool readCount(const Json& object, const char* key, const std::string& where, int& out,
               std::string& why) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return true;
    }
    uint64_t number = 0;
    if (!wholeNumber(*value, INT_MAX, number)) {
        why = where + ": " + key + " " + shown(*value) +
              " is not a whole number from 0 to 2147483647";
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

bool readText(const Json& object, const char* key, const std::string& where, std::string& out,
              std::string& why) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        why = where + ": " + key + " " + shown(*value) + " is not a string";
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool readFlag(const Json& object, const char* key, const std::string& where, bool& out,
              std::string& why) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_boolean()) {
        why = where + ": " + key + " " + shown(*value) + " is not true or false";
        return false;
    }
    out = value->get<bool>();
    return true;
}

// Whether `object` holds custom properties: a "properties" array with at least one.
bool hasProperties(const Json& object) {
    const Json* properties = member(object, "properties");
    return properties != nullptr && properties->is_array() && !properties->empty();
}

std::string layerName(const char* kind, const std::string& name, int number) {
    return name.empty() ? std::string(kind) + " " + std::to_string(number)
                        : std::string(kind) + " " + quotedText(name);
}

bool readTilesetFields(const Json& object, const std::string& where, TmxTileset& tileset,
                       std::string& why) {
    if (!readText(object, "name", where, tileset.name, why) ||
        !readCount(object, "tilewidth", where, tileset.tileWidth, why) ||
        !readCount(object, "tileheight", where, tileset.tileHeight, why) ||
        !readCount(object, "tilecount", where, tileset.tileCount, why) ||
        !readCount(object, "columns", where, tileset.columns, why)) {
        return false;
    }
    if (member(object, "image") == nullptr) {
        return true;
    }
    if (!readText(object, "image", where, tileset.image, why) ||
        !readCount(object, "imagewidth", where, tileset.imageWidth, why) ||
        !readCount(object, "imageheight", where, tileset.imageHeight, why)) {
        return false;
    }
    // Without tilecount (or columns), Tiled counts the tiles that fit in the image, between its
    // margin and the spacing between tiles.
    int margin = 0;
    int spacing = 0;
    if (!readCount(object, "margin", where, margin, why) ||
        !readCount(object, "spacing", where, spacing, why)) {
        return false;
    }
    const auto fitting = [&](int side, int tile) -> int64_t {
        const int64_t room = int64_t{side} - 2 * int64_t{margin} + spacing;
        return tile > 0 && room > 0 ? room / (int64_t{tile} + spacing) : 0;
    };
    if (member(object, "columns") == nullptr) {
        tileset.columns = static_cast<int>(fitting(tileset.imageWidth, tileset.tileWidth));
    }
    if (member(object, "tilecount") == nullptr) {
        const int64_t count = tileset.columns * fitting(tileset.imageHeight, tileset.tileHeight);
        if (count > INT_MAX) {
            why = where + ": its image holds " + std::to_string(count) +
                  " tiles, more than 2147483647";
            return false;
        }
        tileset.tileCount = static_cast<int>(count);
    }
    return true;
}

bool startsJson(const std::vector<uint8_t>& bytes) {
    return tiledFormatOf(bytes.data(), bytes.size()) == TiledFormat::Json;
}

// Tilesets of their own files already read in this map, by the path the map gives: a file is
// read and parsed once, however many tilesets name it.
using TilesetCache = std::vector<std::pair<std::string, TmxTileset>>;

bool readTileset(const Json& entry, int number, const TmxFileLoader& loader, TilesetCache& cache,
                 TmxTileset& tileset, std::string& why) {
    std::string where = "tileset " + std::to_string(number);
    if (!entry.is_object()) {
        why = where + " is not a JSON object";
        return false;
    }
    uint64_t first = 1;
    const Json* firstGid = member(entry, "firstgid");
    if (firstGid != nullptr && !wholeNumber(*firstGid, UINT32_MAX, first)) {
        why = where + ": firstgid " + shown(*firstGid) + " is not an unsigned 32-bit number";
        return false;
    }
    tileset.firstGid = static_cast<uint32_t>(first);
    std::string source;
    if (!readText(entry, "source", where, source, why)) {
        return false;
    }
    if (source.empty()) {
        return readTilesetFields(entry, where, tileset, why);
    }
    // The tileset file holds everything but firstgid, which belongs to the map.
    for (const auto& [path, known] : cache) {
        if (path == source) {
            tileset = known;
            tileset.firstGid = static_cast<uint32_t>(first);
            return true;
        }
    }
    where = "tileset " + quotedText(source);
    std::vector<uint8_t> bytes;
    if (refusedWith(loadTilesetFile(loader, source, where, bytes), why) ||
        refusedWith(startsJson(bytes) ? parseTsj(bytes.data(), bytes.size(), where, tileset)
                                      : parseTsx(bytes.data(), bytes.size(), where, tileset),
                    why)) {
        return false;
    }
    tileset.source = source;
    tileset.firstGid = static_cast<uint32_t>(first);
    cache.emplace_back(source, tileset);
    return true;
}

bool readLayer(const Json& entry, int number, bool infinite, TmxLayerBudget& budget,
               std::vector<GidList>& lists, TmxLayer& layer, std::string& why) {
    if (!readText(entry, "name", layerName("layer", "", number), layer.name, why)) {
        return false;
    }
    const std::string where = layerName("layer", layer.name, number);
    if (!readCount(entry, "width", where, layer.width, why) ||
        !readCount(entry, "height", where, layer.height, why) ||
        !readFlag(entry, "visible", where, layer.visible, why)) {
        return false;
    }
    // An infinite map's layers hold chunks, which are not kept.
    if (infinite) {
        return true;
    }
    if (refusedWith(admitLayer(budget, where, layer.width, layer.height), why)) {
        return false;
    }
    const Json* data = member(entry, "data");
    if (data == nullptr) {
        why = where + " has no data";
        return false;
    }
    std::string encoding;
    std::string compression;
    if (!readText(entry, "encoding", where, encoding, why) ||
        !readText(entry, "compression", where, compression, why)) {
        return false;
    }
    if (encoding == "base64") {
        if (!data->is_string()) {
            why = where + ": base64 data " + shown(*data) + " is not a string";
            return false;
        }
        return !refusedWith(decodeBase64Layer(data->get_ref<const std::string&>(), compression,
                                              where, layer.width, layer.height, layer.gids),
                            why);
    }
    if (encoding != "csv" && !encoding.empty()) {
        why = where + ": unknown encoding " + quotedText(encoding);
        return false;
    }
    if (!compression.empty()) {
        why = where + ": compression " + quotedText(compression) + " of data not in base64";
        return false;
    }
    if (!data->is_binary()) {
        why = where + ": data " + shown(*data) + " is not an array of gids";
        return false;
    }
    GidList& list = lists[static_cast<size_t>(data->get_binary().subtype())];
    const uint64_t cells = static_cast<uint64_t>(layer.width) * static_cast<uint64_t>(layer.height);
    if (list.count != cells) {
        why = where + " holds " + std::to_string(list.count) + " cells, not " +
              std::to_string(layer.width) + " x " + std::to_string(layer.height);
        return false;
    }
    if (!list.stranger.empty()) {
        why = where + ": data value " + list.stranger + " is not an unsigned 32-bit number";
        return false;
    }
    layer.gids = std::move(list.gids);
    return true;
}

// The layers of the map in document order, those of groups at any depth included: a loop over
// a stack of the arrays open, since groups may nest as deep as a file likes.
bool readLayers(const Json& root, Tree& tree, const TmxReadOptions& options, TmxMap& map,
                std::string& why) {
    const Json* top = member(root, "layers");
    if (top == nullptr) {
        return true;
    }
    if (!top->is_array()) {
        why = "the map: layers " + shown(*top) + " is not an array";
        return false;
    }
    struct Open {
        const Json* layers;
        size_t next;
    };
    std::vector<Open> open = {{top, 0}};
    TmxLayerBudget budget;
    int groups = 0;
    int entries = 0;
    while (!open.empty()) {
        if (open.back().next == open.back().layers->size()) {
            open.pop_back();
            continue;
        }
        const Json& entry = (*open.back().layers)[open.back().next++];
        const std::string where = "layer entry " + std::to_string(++entries);
        if (!entry.is_object()) {
            why = where + " is not a JSON object";
            return false;
        }
        const Json* typeValue = member(entry, "type");
        if (typeValue == nullptr || !typeValue->is_string()) {
            why =
                where + (typeValue == nullptr ? " has no type"
                                              : ": type " + shown(*typeValue) + " is not a string");
            return false;
        }
        const std::string& type = typeValue->get_ref<const std::string&>();
        if (type == "group") {
            ++groups;
            std::string name;
            if (!readText(entry, "name", layerName("group", "", groups), name, why)) {
                return false;
            }
            if (hasProperties(entry)) {
                map.propertyHolders.push_back(layerName("group", name, groups));
            }
            const Json* children = member(entry, "layers");
            if (children != nullptr) {
                if (!children->is_array()) {
                    why = layerName("group", name, groups) + ": layers " + shown(*children) +
                          " is not an array";
                    return false;
                }
                open.push_back({children, 0});
            }
            continue;
        }
        const bool objects = type == "objectgroup";
        if (objects || type == "imagelayer") {
            const char* kind = objects ? "object layer" : "image layer";
            const int number = static_cast<int>(map.otherLayers.size()) + 1;
            std::string name;
            if (!readText(entry, "name", layerName(kind, "", number), name, why)) {
                return false;
            }
            map.otherLayers.push_back({kind, name});
            if (hasProperties(entry)) {
                map.propertyHolders.push_back(layerName(kind, name, number));
            }
            continue;
        }
        if (type != "tilelayer") {
            continue;
        }
        TmxLayer layer;
        const int number = static_cast<int>(map.layers.size()) + 1;
        if (!readLayer(entry, number, map.infinite, budget, tree.lists, layer, why)) {
            return false;
        }
        if (hasProperties(entry)) {
            map.propertyHolders.push_back(layerName("layer", layer.name, number));
        }
        settleLayer(layer, options);
        map.layers.push_back(std::move(layer));
    }
    return true;
}

bool readMap(Tree& tree, const TmxFileLoader& loader, const TmxReadOptions& options, TmxMap& map,
             std::string& why) {
    const Json& root = tree.root;
    if (!root.is_object()) {
        why = "the map is not a JSON object";
        return false;
    }
    // Tiled writes "type": "map"; a tileset's file says "tileset".
    std::string type = "map";
    if (!readText(root, "type", "the map", type, why)) {
        return false;
    }
    if (type != "map") {
        why = "the JSON object is of type " + quotedText(type) + ", not \"map\"";
        return false;
    }
    if (!readText(root, "orientation", "the map", map.orientation, why) ||
        !readCount(root, "width", "the map", map.width, why) ||
        !readCount(root, "height", "the map", map.height, why) ||
        !readCount(root, "tilewidth", "the map", map.tileWidth, why) ||
        !readCount(root, "tileheight", "the map", map.tileHeight, why) ||
        !readFlag(root, "infinite", "the map", map.infinite, why)) {
        return false;
    }
    if (hasProperties(root)) {
        map.propertyHolders.emplace_back("the map");
    }
    const Json* tilesets = member(root, "tilesets");
    if (tilesets != nullptr && !tilesets->is_array()) {
        why = "the map: tilesets " + shown(*tilesets) + " is not an array";
        return false;
    }
    if (tilesets != nullptr) {
        TilesetCache cache;
        for (const Json& entry : *tilesets) {
            TmxTileset tileset;
            if (!readTileset(entry, static_cast<int>(map.tilesets.size()) + 1, loader, cache,
                             tileset, why)) {
                return false;
            }
            map.tilesets.push_back(std::move(tileset));
        }
    }
    return readLayers(root, tree, options, map, why);
}

// --- Writing ---

void appendNumber(std::string& text, uint64_t value) {
    char digits[20];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

void appendNumber(std::string& text, int value) {
    char digits[12];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

void appendEscape(std::string& text, uint32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += HEX[(unit >> shift) & 0xF];
    }
}

// The length of the UTF-8 sequence at `at` of `text` and its code point; 0 for bytes that are
// no UTF-8 (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, a
// code point beyond U+10FFFF).
size_t utf8Sequence(std::string_view text, size_t at, uint32_t& point) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        point = point << 6 | (next & 0x3Fu);
    }
    return length;
}

// A JSON string as Tiled writes one: '/' escaped, everything beyond ASCII as \uXXXX (a pair of
// surrogates beyond U+FFFF).
void appendString(std::string& text, std::string_view value) {
    text += '"';
    for (size_t at = 0; at < value.size();) {
        const auto c = static_cast<uint8_t>(value[at]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '/':
                text += "\\/";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (c < 0x20) {
                    appendEscape(text, c);
                } else {
                    text += static_cast<char>(c);
                }
            }
            ++at;
            continue;
        }
        uint32_t point = 0;
        const size_t length = utf8Sequence(value, at, point);
        if (length == 0) {
            appendEscape(text, 0xFFFD);
            ++at;
            continue;
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            appendEscape(text, 0xD800 + (point >> 10));
            appendEscape(text, 0xDC00 + (point & 0x3FF));
        } else {
            appendEscape(text, point);
        }
        at += length;
    }
    text += '"';
}

// Tiled's layout: the map's keys one a line after a space, the objects of an array each on
// lines of their own, indented by eight spaces and their keys by nine.
constexpr std::string_view MEMBER_INDENT = "\n         ";

void appendKey(std::string& text, std::string_view indent, std::string_view key, bool first) {
    if (!first) {
        text += ',';
    }
    text += indent;
    text += '"';
    text += key;
    text += "\":";
}

template <typename Item, typename Write>
void appendObjects(std::string& text, const std::vector<Item>& items, Write write) {
    text += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "\n        {" : ", \n        {";
        write(items[i], i);
        text += "\n        }";
    }
    text += ']';
}

void appendTileset(std::string& text, const TmxTileset& tileset) {
    appendKey(text, MEMBER_INDENT, "columns", true);
    appendNumber(text, tileset.columns);
    appendKey(text, MEMBER_INDENT, "firstgid", false);
    appendNumber(text, uint64_t{tileset.firstGid});
    // Also an image of no path but a size, so that the size is kept.
    if (!tileset.image.empty() || tileset.imageWidth != 0 || tileset.imageHeight != 0) {
        appendKey(text, MEMBER_INDENT, "image", false);
        appendString(text, tileset.image);
        appendKey(text, MEMBER_INDENT, "imageheight", false);
        appendNumber(text, tileset.imageHeight);
        appendKey(text, MEMBER_INDENT, "imagewidth", false);
        appendNumber(text, tileset.imageWidth);
    }
    appendKey(text, MEMBER_INDENT, "margin", false);
    text += '0';
    appendKey(text, MEMBER_INDENT, "name", false);
    appendString(text, tileset.name);
    appendKey(text, MEMBER_INDENT, "spacing", false);
    text += '0';
    appendKey(text, MEMBER_INDENT, "tilecount", false);
    appendNumber(text, tileset.tileCount);
    appendKey(text, MEMBER_INDENT, "tileheight", false);
    appendNumber(text, tileset.tileHeight);
    appendKey(text, MEMBER_INDENT, "tilewidth", false);
    appendNumber(text, tileset.tileWidth);
}

void appendLayer(std::string& text, const TmxLayer& layer, size_t index) {
    appendKey(text, MEMBER_INDENT, "data", true);
    text += '[';
    for (size_t i = 0; i < layer.gids.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        appendNumber(text, uint64_t{layer.gids[i]});
    }
    text += ']';
    appendKey(text, MEMBER_INDENT, "height", false);
    appendNumber(text, layer.height);
    appendKey(text, MEMBER_INDENT, "id", false);
    appendNumber(text, uint64_t{index} + 1);
    appendKey(text, MEMBER_INDENT, "name", false);
    appendString(text, layer.name);
    appendKey(text, MEMBER_INDENT, "opacity", false);
    text += '1';
    appendKey(text, MEMBER_INDENT, "type", false);
    text += "\"tilelayer\"";
    appendKey(text, MEMBER_INDENT, "visible", false);
    text += layer.visible ? "true" : "false";
    appendKey(text, MEMBER_INDENT, "width", false);
    appendNumber(text, layer.width);
    appendKey(text, MEMBER_INDENT, "x", false);
    text += '0';
    appendKey(text, MEMBER_INDENT, "y", false);
    text += '0';
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool readTsj(const uint8_t* data, size_t size, const std::string& where, TmxTileset& tileset,
             std::string& why) {
    Tree tree;
    if (!buildTree(data, size, where, tree, why)) {
        return false;
    }
    if (!tree.root.is_object()) {
        why = where + " is not a JSON object";
        return false;
    }
    std::string type = "tileset";
    if (!readText(tree.root, "type", where, type, why)) {
        return false;
    }
    if (type != "tileset") {
        why = where + " is a JSON object of type " + quotedText(type) + ", not \"tileset\"";
        return false;
    }
    return readTilesetFields(tree.root, where, tileset, why);
}

} // namespace

FileResult parseTsj(const uint8_t* data, size_t size, const std::string& where,
                    TmxTileset& tileset) {
    std::string why;
    return readTsj(data, size, where, tileset, why) ? FileResult{} : damagedInput(why);
}

FileResult parseTmj(const uint8_t* data, size_t size, const TmxFileLoader& loader, TmxMap& out,
                    const TmxReadOptions& options) {
    out = TmxMap{};
    std::string why;
    Tree tree;
    if (!buildTree(data, size, "the map", tree, why)) {
        return damagedInput(why);
    }
    TmxMap map;
    if (!readMap(tree, loader, options, map, why)) {
        return damagedInput(why);
    }
    out = std::move(map);
    return {};
}

TiledFormat tiledFormatOf(const uint8_t* data, size_t size) {
    size_t at = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        at = 3;
    }
    while (at < size && isSpace(data[at])) {
        ++at;
    }
    return at < size && data[at] == '{' ? TiledFormat::Json : TiledFormat::Tmx;
}

FileResult parseTiledMap(const uint8_t* data, size_t size, const TmxFileLoader& loader, TmxMap& out,
                         const TmxReadOptions& options) {
    return tiledFormatOf(data, size) == TiledFormat::Json
               ? parseTmj(data, size, loader, out, options)
               : parseTmx(data, size, loader, out, options);
}

std::string encodeTmj(const TmxMap& map) {
    std::string text;
    size_t cells = 0;
    for (const TmxLayer& layer : map.layers) {
        cells += layer.gids.size();
    }
    text.reserve(cells * 4 + 1024);
    constexpr std::string_view MAP_INDENT = "\n ";
    text += "{ \"compressionlevel\":-1";
    appendKey(text, MAP_INDENT, "height", false);
    appendNumber(text, map.height);
    appendKey(text, MAP_INDENT, "infinite", false);
    text += map.infinite ? "true" : "false";
    appendKey(text, MAP_INDENT, "layers", false);
    appendObjects(text, map.layers,
                  [&](const TmxLayer& layer, size_t index) { appendLayer(text, layer, index); });
    appendKey(text, MAP_INDENT, "nextlayerid", false);
    appendNumber(text, uint64_t{map.layers.size()} + 1);
    appendKey(text, MAP_INDENT, "nextobjectid", false);
    text += '1';
    appendKey(text, MAP_INDENT, "orientation", false);
    appendString(text, map.orientation);
    appendKey(text, MAP_INDENT, "renderorder", false);
    text += "\"right-down\"";
    appendKey(text, MAP_INDENT, "tiledversion", false);
    text += "\"1.8.2\"";
    appendKey(text, MAP_INDENT, "tileheight", false);
    appendNumber(text, map.tileHeight);
    appendKey(text, MAP_INDENT, "tilesets", false);
    appendObjects(text, map.tilesets,
                  [&](const TmxTileset& tileset, size_t) { appendTileset(text, tileset); });
    appendKey(text, MAP_INDENT, "tilewidth", false);
    appendNumber(text, map.tileWidth);
    appendKey(text, MAP_INDENT, "type", false);
    text += "\"map\"";
    appendKey(text, MAP_INDENT, "version", false);
    text += "\"1.8\"";
    appendKey(text, MAP_INDENT, "width", false);
    appendNumber(text, map.width);
    text += "\n}";
    return text;
}

bool isTmjPath(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&](std::string_view ending) {
        return lower.size() > ending.size() &&
               lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0;
    };
    return endsWith(".tmj") || endsWith(".json");
}

FileResult readTiledMapFile(const char* path, TmxMap& out, const TmxReadOptions& options) {
    out = TmxMap{};
    std::vector<uint8_t> bytes;
    const FileResult result = readLimitedFile(path, TMX_MAP_FILE_BYTES_MAX, bytes);
    if (!result.ok()) {
        return result;
    }
    FileResult parsed =
        parseTiledMap(bytes.data(), bytes.size(), tilesetFileLoader(path), out, options);
    if (!parsed.ok()) {
        parsed.path = path;
        return parsed;
    }
    return result;
}

} // namespace rovan
