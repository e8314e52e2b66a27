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
// index, compressed at zlib's default level. False, with `out` empty, when the picture cannot be
// one (no pixels, a side above 65535 pixels, an index outside the palette) or memory fails.
[[nodiscard]] bool encodeIndexedPng(const uint8_t* indices, int width, int height,
                                    const uint8_t (*paletteRgb)[3], int paletteSize,
                                    std::vector<uint8_t>& out);

// Writes such a PNG at `path` as every file of the program is written: complete, checked and
// synced before it replaces what was there. A picture encodeIndexedPng refuses gives Damaged
// (NoMemory when memory failed) and leaves the file as it was.
[[nodiscard]] FileResult writeIndexedPng(const char* path, const uint8_t* indices, int width,
                                         int height, const uint8_t (*paletteRgb)[3],
                                         int paletteSize);

// Saves a frame of width x height palette indices in the default VGA palette as rovan-NNNN.png
// in the current folder, taking the first of rovan-0000.png to rovan-9999.png that does not
// exist. An existing file is never replaced. Returns 1 on success, 0 on failure.
int writeScreenshot(const uint8_t* frame, int width, int height);

// The same, and on success `name` holds the name the screenshot took ("rovan-0007.png"); on
// failure it is empty.
int writeScreenshot(const uint8_t* frame, int width, int height, std::string& name);

// Decodes a PNG, interlaced or not. An indexed picture (bit depth 1 to 8) keeps its indices, one
// a byte, and its palette (a tRNS chunk's transparency is not kept); any other (grey, RGB, with
// or without alpha or a tRNS colour, 16 bits a channel) becomes 8-bit RGBA, opaque where the
// file has no alpha. False, with a short English reason in `why` and `out` empty, for bytes
// libpng refuses (a bad CRC or checksum, the file ending before IEND), an index outside the
// palette, a side above 65535 pixels, a pixel buffer above 1 GiB, or a picture larger than its
// image data could hold (deflate gives at most 1032 bytes for each byte). A picture that is not
// interlaced takes memory row by row as its rows decode, so a header that claims more rows than
// the data holds costs nothing. Never reads or writes outside its buffers.
// With `maxPixels`, a picture of more pixels is refused from its header, before any row is
// decoded.
[[nodiscard]] bool decodePng(const uint8_t* data, size_t size, PngImage& out, std::string& why,
                             uint64_t maxPixels = UINT64_MAX);

// Reads and decodes the PNG file at `path`: Damaged, with the reason in `why`, when it is no
// PNG that decodes, has more than `maxPixels` pixels or is larger than PNG_FILE_BYTES_MAX
// (NoMemory when memory for it failed); a fault of the read itself leaves `why` empty.
[[nodiscard]] FileResult readPngFile(const char* path, PngImage& out, std::string& why,
                                     uint64_t maxPixels = UINT64_MAX);

} // namespace rovan
