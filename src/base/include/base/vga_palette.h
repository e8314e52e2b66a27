// The default palette of the VGA's 256-colour mode (mode 13h), which the program relies on by
// index and never changes, and the conversion of a frame of palette indices into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovan {

inline constexpr int VGA_PALETTE_ENTRIES = 256;

struct VgaPalette {
    uint8_t rgb[VGA_PALETTE_ENTRIES][3] = {}; // 8 bits per channel, red first
    uint32_t xrgb[VGA_PALETTE_ENTRIES] = {};  // 0x00RRGGBB
};

// The palette the BIOS loads when it sets mode 13h, scaled from the DAC's 6 bits per channel
// to 8 bits.
const VgaPalette& vgaPalette();

// Converts pixelCount palette indices into 0x00RRGGBB pixels through the default palette.
void convertFrame(const uint8_t* indices, uint32_t* out_xrgb, size_t pixelCount);

} // namespace rovan
