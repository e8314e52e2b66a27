// The desktop icon: one square image drawn as a text grid in the VGA palette, written as an
// 8-bit indexed PNG and enlarged by whole factors, each source pixel becoming a square block so
// that the pixel art stays sharp at the larger sizes desktops ask for.
#pragma once

#include "datc/art_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

// Desktops look icons up in sizes such as 32 x 32 and 64 x 64; one 32 x 32 drawing gives both.
inline constexpr ImageSetShape APP_ICON_SHAPE{"appIcon", 32, 32, 32, 32, 1};

// Enough for a 256 x 256 icon, the largest size desktop icon themes commonly hold.
inline constexpr int ICON_MAX_SCALE = 8;

// The icon's pixels enlarged `scale` times in both directions, row after row. Returns an empty
// vector when the scale is outside 1 to ICON_MAX_SCALE.
std::vector<uint8_t> scaledIconPixels(const ArtImageSet& icon, int scale);

// Reads the icon source, checks its shape and writes the PNG to `outputPath` (a complete new
// file renamed over the old one). Returns 1, or 0 with a message in `error`; the file at
// `outputPath` is then left as it was.
int compileIconFile(const char* sourcePath, int scale, const char* outputPath, std::string& error);

} // namespace rovan
