#include "base/vga_palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace rovan {
namespace {

struct EntryCase {
    int index;
    uint8_t r, g, b;
};

// 8-bit values of the DAC's 6-bit levels: 0x15 -> 85, 0x2A -> 170, 0x3F -> 255, and rounded
// in between (0x10 -> 65, 0x1F -> 125, 0x1C -> 113).
const EntryCase ENTRY_CASES[] = {
    {0, 0, 0, 0},        // black
    {1, 0, 0, 170},      // blue
    {4, 170, 0, 0},      // red
    {6, 170, 85, 0},     // brown, not dark yellow
    {7, 170, 170, 170},  // light grey
    {8, 85, 85, 85},     // dark grey
    {9, 85, 85, 255},    // light blue
    {14, 255, 255, 85},  // yellow
    {15, 255, 255, 255}, // white
    {16, 0, 0, 0},       // grey ramp start
    {17, 20, 20, 20},    // 0x05
    {23, 97, 97, 97},    // 0x18
    {31, 255, 255, 255}, // grey ramp end
    {32, 0, 0, 255},     // first hue run: blue
    {33, 65, 0, 255},    // 0x10 rounds up
    {36, 255, 0, 255},   // magenta
    {40, 255, 0, 0},     // red
    {44, 255, 255, 0},   // yellow
    {48, 0, 255, 0},     // green
    {52, 0, 255, 255},   // cyan
    {55, 0, 65, 255},    // last of the first run
    {56, 125, 125, 255}, // second run starts at 0x1F
    {80, 182, 182, 255}, // third run starts at 0x2D
    {104, 0, 0, 113},    // fourth run: dark, starts at 0x00 with top 0x1C
    {176, 0, 0, 65},     // seventh run: darkest
    {247, 45, 49, 65},   // last hue: (0x0B, 0x0C, 0x10)
    {248, 0, 0, 0},
};

TEST(VgaPaletteTest, KnownEntries) {
    const VgaPalette& palette = vgaPalette();
    for (const EntryCase& c : ENTRY_CASES) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(palette.rgb[c.index][0], c.r);
        EXPECT_EQ(palette.rgb[c.index][1], c.g);
        EXPECT_EQ(palette.rgb[c.index][2], c.b);
        EXPECT_EQ(palette.xrgb[c.index],
                  static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b);
    }
}

TEST(VgaPaletteTest, LastEightEntriesAreBlackAndBothTablesAgree) {
    const VgaPalette& palette = vgaPalette();
    for (int i = 248; i < VGA_PALETTE_ENTRIES; ++i) {
        EXPECT_EQ(palette.xrgb[i], 0u) << i;
    }
    for (int i = 0; i < VGA_PALETTE_ENTRIES; ++i) {
        uint32_t fromRgb = static_cast<uint32_t>(palette.rgb[i][0]) << 16 |
                           static_cast<uint32_t>(palette.rgb[i][1]) << 8 | palette.rgb[i][2];
        EXPECT_EQ(palette.xrgb[i], fromRgb) << i;
    }
}

TEST(VgaPaletteTest, ConvertFrameLooksUpEveryPixelAndStopsAtTheCount) {
    // Distinct indices over two blocks of eight and a tail, so that a pixel taken from the
    // wrong place in a block shows; the last one must stay unconverted.
    const std::vector<uint8_t> indices = {0,  4,  6, 15, 32,  255, 1,  40, 44,  48,
                                          56, 80, 7, 8,  104, 14,  16, 31, 200, 9};
    const size_t count = indices.size() - 1;
    std::vector<uint32_t> out(indices.size(), 0xDEADBEEF);
    convertFrame(indices.data(), out.data(), count);
    const uint32_t known[8] = {0x000000, 0xAA0000, 0xAA5500, 0xFFFFFF,
                               0x0000FF, 0x000000, 0x0000AA, 0xFF0000};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], known[i]) << "pixel " << i;
    }
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(out[i], vgaPalette().xrgb[indices[i]]) << "pixel " << i;
    }
    EXPECT_EQ(out[count], 0xDEADBEEFu);
}

} // namespace
} // namespace rovan
