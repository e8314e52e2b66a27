// Picture data in the form of a GIF image's table-based data: a code-size byte, then LZW codes
// in sub-blocks of at most 255 bytes, ended by a block of length 0. The title picture is kept so
// in rovan.dat.
#pragma once

#include <cstdint>
#include <cstdio>

namespace rovan {

inline constexpr int TITLE_PICTURE_WIDTH_PX = 189;

// Results of decoding besides 0 (the data ended early or was damaged) and 1 (the end code).
inline constexpr int PICTURE_NO_DATA = -1;        // not even the code-size byte could be read
inline constexpr int PICTURE_NO_ROW_BUFFER = -10; // the row buffer could not be had
inline constexpr int PICTURE_BAD_CODE_SIZE = -20; // code size outside 2 to 9

// Receives one finished row of values (palette indices), top row first. Every row has the
// decoder's row width except perhaps the last, which may be shorter.
using PictureRowSink = void (*)(void* context, const uint8_t* values, int count);

// Decodes the picture data at the stream's current position and hands each row to the sink.
// Reads nothing after the end code. Data that ends early, or names a code the decoder's table
// does not hold, ends the picture: the rows handed over so far stay, the unfinished row is
// dropped, and the result is 0. Returns 1 after the end code, or one of the negative results.
[[nodiscard]] int decodeLzwRows(FILE* stream, int rowWidth, PictureRowSink sink, void* context);

} // namespace rovan
