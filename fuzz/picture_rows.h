// The rows of a decoded picture, gathered by a sink that checks each one as the decoder hands it
// over: never empty, never wider than the picture, and only the last one narrower.
#pragma once

#include "read_faults.h"

#include "formats/lzw_picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace rovan::fuzz {

struct PictureRows {
    int width = 0;
    FileResult result;
    std::vector<std::vector<uint8_t>> rows;
    bool shortRow = false; // a row narrower than the picture was handed over
};

inline void takePictureRow(void* context, const uint8_t* values, int count) {
    PictureRows& picture = *static_cast<PictureRows*>(context);
    require(values != nullptr && count >= 1 && count <= picture.width,
            "a row of no values or wider than the picture");
    require(!picture.shortRow, "a row after a narrower one");
    picture.shortRow = count < picture.width;
    picture.rows.emplace_back(values, values + count);
}

// Decodes the picture at the stream's position into rows of `width` values.
inline PictureRows decodePictureRows(FILE* stream, int width) {
    PictureRows picture;
    picture.width = width;
    picture.result = decodeLzwRows(stream, width, takePictureRow, &picture);
    // The last row is narrower only when the end code closed it.
    require(!picture.shortRow || picture.result.ok(), "a narrower row without the end code");
    return picture;
}

} // namespace rovan::fuzz
