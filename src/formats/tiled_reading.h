// What the readers of Tiled's two map formats (tmx.cpp, tmj.cpp) share beyond tmx.h: their
// inner steps give a refusal's reason in a string as they go, and take the public steps'
// results into it.
#pragma once

#include "base/file_io.h"
#include "formats/tmx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

// Whether `result` is a fault; its reason then goes to `why`.
inline bool refusedWith(const FileResult& result, std::string& why) {
    if (result.ok()) {
        return false;
    }
    why = result.why;
    return true;
}

// The bytes of the tileset file a map names by `source`, through `loader`. Damaged, with a
// reason naming the tileset as `where` and, in brackets, the file and the loader's fault, when
// the loader fails; without the brackets when there is no loader.
[[nodiscard]] FileResult loadTilesetFile(const TmxFileLoader& loader, const std::string& source,
                                         const std::string& where, std::vector<uint8_t>& bytes);

} // namespace rovan
