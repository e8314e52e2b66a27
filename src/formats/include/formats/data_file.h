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

// Reads a stored set from the stream's position and leaves the stream right after it. nullptr,
// with the reason in `fault`, when the set cannot be created (a count of 0, no memory), or when
// the record's header is cut short or it claims more pixels than the stream holds (Damaged:
// nothing is allocated for it).
[[nodiscard]] ImageSet* readImageSet(FILE* stream, ImageSetFault& fault);

} // namespace rovan
