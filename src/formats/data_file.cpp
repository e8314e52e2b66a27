#include "formats/data_file.h"

#include <cstdint>

namespace rovan {
namespace {

// The bytes from the stream's position to its end; 0 when the stream cannot tell.
uint64_t bytesLeft(FILE* stream) {
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const long end = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0 || end < position) {
        return 0;
    }
    return static_cast<uint64_t>(end - position);
}

uint16_t readU16LE(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

FileResult readImageSet(FILE* stream, ImageSet*& set) {
    set = nullptr;
    FileResult damaged = imageSetResult(ImageSetFault::Damaged);
    damaged.step = FileStep::Read;
    uint8_t header[6] = {};
    if (std::fread(header, 1, sizeof header, stream) != sizeof header) {
        // A header cut short is a damaged file, whatever its bytes would make of the set.
        return damaged;
    }
    const uint16_t width = readU16LE(header);
    const uint16_t height = readU16LE(header + 2);
    const uint16_t count = readU16LE(header + 4);

    // A record may claim up to 65535^3 bytes; one that claims more than the stream still holds
    // is damaged, and is refused before anything is allocated for it.
    const uint64_t bytes = uint64_t{count} * uint64_t{width} * uint64_t{height};
    if (count != 0 && bytes > bytesLeft(stream)) {
        return damaged;
    }
    ImageSetFault fault = ImageSetFault::None;
    ImageSet* const made = createImageSet(count, width, height, &fault);
    if (made == nullptr) {
        return imageSetResult(fault);
    }
    if (bytes > 0 && std::fread(made->pixels, 1, static_cast<size_t>(bytes), stream) != bytes) {
        freeImageSet(made);
        return damaged;
    }
    set = made;
    return {};
}

} // namespace rovan
