// rovan.dat: four stored image sets (font, button icons, value pictures, language flags) and
// then the title picture's LZW data, with no header or index. A stored set is its width, height
// and count as little-endian 16-bit numbers, then count x width x height pixel bytes.
#pragma once

#include "base/image_set.h"

#include <cstdio>

namespace rovan {

// The file's name; it lies in the folder the program runs in.
inline constexpr const char* DATA_FILE_NAME = "rovan.dat";

// The stored sets, in the order of the file.
inline constexpr int DATA_FILE_SET_COUNT = 4;

// Reads a stored set from the stream's position into `set`, which the caller frees with
// freeImageSet, and leaves the stream right after it. On a fault `set` is nullptr and the
// result (no path: a stream) carries the ImageSetFault (imageSetResult): Empty for a count of
// 0, either lack of memory, or Damaged, step Read, when the record's header is cut short or it
// claims more pixels than the stream holds (nothing is allocated for it then).
[[nodiscard]] FileResult readImageSet(FILE* stream, ImageSet*& set);

} // namespace rovan
