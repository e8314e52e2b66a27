// The title picture drawn on the screen as it is decoded.
#pragma once

#include "formats/lzw_picture.h"

#include <cstdio>

namespace rovan {

// Decodes the picture data at the stream's current position and draws it row by row, its top
// left pixel at (x, y), rows of rowWidth pixels, all under one hold of the screen lock. Returns
// 0 or 1 when decoding ended normally, -20 for a code size outside 2 to 9, -10 when the row
// buffer cannot be had, or a negative value when not even the code-size byte can be read.
int decodePicture(FILE* stream, int rowWidth, int x, int y);

} // namespace rovan
