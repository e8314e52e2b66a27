#include "formats/tmx.h"
#include "formats/tmj.h"
#include "tiled_reading.h"

#include <pugixml.hpp>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

namespace rovan {

namespace {

constexpr size_t GID_BYTES = 4;

// An attribute value or data token quoted in a reason is cut to this many characters.
constexpr size_t QUOTED_CHARACTERS = 40;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string quoted(std::string_view text) {
    if (text.size() > QUOTED_CHARACTERS) {
        return "\"" + std::string(text.substr(0, QUOTED_CHARACTERS)) + "...\"";
    }
    return "\"" + std::string(text) + "\"";
}

// A whole number of decimal digits, no sign, no more than `max` (at most UINT32_MAX, so that
// the sum below cannot overflow before it is compared).
bool parseUnsigned(std::string_view text, uint32_t max, uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    uint64_t sum = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        sum = sum * 10 + static_cast<uint64_t>(c - '0');
        if (sum > max) {
            return false;
        }
    }
    value = static_cast<uint32_t>(sum);
    return true;
}

// Reads attribute `name` of `node` as a number from 0 to INT_MAX into `out`; an absent
// attribute leaves `out` as it is. Every size and count in TMX is such a number.
bool readCount(const pugi::xml_node& node, const char* name, const std::string& where, int& out,
               std::string& why) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        return true;
    }
    uint32_t value = 0;
    if (!parseUnsigned(attribute.value(), INT_MAX, value)) {
        why = where + ": " + name + " " + quoted(attribute.value()) +
              " is not a whole number from 0 to 2147483647";
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// A yes-or-no attribute as Tiled reads it: a number, 0 for no. Anything else leaves the default.
bool readFlag(const pugi::xml_node& node, const char* name, bool otherwise) {
    uint32_t value = 0;
    if (!parseUnsigned(node.attribute(name).value(), UINT32_MAX, value)) {
        return otherwise;
    }
    return value != 0;
}

bool loadXml(pugi::xml_document& document, const uint8_t* data, size_t size,
             const std::string& what, std::string& why) {
    const pugi::xml_parse_result parsed = document.load_buffer(data, size, pugi::parse_default);
    if (!parsed) {
        why = what + " is not XML: " + parsed.description() + " at byte " +
              std::to_string(parsed.offset);
        return false;
    }
    return true;
}

bool readTilesetFields(const pugi::xml_node& node, const std::string& where, TmxTileset& tileset,
                       std::string& why) {
    tileset.name = node.attribute("name").value();
    if (!readCount(node, "tilewidth", where, tileset.tileWidth, why) ||
        !readCount(node, "tileheight", where, tileset.tileHeight, why) ||
        !readCount(node, "tilecount", where, tileset.tileCount, why) ||
        !readCount(node, "columns", where, tileset.columns, why)) {
        return false;
    }
    const pugi::xml_node image = node.child("image");
    if (!image) {
        return true;
    }
    tileset.image = image.attribute("source").value();
    if (!readCount(image, "width", where + "'s image", tileset.imageWidth, why) ||
        !readCount(image, "height", where + "'s image", tileset.imageHeight, why)) {
        return false;
    }
    // Files from before Tiled 0.13 give no tilecount (and older ones no columns): Tiled counts
    // the tiles that fit in the image, between its margin and the spacing between tiles.
    int margin = 0;
    int spacing = 0;
    if (!readCount(node, "margin", where, margin, why) ||
        !readCount(node, "spacing", where, spacing, why)) {
        return false;
    }
    // Every count is below 2^31, so these sums and the product fit in 64 bits.
    const auto fitting = [&](int side, int tile) -> int64_t {
        const int64_t room = int64_t{side} - 2 * int64_t{margin} + spacing;
        return tile > 0 && room > 0 ? room / (int64_t{tile} + spacing) : 0;
    };
    if (!node.attribute("columns")) {
        tileset.columns = static_cast<int>(fitting(tileset.imageWidth, tileset.tileWidth));
    }
    if (!node.attribute("tilecount")) {
        const int64_t count =
            int64_t{tileset.columns} * fitting(tileset.imageHeight, tileset.tileHeight);
        if (count > INT_MAX) {
            why = where + ": its image holds " + std::to_string(count) +
                  " tiles, more than a tileset may have";
            return false;
        }
        tileset.tileCount = static_cast<int>(count);
    }
    return true;
}

// Tilesets of their own files already read in this map, by the path the map gives: a file is
// read and parsed once, however many tilesets name it.
using TilesetCache = std::vector<std::pair<std::string, TmxTileset>>;

bool readTileset(const pugi::xml_node& node, int number, const TmxFileLoader& loader,
                 TilesetCache& cache, TmxTileset& tileset, std::string& why) {
    std::string where = "tileset " + std::to_string(number);
    const pugi::xml_attribute firstGid = node.attribute("firstgid");
    uint32_t first = 1;
    if (firstGid && !parseUnsigned(firstGid.value(), UINT32_MAX, first)) {
        why =
            where + ": firstgid " + quoted(firstGid.value()) + " is not an unsigned 32-bit number";
        return false;
    }
    tileset.firstGid = first;
    const std::string source = node.attribute("source").value();
    if (source.empty()) {
        return readTilesetFields(node, where, tileset, why);
    }
    // The tileset file holds everything but firstgid, which belongs to the map.
    for (const auto& [path, known] : cache) {
        if (path == source) {
            tileset = known;
            tileset.firstGid = first;
            return true;
        }
    }
    where = "tileset " + quoted(source);
    std::vector<uint8_t> bytes;
    // Tiled lets a TMX map name a tileset file of either format: the content says which.
    if (refusedWith(loadTilesetFile(loader, source, where, bytes), why) ||
        refusedWith(tiledFormatOf(bytes.data(), bytes.size()) == TiledFormat::Json
                        ? parseTsj(bytes.data(), bytes.size(), where, tileset)
                        : parseTsx(bytes.data(), bytes.size(), where, tileset),
                    why)) {
        return false;
    }
    tileset.source = source;
    tileset.firstGid = first;
    cache.emplace_back(source, tileset);
    return true;
}

// Whether `node` holds custom properties (a <properties> with at least one <property>).
bool hasProperties(const pugi::xml_node& node) {
    return static_cast<bool>(node.child("properties").child("property"));
}

std::string layerName(const char* kind, const std::string& name, int number) {
    return name.empty() ? std::string(kind) + " " + std::to_string(number)
                        : std::string(kind) + " " + quoted(name);
}

// What a layer's data must hold, and how a reason names the layer.
struct LayerShape {
    std::string where;
    int width = 0;
    int height = 0;
    uint64_t cells = 0;
};

bool refuseCount(const LayerShape& shape, uint64_t cells, std::string& why) {
    why = shape.where + " holds " + std::to_string(cells) + " cells, not " +
          std::to_string(shape.width) + " x " + std::to_string(shape.height);
    return false;
}

// The text of a <data> element: its character data and CDATA sections, comments left out.
std::string dataText(const pugi::xml_node& data) {
    std::string text;
    for (const pugi::xml_node child : data.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

bool readCsv(std::string_view text, const LayerShape& shape, std::vector<uint32_t>& gids,
             std::string& why) {
    // The cells are counted before any is stored, so that the layer's size bounds the memory.
    const uint64_t cells =
        trimmed(text).empty()
            ? 0
            : static_cast<uint64_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (cells != shape.cells) {
        return refuseCount(shape, cells, why);
    }
    gids.resize(static_cast<size_t>(cells));
    size_t start = 0;
    for (uint32_t& gid : gids) {
        const size_t comma = text.find(',', start);
        const std::string_view token =
            trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!parseUnsigned(token, UINT32_MAX, gid)) {
            why =
                shape.where + ": CSV value " + quoted(token) + " is not an unsigned 32-bit number";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

bool readTileElements(const pugi::xml_node& data, const LayerShape& shape,
                      std::vector<uint32_t>& gids, std::string& why) {
    uint64_t cells = 0;
    for ([[maybe_unused]] const pugi::xml_node tile : data.children("tile")) {
        ++cells;
    }
    if (cells != shape.cells) {
        return refuseCount(shape, cells, why);
    }
    gids.resize(static_cast<size_t>(cells));
    size_t at = 0;
    for (const pugi::xml_node tile : data.children("tile")) {
        const pugi::xml_attribute gid = tile.attribute("gid");
        if (gid && !parseUnsigned(gid.value(), UINT32_MAX, gids[at])) {
            why = shape.where + ": tile gid " + quoted(gid.value()) +
                  " is not an unsigned 32-bit number";
            return false;
        }
        ++at;
    }
    return true;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

// Base64 with whitespace anywhere (Tiled indents it) and the padding optional, but where there
// is padding it must complete the last group of four and end the text.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t buffer = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (const char c : text) {
        if (isSpace(c)) {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding > 0) {
            return false;
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
            buffer &= (uint32_t{1} << bits) - 1;
        }
    }
    if (symbols % 4 == 1) {
        return false;
    }
    return padding == 0 || (padding <= 2 && (symbols + padding) % 4 == 0);
}

enum class Unpacked : uint8_t { Whole, TooLarge, Corrupt };

// Inflates a zlib or gzip stream (the header tells which) into `out`, which has room for
// `capacity` bytes and gets no more: a stream with more output is TooLarge as soon as one more
// byte comes out. Bytes after the end of the stream make it Corrupt.
Unpacked inflateInto(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity,
                     size_t& produced) {
    produced = 0;
    z_stream stream{};
    if (inflateInit2(&stream, MAX_WBITS + 32) != Z_OK) {
        return Unpacked::Corrupt;
    }
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(capacity); // at most 16 MiB: TMX_LAYER_CELLS_MAX
    size_t fed = 0;
    uint8_t spare = 0;
    bool full = false;
    Unpacked result = Unpacked::Corrupt;
    for (;;) {
        if (stream.avail_in == 0 && fed < in.size()) {
            const size_t chunk = std::min<size_t>(in.size() - fed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(in.data() + fed);
            stream.avail_in = static_cast<uInt>(chunk);
            fed += chunk;
        }
        if (stream.avail_out == 0 && !full) {
            full = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (full && stream.avail_out == 0) {
            result = Unpacked::TooLarge;
            break;
        }
        if (status == Z_STREAM_END) {
            const bool rest = stream.avail_in > 0 || fed < in.size();
            result = rest ? Unpacked::Corrupt : Unpacked::Whole;
            break;
        }
        // A data error, a preset dictionary, no memory, or (Z_BUF_ERROR) a stream cut short.
        if (status != Z_OK) {
            break;
        }
    }
    produced = full ? capacity : capacity - stream.avail_out;
    inflateEnd(&stream);
    return result;
}

// Decodes zstd frames into `out`, `capacity` bytes. Decoding in one pass into the caller's
// buffer needs no window of the frame's choosing, so nothing is allocated beyond the layer.
Unpacked unzstdInto(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity,
                    size_t& produced) {
    produced = 0;
    uint8_t spare = 0;
    const size_t result =
        ZSTD_decompress(capacity > 0 ? out : &spare, capacity, in.data(), in.size());
    if (ZSTD_isError(result) != 0) {
        return ZSTD_getErrorCode(result) == ZSTD_error_dstSize_tooSmall ? Unpacked::TooLarge
                                                                        : Unpacked::Corrupt;
    }
    produced = result;
    return Unpacked::Whole;
}

uint32_t littleEndianAt(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool refuseByteCount(const LayerShape& shape, size_t bytes, std::string& why) {
    if (bytes % GID_BYTES != 0) {
        why = shape.where + ": " + std::to_string(bytes) +
              " bytes of data are no whole number of 32-bit gids";
        return false;
    }
    return refuseCount(shape, bytes / GID_BYTES, why);
}

bool readBase64(const std::string& text, const std::string& compression, const LayerShape& shape,
                std::vector<uint32_t>& gids, std::string& why) {
    const bool zlibFamily = compression == "zlib" || compression == "gzip";
    if (!compression.empty() && !zlibFamily && compression != "zstd") {
        why = shape.where + ": unknown compression " + quoted(compression);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!decodeBase64(text, bytes)) {
        why = shape.where + ": base64 data does not decode";
        return false;
    }
    const size_t capacity = static_cast<size_t>(shape.cells) * GID_BYTES;
    if (compression.empty()) {
        if (bytes.size() != capacity) {
            return refuseByteCount(shape, bytes.size(), why);
        }
        gids.resize(static_cast<size_t>(shape.cells));
        for (size_t i = 0; i < gids.size(); ++i) {
            gids[i] = littleEndianAt(bytes.data() + i * GID_BYTES);
        }
        return true;
    }
    // The data is unpacked straight into the layer's own cells, so that it never takes more
    // memory than the layer needs; the gids are then put in the machine's order in place.
    gids.resize(static_cast<size_t>(shape.cells));
    auto* raw = reinterpret_cast<uint8_t*>(gids.data());
    size_t produced = 0;
    const Unpacked unpacked = zlibFamily ? inflateInto(bytes, raw, capacity, produced)
                                         : unzstdInto(bytes, raw, capacity, produced);
    if (unpacked == Unpacked::TooLarge) {
        why = shape.where + ": " + compression + " data inflates beyond " +
              std::to_string(shape.width) + " x " + std::to_string(shape.height) + " cells";
        return false;
    }
    if (unpacked == Unpacked::Corrupt) {
        why = shape.where + ": " + compression + " data does not decode";
        return false;
    }
    if (produced != capacity) {
        return refuseByteCount(shape, produced, why);
    }
    for (size_t i = 0; i < gids.size(); ++i) {
        gids[i] = littleEndianAt(raw + i * GID_BYTES);
    }
    return true;
}

bool readLayer(const pugi::xml_node& node, int number, bool infinite, TmxLayerBudget& budget,
               TmxLayer& layer, std::string& why) {
    layer.name = node.attribute("name").value();
    LayerShape shape;
    shape.where = layerName("layer", layer.name, number);
    if (!readCount(node, "width", shape.where, layer.width, why) ||
        !readCount(node, "height", shape.where, layer.height, why)) {
        return false;
    }
    layer.visible = readFlag(node, "visible", true);
    // An infinite map's layers hold chunks, which are not kept.
    if (infinite) {
        return true;
    }
    shape.width = layer.width;
    shape.height = layer.height;
    shape.cells = static_cast<uint64_t>(layer.width) * static_cast<uint64_t>(layer.height);
    if (refusedWith(admitLayer(budget, shape.where, layer.width, layer.height), why)) {
        return false;
    }
    const pugi::xml_node data = node.child("data");
    if (!data) {
        why = shape.where + " has no <data>";
        return false;
    }
    const std::string encoding = data.attribute("encoding").value();
    const std::string compression = data.attribute("compression").value();
    if (encoding == "base64") {
        return readBase64(dataText(data), compression, shape, layer.gids, why);
    }
    if (encoding != "csv" && !encoding.empty()) {
        why = shape.where + ": unknown encoding " + quoted(encoding);
        return false;
    }
    if (!compression.empty()) {
        why = shape.where + ": compression " + quoted(compression) + " of data not in base64";
        return false;
    }
    return encoding == "csv" ? readCsv(dataText(data), shape, layer.gids, why)
                             : readTileElements(data, shape, layer.gids, why);
}

// The node after `node` in document order among the descendants of `root`, going into its
// children only when `enter`. A loop, not a recursion: groups may nest as deep as a file likes.
pugi::xml_node nextNode(const pugi::xml_node& node, const pugi::xml_node& root, bool enter) {
    if (enter && node.first_child()) {
        return node.first_child();
    }
    for (pugi::xml_node at = node; at && at != root; at = at.parent()) {
        if (at.next_sibling()) {
            return at.next_sibling();
        }
    }
    return {};
}

bool isElement(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Collects the output of pugixml's writer.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

void appendNumber(std::string& text, uint32_t value) {
    char digits[10];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

// A layer's cells as Tiled writes CSV: a row a line, every row but the last ended by a comma,
// the whole between line breaks.
std::string csvText(const TmxLayer& layer) {
    std::string text = "\n";
    text.reserve(layer.gids.size() * 4 + 2);
    const size_t width = layer.width > 0 ? static_cast<size_t>(layer.width) : SIZE_MAX;
    for (size_t i = 0; i < layer.gids.size(); ++i) {
        appendNumber(text, layer.gids[i]);
        if (i + 1 == layer.gids.size()) {
            text += '\n';
        } else {
            text += ',';
            if ((i + 1) % width == 0) {
                text += '\n';
            }
        }
    }
    if (layer.gids.empty()) {
        text += '\n';
    }
    return text;
}

// pugixml writes an empty element as <name a="1" />, Tiled as <name a="1"/>. With the indent,
// the tag ends a line, and `" />` then a line break occurs nowhere else: a value writes its
// quotes as &quot; and its line breaks as &#10;, and the CSV text holds no quote.
void closeEmptyElementsAsTiled(std::string& text) {
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && kept > 0 && text[kept - 1] == '"' &&
            text.compare(i, 4, " />\n") == 0) {
            continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
}

bool readTsx(const uint8_t* data, size_t size, const std::string& where, TmxTileset& tileset,
             std::string& why) {
    pugi::xml_document document;
    if (!loadXml(document, data, size, where, why)) {
        return false;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "tileset") != 0) {
        why = where + " has the root element <" + std::string(root.name()) + ">, not <tileset>";
        return false;
    }
    return readTilesetFields(root, where, tileset, why);
}

// parseTmx, with the reason of a refusal in `why`.
bool readTmx(const uint8_t* data, size_t size, const TmxFileLoader& loader, TmxMap& out,
             std::string& why, const TmxReadOptions& options) {
    out = TmxMap{};
    pugi::xml_document document;
    if (!loadXml(document, data, size, "the map", why)) {
        return false;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "map") != 0) {
        why = "the root element is <" + std::string(root.name()) + ">, not <map>";
        return false;
    }
    TmxMap map;
    const pugi::xml_attribute orientation = root.attribute("orientation");
    if (orientation) {
        map.orientation = orientation.value();
    }
    if (!readCount(root, "width", "the map", map.width, why) ||
        !readCount(root, "height", "the map", map.height, why) ||
        !readCount(root, "tilewidth", "the map", map.tileWidth, why) ||
        !readCount(root, "tileheight", "the map", map.tileHeight, why)) {
        return false;
    }
    map.infinite = readFlag(root, "infinite", false);
    bool customProperties = false;
    for (const pugi::xml_node property : root.child("properties").children("property")) {
        if (std::strcmp(property.attribute("name").value(), TMX_STAMP_PROPERTY) == 0) {
            map.stamp = property.attribute("value").value();
        } else {
            customProperties = true;
        }
    }
    if (customProperties) {
        map.propertyHolders.emplace_back("the map");
    }

    TilesetCache cache;
    for (const pugi::xml_node node : root.children("tileset")) {
        TmxTileset tileset;
        if (!readTileset(node, static_cast<int>(map.tilesets.size()) + 1, loader, cache, tileset,
                         why)) {
            return false;
        }
        map.tilesets.push_back(std::move(tileset));
    }

    // The layers' sizes are added up before any layer is decoded, so that a map whose layers
    // hold more cells than they may together is refused without unpacking one of them.
    if (!map.infinite) {
        TmxLayerBudget declared;
        int number = 0;
        for (pugi::xml_node node = root.first_child(); node;
             node = nextNode(node, root, isElement(node, "group"))) {
            if (!isElement(node, "layer")) {
                continue;
            }
            uint32_t width = 0;
            uint32_t height = 0;
            // A size that is no number is refused with its reason when the layer is read.
            (void)parseUnsigned(node.attribute("width").value(), INT_MAX, width);
            (void)parseUnsigned(node.attribute("height").value(), INT_MAX, height);
            if (refusedWith(admitLayer(declared,
                                       layerName("layer", node.attribute("name").value(), ++number),
                                       static_cast<int>(width), static_cast<int>(height)),
                            why)) {
                return false;
            }
        }
    }

    TmxLayerBudget budget;
    int groups = 0;
    for (pugi::xml_node node = root.first_child(); node;
         node = nextNode(node, root, isElement(node, "group"))) {
        if (isElement(node, "group")) {
            ++groups;
            if (hasProperties(node)) {
                map.propertyHolders.push_back(
                    layerName("group", node.attribute("name").value(), groups));
            }
            continue;
        }
        const bool objects = isElement(node, "objectgroup");
        if (objects || isElement(node, "imagelayer")) {
            const char* kind = objects ? "object layer" : "image layer";
            map.otherLayers.push_back({kind, node.attribute("name").value()});
            if (hasProperties(node)) {
                map.propertyHolders.push_back(layerName(kind, node.attribute("name").value(),
                                                        static_cast<int>(map.otherLayers.size())));
            }
            continue;
        }
        if (!isElement(node, "layer")) {
            continue;
        }
        TmxLayer layer;
        const int number = static_cast<int>(map.layers.size()) + 1;
        if (!readLayer(node, number, map.infinite, budget, layer, why)) {
            return false;
        }
        if (hasProperties(node)) {
            map.propertyHolders.push_back(layerName("layer", layer.name, number));
        }
        settleLayer(layer, options);
        map.layers.push_back(std::move(layer));
    }
    out = std::move(map);
    return true;
}

} // namespace

FileResult loadTilesetFile(const TmxFileLoader& loader, const std::string& source,
                           const std::string& where, std::vector<uint8_t>& bytes) {
    if (!loader) {
        return damagedInput(where + " cannot be read");
    }
    const FileResult loaded = loader(source, bytes);
    if (loaded.ok()) {
        return loaded;
    }
    return damagedInput(where + " cannot be read (" + loaded.path + " " +
                        fileFaultText(loaded.fault) +
                        (loaded.why.empty() ? "" : ": " + loaded.why) + ")");
}

FileResult admitLayer(TmxLayerBudget& budget, const std::string& where, int width, int height) {
    const uint64_t cells =
        static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    if (cells > TMX_LAYER_CELLS_MAX) {
        return damagedInput(where + " has " + std::to_string(cells) + " cells, more than the " +
                            std::to_string(TMX_LAYER_CELLS_MAX) + " a layer may have");
    }
    if (budget.cells + cells > TMX_MAP_CELLS_MAX) {
        return damagedInput(where + " brings the map's layers to more than the " +
                            std::to_string(TMX_MAP_CELLS_MAX) + " cells they may have together");
    }
    budget.cells += cells;
    return {};
}

void settleLayer(TmxLayer& layer, const TmxReadOptions& options) {
    const auto painted =
        std::find_if(layer.gids.begin(), layer.gids.end(), [](uint32_t gid) { return gid != 0; });
    layer.firstPainted = painted == layer.gids.end() ? -1 : painted - layer.gids.begin();
    layer.kept = !options.keep || options.keep(layer.name);
    if (!layer.kept) {
        std::vector<uint32_t>().swap(layer.gids);
    }
}

FileResult decodeBase64Layer(const std::string& text, const std::string& compression,
                             const std::string& where, int width, int height,
                             std::vector<uint32_t>& gids) {
    LayerShape shape;
    shape.where = where;
    shape.width = width;
    shape.height = height;
    shape.cells =
        static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    if (shape.cells > TMX_LAYER_CELLS_MAX) {
        return damagedInput(where + " has " + std::to_string(shape.cells) +
                            " cells, more than the " + std::to_string(TMX_LAYER_CELLS_MAX) +
                            " a layer may have");
    }
    std::string why;
    return readBase64(text, compression, shape, gids, why) ? FileResult{} : damagedInput(why);
}

FileResult parseTsx(const uint8_t* data, size_t size, const std::string& where,
                    TmxTileset& tileset) {
    std::string why;
    return readTsx(data, size, where, tileset, why) ? FileResult{} : damagedInput(why);
}

FileResult parseTmx(const uint8_t* data, size_t size, const TmxFileLoader& loader, TmxMap& out,
                    const TmxReadOptions& options) {
    std::string why;
    return readTmx(data, size, loader, out, why, options) ? FileResult{} : damagedInput(why);
}

std::string encodeTmx(const TmxMap& map) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    pugi::xml_node root = document.append_child("map");
    root.append_attribute("version") = "1.8";
    root.append_attribute("tiledversion") = "1.8.2";
    root.append_attribute("orientation") = map.orientation.c_str();
    root.append_attribute("renderorder") = "right-down";
    root.append_attribute("width") = map.width;
    root.append_attribute("height") = map.height;
    root.append_attribute("tilewidth") = map.tileWidth;
    root.append_attribute("tileheight") = map.tileHeight;
    root.append_attribute("infinite") = map.infinite ? 1 : 0;
    root.append_attribute("nextlayerid") = static_cast<unsigned long long>(map.layers.size()) + 1;
    root.append_attribute("nextobjectid") = 1;
    if (!map.stamp.empty()) {
        pugi::xml_node property = root.append_child("properties").append_child("property");
        property.append_attribute("name") = TMX_STAMP_PROPERTY;
        property.append_attribute("value") = map.stamp.c_str();
    }

    for (const TmxTileset& tileset : map.tilesets) {
        pugi::xml_node node = root.append_child("tileset");
        node.append_attribute("firstgid") = tileset.firstGid;
        node.append_attribute("name") = tileset.name.c_str();
        node.append_attribute("tilewidth") = tileset.tileWidth;
        node.append_attribute("tileheight") = tileset.tileHeight;
        node.append_attribute("tilecount") = tileset.tileCount;
        node.append_attribute("columns") = tileset.columns;
        // Also an image of no path but a size, so that the size is kept.
        if (!tileset.image.empty() || tileset.imageWidth != 0 || tileset.imageHeight != 0) {
            pugi::xml_node image = node.append_child("image");
            image.append_attribute("source") = tileset.image.c_str();
            image.append_attribute("width") = tileset.imageWidth;
            image.append_attribute("height") = tileset.imageHeight;
        }
    }

    unsigned long long id = 0;
    for (const TmxLayer& layer : map.layers) {
        pugi::xml_node node = root.append_child("layer");
        node.append_attribute("id") = ++id;
        node.append_attribute("name") = layer.name.c_str();
        node.append_attribute("width") = layer.width;
        node.append_attribute("height") = layer.height;
        if (!layer.visible) {
            node.append_attribute("visible") = 0;
        }
        pugi::xml_node data = node.append_child("data");
        data.append_attribute("encoding") = "csv";
        data.append_child(pugi::node_pcdata).set_value(csvText(layer).c_str());
    }

    StringWriter writer;
    document.save(writer, " ", pugi::format_indent, pugi::encoding_utf8);
    closeEmptyElementsAsTiled(writer.text);
    return std::move(writer.text);
}

TmxFileLoader tilesetFileLoader(const std::string& mapPath) {
    const size_t slash = mapPath.find_last_of(sys::PATH_SEPARATORS);
    const std::string folder = slash == std::string::npos ? "" : mapPath.substr(0, slash + 1);
    return [folder](const std::string& source, std::vector<uint8_t>& tileset) {
        const std::string path = sys::isAbsolutePath(source) ? source : folder + source;
        return readLimitedFile(path.c_str(), TMX_TILESET_FILE_BYTES_MAX, tileset);
    };
}

} // namespace rovan
