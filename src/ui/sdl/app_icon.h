// The window's icon: the 64 x 64 desktop icon the build draws from assets/art/app_icon.txt
// (rovan_iconc, tools/datc), as its PNG bytes. The build compiles the file into the program
// (src/ui/sdl/embed_bytes.cmake), so the window has its icon wherever the program is installed
// and whichever folder it runs in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovan {

extern const uint8_t APP_ICON_PNG[];
extern const size_t APP_ICON_PNG_BYTES;

} // namespace rovan
