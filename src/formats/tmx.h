// Tiled's map format, TMX: an XML file with the map's size, its tilesets (embedded, or in .tsx
// files of their own) and its layers, whose cells are global tile ids (gids). A gid is the
// tileset's firstgid plus the tile's number in it; 0 is an empty cell; the top four bits are
// flags for a flipped or rotated tile. Layer data is CSV, base64 of 32-bit little-endian gids,
// or base64 of such bytes compressed with zlib, gzip or zstd; very old files list <tile gid="">
// elements. Only what ROVAN's maps use is kept: the map, tilesets with one image, and tile
// layers (also those in groups).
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
    std::vector<uint32_t> gids; // row after row, flag bits kept
};

struct TmxMap {
    std::string orientation = "orthogonal";
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    bool infinite = false;
    std::vector<TmxTileset> tilesets;
    std::vector<TmxLayer> layers;
};

// Gives the bytes of a tileset file that a map names by `source` (its path as the map writes
// it); false when there is no such file.
using TmxFileLoader = std::function<bool(const std::string& source, std::vector<uint8_t>& bytes)>;

// Reads a TMX map from its bytes, external tilesets through `loader`. False, with a short
// English reason in `why`, when the bytes are no TMX map that can be read (not XML, no <map>,
// layer data that does not decode, a tileset file that cannot be had, a layer whose data does
// not hold width x height cells). An infinite map is read as far as `infinite` (its chunks are
// not kept).
//
// Layers come in document order, those in groups (at any depth) included, each with its own
// visible flag (a hidden group does not hide them); object and image layers are passed over.
// A layer of more than 2048 x 2048 cells is refused, and compressed data is unpacked into the
// layer's own width x height cells and refused at the first byte beyond them, so that no file
// makes a layer take more than 16 MiB. A refused map leaves `out` empty.
[[nodiscard]] bool parseTmx(const uint8_t* data, size_t size, const TmxFileLoader& loader,
                            TmxMap& out, std::string& why);

// The TMX text of `map`: every layer's data as CSV, every tileset embedded, as Tiled 1.8.2 writes
// it (a tileset's <image> only where it has a path or a size, layer ids counted from 1).
// `infinite` is written as the map has it: an infinite map's layers hold no gids, so its text
// holds no cells either. A finite map's layers must hold width x height gids to be read back.
[[nodiscard]] std::string encodeTmx(const TmxMap& map);

// Reads the TMX file at `path`, with tilesets of their own files looked for relative to the
// map's folder. Damaged, with the reason in `why`, when parseTmx refuses it (a tileset file that
// cannot be read is named there with its fault); a fault reading the map itself comes as
// readWholeFile gives it, with `why` empty.
[[nodiscard]] FileResult readTmxFile(const char* path, TmxMap& out, std::string& why);

} // namespace rovan
