// The title picture drawn on the screen as it is decoded.
#pragma once

#include "formats/lzw_picture.h"

#include <cstdio>

namespace rovan {

// Decodes the picture data at the stream's current position and draws it row by row, its top
// left pixel at (x, y), rows of rowWidth pixels, all under one hold of the screen lock. The
// result is decodeLzwRows's: the rows drawn before a fault stay drawn.
FileResult decodePicture(FILE* stream, int rowWidth, int x, int y);

} // namespace rovan
