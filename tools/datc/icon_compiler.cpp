/*
 * Turns the desktop icon's text grid into an indexed PNG. compileIconFile reads the source, checks
 * it against APP_ICON_SHAPE and enlarges it with scaledIconPixels. It then writes the result with
 * the VGA palette to the output path.
 */
#include "datc/icon_compiler.h"

#include "base/vga_palette.h"
#include "formats/png.h"

#include <cstring>

namespace rovan {

std::vector<uint8_t> scaledIconPixels(const ArtImageSet& icon, int scale) {
    // A scale of 0 or below, or above the limit, returns an empty vector; compileIconFile treats
    // that as a bad scale.
    if (scale < 1 || scale > ICON_MAX_SCALE) {
        return {};
    }
    const auto factor = static_cast<size_t>(scale);
    const size_t width = icon.width_px;
    const size_t height = icon.height_px;
    std::vector<uint8_t> out;
    out.reserve(width * height * factor * factor);
    for (size_t y = 0; y < height * factor; ++y) {
        // Integer division maps each output row to its source row; at scale 2, output rows 0 and 1
        // both copy source row 0.
        const uint8_t* row = icon.pixels.data() + (y / factor) * width;
        for (size_t x = 0; x < width * factor; ++x) {
            out.push_back(row[x / factor]);
        }
    }
    return out;
}

int compileIconFile(const char* sourcePath, int scale, const char* outputPath, std::string& error) {
    ArtImageSet icon;
    if (readImageSetSource(sourcePath, icon, error) == 0) {
        return 0;
    }
    if (checkImageSetShape(icon, APP_ICON_SHAPE, error) == 0) {
        error = std::string(sourcePath) + ": " + error;
        return 0;
    }
    const std::vector<uint8_t> pixels = scaledIconPixels(icon, scale);
    if (pixels.empty()) {
        error =
            "scale " + std::to_string(scale) + ", expected 1 to " + std::to_string(ICON_MAX_SCALE);
        return 0;
    }
    // APP_ICON_SHAPE fixes the icon at 32 x 32, so the output is square; scale 8 gives 256 x 256.
    const int side = icon.width_px * scale;
    const FileResult written = writeIndexedPng(outputPath, pixels.data(), side, side,
                                               vgaPalette().rgb, VGA_PALETTE_ENTRIES);
    if (!written.ok()) {
        error = std::string(outputPath) + ": " + fileFaultText(written.fault);
        // The system's error text is added only when the write recorded an errno.
        if (written.error != 0) {
            error += std::string(": ") + std::strerror(written.error);
        }
        return 0;
    }
    return 1;
}

} // namespace rovan
