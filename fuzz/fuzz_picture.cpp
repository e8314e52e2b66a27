// The title picture's LZW decoder on any bytes (no read selector: the input is the picture
// data), as rows of the title picture's width.
//
// Every picture ends inside the decoder's tables, its value stack and its row buffer, whatever
// codes, sub-block lengths or code size it meets (the sanitizers watch that). Its result is no
// fault after the end code, and Damaged, with a reason, for data that ends early or names a
// code the table lacks, for no bytes at all and, with no rows, for a code size outside 2 to 9.
// Every row it hands over has the picture's width, except a last one after the end code
// (picture_rows.h); a picture of fewer than 8 bits per value holds no value above its largest
// root.
//
// Where the decoder stops it has read all it needs: the bytes up to there alone decode to the
// same rows and result; and those bytes without the last one decode to a part of those rows,
// without reaching the end code.
#include "picture_rows.h"

#include "formats/lzw_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace rovan::fuzz;

constexpr int WIDTH = rovan::TITLE_PICTURE_WIDTH_PX;

struct Decoding {
    PictureRows picture;
    size_t end = 0; // the bytes the decoder had taken when it returned
};

// Decodes the first `size` bytes of `data`.
Decoding decode(const uint8_t* data, size_t size) {
    // A read-only stream over the bytes; fmemopen only takes a non-const buffer, and one that is
    // not null even when it is empty.
    static uint8_t nothing = 0;
    FILE* stream = fmemopen(size > 0 ? const_cast<uint8_t*>(data) : &nothing, size, "rb");
    require(stream != nullptr, "no stream over the bytes");
    Decoding decoding;
    decoding.picture = decodePictureRows(stream, WIDTH);
    const long end = std::ftell(stream);
    std::fclose(stream);
    require(end >= 0 && static_cast<size_t>(end) <= size, "the stream's position is lost");
    decoding.end = static_cast<size_t>(end);
    return decoding;
}

bool startsWith(const std::vector<std::vector<uint8_t>>& rows,
                const std::vector<std::vector<uint8_t>>& part) {
    return part.size() <= rows.size() && std::equal(part.begin(), part.end(), rows.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Decoding whole = decode(data, size);
    const PictureRows& picture = whole.picture;

    require(picture.result.ok() ||
                (picture.result.fault == rovan::FileFault::Damaged &&
                 picture.result.step == rovan::FileStep::Decode && !picture.result.why.empty()),
            "a picture ended with a fault that is not a reasoned refusal");
    if (size == 0) {
        require(!picture.result.ok() && picture.rows.empty(), "no bytes, yet a picture");
        return 0;
    }
    const int rootBits = data[0];
    if (rootBits < 2 || rootBits > 9) {
        require(!picture.result.ok() && picture.rows.empty() && whole.end == 1,
                "a code size outside 2 to 9 was not refused at once");
        return 0;
    }
    if (rootBits < 8) {
        for (const std::vector<uint8_t>& row : picture.rows) {
            for (const uint8_t value : row) {
                require(value < (1 << rootBits), "a value above the largest root");
            }
        }
    }

    const Decoding upToEnd = decode(data, whole.end);
    require(upToEnd.picture.result.fault == picture.result.fault &&
                upToEnd.picture.result.why == picture.result.why &&
                upToEnd.picture.rows == picture.rows,
            "the bytes the decoder did not take changed the picture");

    const Decoding cut = decode(data, whole.end - 1);
    require(!cut.picture.result.ok() && startsWith(picture.rows, cut.picture.rows),
            "a picture cut before its last byte is not a part of the whole");
    return 0;
}
