// Picture data in the form of a GIF image's table-based data: a code-size byte, then LZW codes
// in sub-blocks of at most 255 bytes, ended by a block of length 0. The title picture is kept so
// in rovan.dat.
#pragma once

#include "base/file_io.h"

#include <cstdint>
#include <cstdio>

namespace rovan {

inline constexpr int TITLE_PICTURE_WIDTH_PX = 189;

// Receives one finished row of values (palette indices), top row first. Every row has the
// decoder's row width except perhaps the last, which may be shorter.
using PictureRowSink = void (*)(void* context, const uint8_t* values, int count);

// Decodes the picture data at the stream's current position and hands each row to the sink.
// Reads nothing after the end code. Data that ends early, or names a code the decoder's table
// does not hold, ends the picture: the rows handed over so far stay, the unfinished row is
// dropped, and the result is Damaged (step Decode, no path) with the reason in `why`. No fault
// after the end code; Damaged, with no row, when not even the code-size byte can be read (also
// for no stream) or the code size is outside 2 to 9; NoMemory when the row buffer cannot be had
// (ENOMEM), or for a row width below 1 (error 0). Each decoding has tables of its own, so a
// sink may decode another picture.
[[nodiscard]] FileResult decodeLzwRows(FILE* stream, int rowWidth, PictureRowSink sink,
                                       void* context);

} // namespace rovan
