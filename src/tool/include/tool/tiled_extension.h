// The Tiled extension (tiled/rovan.js), built into rovan-tool from that file, so that
// `rovan-tool tiled-extension` installs it wherever the tool was copied to.
#pragma once

namespace rovan {

extern const char* const TILED_EXTENSION_SOURCE;

// The line of the extension that names the program it runs: as the source holds it (rovan-tool
// found on the PATH), and its start, which the tool follows with its own path.
inline constexpr const char* TILED_EXTENSION_TOOL_LINE = "var ROVAN_TOOL = \"rovan-tool\";";
inline constexpr const char* TILED_EXTENSION_TOOL_START = "var ROVAN_TOOL = ";

} // namespace rovan
