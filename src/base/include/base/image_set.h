// Image sets: equally sized images of palette indices. The font, the button icons, the value
// pictures, the language flags and the map tiles are all image sets.
#pragma once

#include "base/file_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rovan {

struct ImageSet {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t count = 0;        // at least 1
    uint8_t* pixels = nullptr; // count x width x height bytes, image after image, row after row
};

// An image set whose images are glyphs: image i shows character 33 + i ("!" to "Z"), the last
// image is the blank.
using BitmapFont = ImageSet;

// Why a set could not be had.
enum class ImageSetFault : uint8_t {
    None,
    Empty,             // a count of 0: a set holds at least one image
    NoMemoryForSet,    // the set's record could not be allocated
    NoMemoryForPixels, // its pixels could not (also a block larger than the machine can address)
    Damaged,           // a stored set claims more pixels than its file holds
};

// The fault of a set that could not be had, as a result: Damaged for Empty and Damaged,
// NoMemory (ENOMEM) for either lack of memory; `fault` itself in the result's detail.
[[nodiscard]] FileResult imageSetResult(ImageSetFault fault, std::string path = "");

// The ImageSetFault a result carries; None for a result that carries none.
inline ImageSetFault imageSetFaultOf(const FileResult& result) {
    return static_cast<ImageSetFault>(result.detail);
}

// Bytes of one image of the set. Both factors are below 65536, so the product fits in 32 bits.
inline size_t imageBytes(const ImageSet& set) {
    return size_t{set.width} * size_t{set.height};
}

// A new set whose pixels are all 0, or nullptr with the reason in `*fault` (when given).
[[nodiscard]] ImageSet* createImageSet(uint16_t count, uint16_t width, uint16_t height,
                                       ImageSetFault* fault = nullptr);

// Releases the pixels and the set; does nothing for nullptr.
void freeImageSet(ImageSet* set);

} // namespace rovan
