// PNG pictures through libpng: 8-bit indexed pictures written compressed (screenshots, tile
// sheets, whole levels), and any PNG read back as palette indices or as RGBA.
#pragma once

#include "base/file_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

// The widest and highest picture a PNG holds here (libpng's own default limit).
inline constexpr int PNG_SIDE_MAX_PX = 65535;

// The largest PNG file read: a sheet of every tile a set can hold is a few MiB even stored
// without compression; a larger file is refused from its size before it is read.
inline constexpr size_t PNG_FILE_BYTES_MAX = size_t{64} << 20;

// A picture as ROVAN uses it: palette indices, or RGBA.
struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::array<uint8_t, 3>> palette; // indexed pictures only
    std::vector<uint8_t> pixels; // indexed: one index a pixel; else 4 bytes (RGBA) a pixel
};

// The bytes of an indexed PNG of width x height palette indices (row after row, each below
// paletteSize) whose palette holds exactly the paletteSize (1 to 256) colours given: 8 bits an
// index, compressed at zlib's default level. On a fault `out` is empty and the result names no
// file, step Produce: Damaged, with the reason in `why`, when the picture cannot be one (no
// pixels, a side above 65535 pixels, a palette of no colours or more than 256, an index outside
// the palette); NoMemory (ENOMEM) when memory fails.
[[nodiscard]] FileResult encodeIndexedPng(const uint8_t* indices, int width, int height,
                                          const uint8_t (*paletteRgb)[3], int paletteSize,
                                          std::vector<uint8_t>& out);

// Writes such a PNG at `path` as every file of the program is written: complete, checked and
// synced before it replaces what was there. A picture encodeIndexedPng refuses gives Damaged
// (NoMemory when memory failed), naming `path` with no reason, and leaves the file as it was.
[[nodiscard]] FileResult writeIndexedPng(const char* path, const uint8_t* indices, int width,
                                         int height, const uint8_t (*paletteRgb)[3],
                                         int paletteSize);

// Saves a frame of width x height palette indices in the default VGA palette as rovan-NNNN.png
// in the current folder, taking the first of rovan-0000.png to rovan-9999.png that does not
// exist. An existing file is never replaced. On success the result's path is the name the
// screenshot took ("rovan-0007.png"). On a fault no file is left: encodeIndexedPng's fault, the
// fault of writing the picture to a file of its own, or of giving it its name (NotRenamed with
// EEXIST naming rovan-9999.png when every name is taken).
[[nodiscard]] FileResult writeScreenshot(const uint8_t* frame, int width, int height);

// Decodes a PNG, interlaced or not. An indexed picture (bit depth 1 to 8) keeps its indices, one
// a byte, and its palette (a tRNS chunk's transparency is not kept); any other (grey, RGB, with
// or without alpha or a tRNS colour, 16 bits a channel) becomes 8-bit RGBA, opaque where the
// file has no alpha. Damaged (step Decode, no path), with a short English reason in `why` and
// `out` empty, for bytes libpng refuses (a bad CRC or checksum, the file ending before IEND), an
// index outside the palette, a side above 65535 pixels, a pixel buffer above 1 GiB, or a picture
// larger than its image data could hold (deflate gives at most 1032 bytes for each byte). A picture
// that is not interlaced takes memory row by row as its rows decode, so a header that claims more
// rows than the data holds costs nothing. Never reads or writes outside its buffers. With
// `maxPixels`, a picture of more pixels is refused from its header, before any row is decoded.
// NoMemory (ENOMEM), with the reason in `why`, when memory for libpng or the picture fails.
[[nodiscard]] FileResult decodePng(const uint8_t* data, size_t size, PngImage& out,
                                   uint64_t maxPixels = UINT64_MAX);

// Reads and decodes the PNG file at `path`: decodePng's fault naming the file when it is no PNG
// that decodes or has more than `maxPixels` pixels; Damaged, with both sizes in `why`, when it
// is larger than PNG_FILE_BYTES_MAX; the read's own fault (NoMemory, with no reason, when
// memory for its bytes failed).
[[nodiscard]] FileResult readPngFile(const char* path, PngImage& out,
                                     uint64_t maxPixels = UINT64_MAX);

} // namespace rovan
