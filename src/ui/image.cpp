#include "ui/image.h"

#include "formats/catalogue.h"
#include "ui/display.h"
#include "ui/message_box.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace rovan {

BitmapFont* textFont = nullptr;

namespace {

constexpr int ENTRY_NO_MEMORY_FOR_SET = 93;
constexpr int ENTRY_NO_MEMORY_FOR_PIXELS = 94;

void showOutOfMemory(int entry) {
    messageBox(catalogueText(programCatalogue(), entry), ACCENT_ERROR, MESSAGE_BOX_X,
               MESSAGE_BOX_Y);
}

// Bytes of one image. Both factors are below 65536, so the product fits in 32 bits.
size_t imageBytes(const ImageSet& set) {
    return size_t{set.width} * size_t{set.height};
}

void showDamaged(const char* name) {
    formatMessage(messageBuffer, sizeof messageBuffer,
                  catalogueText(programCatalogue(), CATALOGUE_DATA_FILE_DAMAGED),
                  name == nullptr ? "" : name);
    messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
}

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

ImageSet* createImageSet(uint16_t count, uint16_t width, uint16_t height) {
    if (count == 0) {
        return nullptr;
    }
    auto* set = new (std::nothrow) ImageSet;
    if (set == nullptr) {
        showOutOfMemory(ENTRY_NO_MEMORY_FOR_SET);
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
        showOutOfMemory(ENTRY_NO_MEMORY_FOR_PIXELS);
        return nullptr;
    }
    set->pixels = static_cast<uint8_t*>(pixels);
    return set;
}

ImageSet* readImageSet(FILE* stream, const char* name) {
    uint8_t header[6] = {};
    (void)std::fread(header, 1, sizeof header, stream);
    const uint16_t width = readU16LE(header);
    const uint16_t height = readU16LE(header + 2);
    const uint16_t count = readU16LE(header + 4);

    // A record may claim up to 65535^3 bytes; one that claims more than the stream still holds
    // is damaged, and is refused before anything is allocated for it.
    const uint64_t bytes = uint64_t{count} * uint64_t{width} * uint64_t{height};
    if (count != 0 && bytes > bytesLeft(stream)) {
        showDamaged(name);
        return nullptr;
    }
    ImageSet* set = createImageSet(count, width, height);
    if (set == nullptr) {
        showOutOfMemory(ENTRY_NO_MEMORY_FOR_SET);
        return nullptr;
    }
    if (bytes > 0 && std::fread(set->pixels, 1, static_cast<size_t>(bytes), stream) != bytes) {
        freeImageSet(set);
        showDamaged(name);
        return nullptr;
    }
    return set;
}

void freeImageSet(ImageSet* set) {
    if (set == nullptr) {
        return;
    }
    std::free(set->pixels);
    delete set;
}

int drawImage(const ImageSet* set, uint16_t n, int x, int y) {
    if (set == nullptr || n >= set->count) {
        return 0;
    }
    drawPixelBlock(set->pixels + size_t{n} * imageBytes(*set), set->width, set->height, x, y);
    return 1;
}

int drawPixelBlock(const uint8_t* pixels, int width, int height, int x, int y) {
    displayLock();
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            displaySetPixel(x + c, y + r, *pixels++);
        }
    }
    displayUnlock();
    return 1;
}

int drawChar(const BitmapFont* font, char ch, int x, int y) {
    if (font == nullptr) {
        return 1;
    }
    // Bytes 128 to 255 count as negative and so get the blank, as on the original compiler.
    const int code = static_cast<signed char>(ch);
    const auto blank = static_cast<uint16_t>(font->count - 1);
    uint16_t image = blank;
    if (code >= 33 && code <= 90) {
        image = static_cast<uint16_t>(code - 33);
    } else if (code == 91 || code == 92) {
        image = 14; // "/"
    } else if (code >= 97 && code <= 122) {
        image = static_cast<uint16_t>(code - 65);
    }
    drawImage(font, image, x, y);
    return 1;
}

int drawText(const BitmapFont* font, const char* text, int x, int y, int wrapWidth) {
    if (font == nullptr || text == nullptr) {
        return 0;
    }
    // Coordinates are 16-bit values, as in the original program.
    const auto left = static_cast<int16_t>(x);
    const auto wrap = static_cast<int16_t>(wrapWidth);
    const int advance = font->width + 1;
    const int lineStep = font->height + 1;
    int16_t penX = left;
    auto penY = static_cast<int16_t>(y);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            penX = left;
            penY = static_cast<int16_t>(penY + lineStep);
        } else if (*p == '\r') {
            penX = left;
        } else {
            drawChar(font, *p, penX, penY);
            penX = static_cast<int16_t>(penX + advance);
            if (penX - left > wrap - font->width + 1) {
                penX = left;
                penY = static_cast<int16_t>(penY + lineStep);
            }
        }
    }
    return 1;
}

} // namespace rovan
