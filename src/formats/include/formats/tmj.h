// Tiled's JSON map format (.tmj, or .json): the same map as TMX (tmx.h) in a JSON object. The
// map's keys width, height, tilewidth, tileheight, infinite and orientation; "tilesets", each
// embedded (name, tilewidth, tileheight, tilecount, columns, image, imagewidth, imageheight) or
// named by "source" (a .tsj JSON tileset or a .tsx XML one) with its firstgid; "layers", each of
// a "type": "tilelayer" with its "data" as an array of gids or, with "encoding": "base64", a
// base64 string compressed as "compression" says ("", "zlib", "gzip" or "zstd"); "group" with
// layers of its own; "objectgroup" and "imagelayer". "properties" is an array of custom
// properties. Every number ROVAN reads is a JSON integer: sizes 0 to INT_MAX, gids unsigned
// 32-bit.
#pragma once

#include "base/file_io.h"
#include "formats/tmx.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rovan {

// Reads a JSON map into the record parseTmx fills, by the same rules: external tilesets through
// `loader` (each file once, however many tilesets name it; a file whose first character after
// white space is '{' is read as JSON, any other as TSX), tile layers in document order with
// those in groups at any depth, each through admitLayer and settleLayer, object and image layers
// named in `otherLayers`, and the holders of non-empty "properties" arrays in `propertyHolders`
// worded as parseTmx words them. Damaged (step Decode, no path), with a short English reason in
// `why` and `out` left empty, when the bytes are no JSON map that can be read: not JSON, no
// object, a number that is not a whole one in range or a string where a number belongs, layer
// data that does not decode or does not hold width x height cells, a tileset file that cannot
// be had (worded as parseTmx words it). An infinite map is read as far as `infinite` (its chunks
// are not kept).
[[nodiscard]] FileResult parseTmj(const uint8_t* data, size_t size, const TmxFileLoader& loader,
                                  TmxMap& out, const TmxReadOptions& options = {});

// The tileset of a JSON tileset file's bytes (.tsj; all but firstgid, which belongs to the
// map); `where` names it in a reason. Damaged (step Decode, no path), with the reason in `why`,
// for bytes that are no such tileset.
[[nodiscard]] FileResult parseTsj(const uint8_t* data, size_t size, const std::string& where,
                                  TmxTileset& tileset);

// Which of Tiled's two formats bytes hold, by their first character after white space and a
// UTF-8 byte order mark: '{' is JSON; anything else is taken for TMX, whose reader says why it
// is no XML where it is not.
enum class TiledFormat : uint8_t { Tmx, Json };
[[nodiscard]] TiledFormat tiledFormatOf(const uint8_t* data, size_t size);

// Reads a map of either format, chosen by tiledFormatOf.
[[nodiscard]] FileResult parseTiledMap(const uint8_t* data, size_t size,
                                       const TmxFileLoader& loader, TmxMap& out,
                                       const TmxReadOptions& options = {});

// The JSON text of `map` as Tiled 1.8.2 writes it: keys in alphabetical order, every tileset
// embedded (its image keys only where it has a path or a size), every layer a tile layer with
// its data as an array, layer ids counted from 1. Names are escaped as Tiled escapes them
// ('/' as "\/", every character beyond ASCII as \uXXXX), except that control characters other
// than \b, \f, \n, \r and \t are written \u00XX, where Tiled writes them bare, which is no JSON;
// bytes that are no UTF-8 are written as U+FFFD. A finite map's layers must hold width x height
// gids to be read back.
[[nodiscard]] std::string encodeTmj(const TmxMap& map);

// Whether a map written to `path` is JSON: its name ends in ".tmj" or ".json", in any case,
// after at least one character.
[[nodiscard]] bool isTmjPath(const std::string& path);

// Reads the map at `path`, TMX or JSON by its content, with tilesets of their own files (TSX or
// JSON, as their content says) looked for relative to the map's folder (tilesetFileLoader):
// parseTiledMap's refusal naming `path` (a tileset file that cannot be read is named in its
// reason with its fault); Damaged, with both sizes in `why`, when the file is larger than
// TMX_MAP_FILE_BYTES_MAX; any other fault reading the map itself as readLimitedFile gives it.
[[nodiscard]] FileResult readTiledMapFile(const char* path, TmxMap& out,
                                          const TmxReadOptions& options = {});

} // namespace rovan
