// Tiled's map format, TMX: an XML file with the map's size, its tilesets (embedded, or in .tsx
// files of their own) and its layers, whose cells are global tile ids (gids). A gid is the
// tileset's firstgid plus the tile's number in it; 0 is an empty cell; the top four bits are
// flags for a flipped or rotated tile. Layer data is CSV, base64 of 32-bit little-endian gids,
// or base64 of such bytes compressed with zlib, gzip or zstd; very old files list <tile gid="">
// elements. Only what ROVAN's maps use is kept: the map, tilesets with one image, and tile
// layers (also those in groups); of what a level cannot carry (further tile layers, object and
// image layers, properties) enough is kept to name it.
#pragma once

#include "base/file_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rovan {

// The flag bits of a gid: flipped horizontally, vertically, diagonally, and rotated by 120
// degrees (hexagonal maps).
inline constexpr uint32_t TMX_GID_FLAGS = 0xF0000000u;

struct TmxTileset {
    uint32_t firstGid = 1;
    std::string name;
    int tileWidth = 0;
    int tileHeight = 0;
    int tileCount = 0;
    int columns = 0;
    std::string image; // the image's path as the file writes it
    int imageWidth = 0;
    int imageHeight = 0;
    std::string source; // a tileset of its own file: that file's path as the map writes it
};

struct TmxLayer {
    std::string name;
    int width = 0;
    int height = 0;
    bool visible = true;
    std::vector<uint32_t> gids; // row after row, flag bits kept; empty for a layer not kept
    // Whether the layer's cells were kept (TmxReadOptions), and its first cell that is not empty
    // (row after row), -1 for none: a layer not kept is checked for that, then dropped.
    bool kept = true;
    int64_t firstPainted = -1;
};

// A layer of another kind than tiles, which a level cannot hold: its kind and name.
struct TmxOtherLayer {
    std::string kind; // "object layer" or "image layer"
    std::string name;
};

// ROVAN's own map property: what map.cmp held when the map was made from it (its size and
// digest, as rovan-tool export-map --stamp writes them), so that an import can refuse a map.cmp
// that changed meanwhile. It is no custom property a level passes over.
inline constexpr const char* TMX_STAMP_PROPERTY = "rovan-stamp";

struct TmxMap {
    std::string orientation = "orthogonal";
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    bool infinite = false;
    std::vector<TmxTileset> tilesets;
    std::vector<TmxLayer> layers;
    std::vector<TmxOtherLayer> otherLayers;
    // What holds custom properties, in document order: "the map", "layer \"decor\"", ...
    std::vector<std::string> propertyHolders;
    // The map's property TMX_STAMP_PROPERTY (TMX only); "" for none.
    std::string stamp;
};

// What a level's map can need at the most, generously: a file larger than these is refused from
// its size before it is read, and the cells of a map are bounded layer by layer and in all.
inline constexpr size_t TMX_MAP_FILE_BYTES_MAX = size_t{32} << 20;    // a map, TMX or JSON
inline constexpr size_t TMX_TILESET_FILE_BYTES_MAX = size_t{8} << 20; // a tileset file
inline constexpr uint64_t TMX_LAYER_CELLS_MAX = uint64_t{1} << 22;    // a 2048 x 2048 layer
inline constexpr uint64_t TMX_MAP_CELLS_MAX = uint64_t{1} << 24;      // all layers together

// Which tile layers keep their cells (by name); every other one is decoded, checked for a
// painted cell and dropped, so a map of many layers needs no more memory than one layer. An
// empty filter keeps every layer.
using TmxLayerFilter = std::function<bool(const std::string& name)>;

struct TmxReadOptions {
    TmxLayerFilter keep;
};

// The bookkeeping of a map's tile layers as they are read (TMX and JSON alike): the cells of
// all layers so far, against TMX_MAP_CELLS_MAX.
struct TmxLayerBudget {
    uint64_t cells = 0;
};

// Checks a tile layer of width x height cells, named `where` in a reason, against the limits
// of one layer and of all layers together, and counts it in `budget`. Damaged (step Decode, no
// path), with the reason in `why`, for a layer beyond them.
[[nodiscard]] FileResult admitLayer(TmxLayerBudget& budget, const std::string& where, int width,
                                    int height);

// After a layer's cells are decoded: notes its first painted cell and drops the cells of a
// layer `options` does not keep.
void settleLayer(TmxLayer& layer, const TmxReadOptions& options);

// Decodes base64 layer data, compressed as `compression` says ("", "zlib", "gzip" or "zstd"),
// into exactly width x height gids, unpacked straight into the layer's own cells and refused at
// the first byte beyond them. `where` names the layer in a reason. Damaged (step Decode, no
// path), with the reason in `why`, for data that does not decode into them.
[[nodiscard]] FileResult decodeBase64Layer(const std::string& text, const std::string& compression,
                                           const std::string& where, int width, int height,
                                           std::vector<uint32_t>& gids);

// The tileset of a .tsx file's bytes (all but firstgid, which belongs to the map); `where`
// names it in a reason. Damaged (step Decode, no path), with the reason in `why`, for bytes that
// are no such tileset.
[[nodiscard]] FileResult parseTsx(const uint8_t* data, size_t size, const std::string& where,
                                  TmxTileset& tileset);

// Gives the bytes of a tileset file that a map names by `source` (its path as the map writes
// it); a fault, naming the file it tried, when there is no such file or it cannot be read.
using TmxFileLoader =
    std::function<FileResult(const std::string& source, std::vector<uint8_t>& bytes)>;

// Reads a TMX map from its bytes, external tilesets through `loader` (each file once, however
// many tilesets name it). Damaged (step Decode, no path), with a short English reason in `why`,
// when the bytes are no TMX map that can be read (not XML, no <map>, layer data that does not
// decode, a tileset file that cannot be had, whose reason names the file and the loader's fault
// in brackets, a layer whose data does not hold width x height cells). An infinite map is read
// as far as `infinite` (its chunks are not kept).
//
// Tile layers come in document order, those in groups (at any depth) included, each with its
// own visible flag (a hidden group does not hide them); object and image layers are named in
// `otherLayers`. A layer of more than TMX_LAYER_CELLS_MAX cells, or layers of more than
// TMX_MAP_CELLS_MAX together, are refused, and compressed data is unpacked into the layer's own
// width x height cells and refused at the first byte beyond them, so that no file makes a layer
// take more than 16 MiB. Layers `options` does not keep are dropped as soon as they are
// checked. A refused map leaves `out` empty.
[[nodiscard]] FileResult parseTmx(const uint8_t* data, size_t size, const TmxFileLoader& loader,
                                  TmxMap& out, const TmxReadOptions& options = {});

// The TMX text of `map`: every layer's data as CSV, every tileset embedded, as Tiled 1.8.2 writes
// it (a tileset's <image> only where it has a path or a size, layer ids counted from 1).
// `infinite` is written as the map has it: an infinite map's layers hold no gids, so its text
// holds no cells either. A finite map's layers must hold width x height gids to be read back.
[[nodiscard]] std::string encodeTmx(const TmxMap& map);

// A loader of tileset files relative to the folder of the map at `mapPath`, each no larger than
// TMX_TILESET_FILE_BYTES_MAX, as readLimitedFile reads them.
TmxFileLoader tilesetFileLoader(const std::string& mapPath);

} // namespace rovan
