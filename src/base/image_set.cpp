#include "base/image_set.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

namespace rovan {

ImageSet* createImageSet(uint16_t count, uint16_t width, uint16_t height, ImageSetFault* fault) {
    ImageSetFault ignored = ImageSetFault::None;
    ImageSetFault& result = fault != nullptr ? *fault : ignored;
    result = ImageSetFault::None;
    if (count == 0) {
        result = ImageSetFault::Empty;
        return nullptr;
    }
    auto* set = new (std::nothrow) ImageSet;
    if (set == nullptr) {
        result = ImageSetFault::NoMemoryForSet;
        return nullptr;
    }
    set->width = width;
    set->height = height;
    set->count = count;

    // Up to 65535^3 bytes: more than 32 bits hold, so the size is formed in 64 bits and a block
    // beyond what size_t can express counts as a failed allocation.
    const uint64_t bytes = uint64_t{count} * uint64_t{width} * uint64_t{height};
    void* pixels = nullptr;
    if (bytes <= SIZE_MAX) {
        // calloc: pixels that a short read leaves alone are drawn as colour 0, never as
        // whatever the heap held. One byte at least, so that empty images are not mistaken for
        // a lack of memory.
        pixels = std::calloc(bytes == 0 ? 1 : static_cast<size_t>(bytes), 1);
    }
    if (pixels == nullptr) {
        delete set;
        result = ImageSetFault::NoMemoryForPixels;
        return nullptr;
    }
    set->pixels = static_cast<uint8_t*>(pixels);
    return set;
}

FileResult imageSetResult(ImageSetFault fault, std::string path) {
    FileResult result;
    result.path = std::move(path);
    result.detail = static_cast<uint8_t>(fault);
    if (fault == ImageSetFault::NoMemoryForSet || fault == ImageSetFault::NoMemoryForPixels) {
        result.fault = FileFault::NoMemory;
        result.error = ENOMEM;
    } else if (fault != ImageSetFault::None) {
        result.fault = FileFault::Damaged;
    }
    return result;
}

void freeImageSet(ImageSet* set) {
    if (set == nullptr) {
        return;
    }
    std::free(set->pixels);
    delete set;
}

} // namespace rovan
