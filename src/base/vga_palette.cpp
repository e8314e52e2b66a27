#include "base/vga_palette.h"

#include <bit>
#include <cstring>

namespace rovan {
namespace {

// The VGA DAC holds 6 bits per channel (0 to 63); 63 must become 255.
constexpr uint8_t scaleDac(uint8_t level) {
    return static_cast<uint8_t>((level * 255 + 31) / 63);
}

// The 16 colours of the EGA-compatible first entries, as DAC levels.
constexpr uint8_t EGA_DAC[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

constexpr uint8_t GREY_DAC[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                  0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// Entries 32 to 247: nine runs of 24 hues, three brightnesses at three saturations. Each run
// walks the colour wheel from blue through magenta, red, yellow, green and cyan, using five
// DAC levels from the run's darkest to its brightest.
constexpr int HUE_RUNS = 9;
constexpr int HUES_PER_RUN = 24;
constexpr uint8_t RUN_LEVELS[HUE_RUNS][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// Which level (0 to 4) each channel of each hue takes.
constexpr uint8_t HUE_STEPS[HUES_PER_RUN][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr void setEntry(VgaPalette& palette, int index, uint8_t r, uint8_t g, uint8_t b) {
    palette.rgb[index][0] = scaleDac(r);
    palette.rgb[index][1] = scaleDac(g);
    palette.rgb[index][2] = scaleDac(b);
    palette.xrgb[index] = static_cast<uint32_t>(palette.rgb[index][0]) << 16 |
                          static_cast<uint32_t>(palette.rgb[index][1]) << 8 | palette.rgb[index][2];
}

constexpr VgaPalette buildPalette() {
    VgaPalette palette;
    int index = 0;
    for (const auto& colour : EGA_DAC) {
        setEntry(palette, index++, colour[0], colour[1], colour[2]);
    }
    for (uint8_t grey : GREY_DAC) {
        setEntry(palette, index++, grey, grey, grey);
    }
    for (const auto& levels : RUN_LEVELS) {
        for (const auto& step : HUE_STEPS) {
            setEntry(palette, index++, levels[step[0]], levels[step[1]], levels[step[2]]);
        }
    }
    // Entries 248 to 255 stay black.
    while (index < VGA_PALETTE_ENTRIES) {
        setEntry(palette, index++, 0, 0, 0);
    }
    return palette;
}

constexpr VgaPalette DEFAULT_PALETTE = buildPalette();

static_assert(16 + 16 + HUE_RUNS * HUES_PER_RUN + 8 == VGA_PALETTE_ENTRIES);

} // namespace

const VgaPalette& vgaPalette() {
    return DEFAULT_PALETTE;
}

void convertFrame(const uint8_t* indices, uint32_t* out_xrgb, size_t pixelCount) {
    const uint32_t* table = DEFAULT_PALETTE.xrgb;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight indices per load, looked up before any is stored: the stores cannot then hold
        // back the next loads, which they might otherwise alias. Takes about two thirds of
        // the time of one lookup per byte.
        for (; i + 8 <= pixelCount; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, indices + i, sizeof word);
            uint32_t p0 = table[word & 0xFF];
            uint32_t p1 = table[(word >> 8) & 0xFF];
            uint32_t p2 = table[(word >> 16) & 0xFF];
            uint32_t p3 = table[(word >> 24) & 0xFF];
            uint32_t p4 = table[(word >> 32) & 0xFF];
            uint32_t p5 = table[(word >> 40) & 0xFF];
            uint32_t p6 = table[(word >> 48) & 0xFF];
            uint32_t p7 = table[word >> 56];
            out_xrgb[i] = p0;
            out_xrgb[i + 1] = p1;
            out_xrgb[i + 2] = p2;
            out_xrgb[i + 3] = p3;
            out_xrgb[i + 4] = p4;
            out_xrgb[i + 5] = p5;
            out_xrgb[i + 6] = p6;
            out_xrgb[i + 7] = p7;
        }
    }
    for (; i < pixelCount; ++i) {
        out_xrgb[i] = table[indices[i]];
    }
}

} // namespace rovan
