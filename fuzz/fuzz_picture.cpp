// The title picture decoder on any bytes: every picture must end inside the decoder's tables,
// its value stack and its row buffer, whatever codes, sub-block lengths or code size it meets.
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool screenReady = [] {
        rovan::headlessReset();
        return rovan::displaySetMode(rovan::DISPLAY_MODE_320x200_256) == 1;
    }();
    if (!screenReady || size == 0) {
        return 0;
    }
    // A read-only stream over the input; fmemopen only takes a non-const buffer.
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    rovan::decodePicture(stream, rovan::TITLE_PICTURE_WIDTH_PX, 62, 25);
    std::fclose(stream);
    return 0;
}
