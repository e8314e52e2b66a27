// rovan_formats_probe: reads a map.cmp with the file codecs alone and says what it holds, or
// what is wrong with it. It links the base and formats libraries only, so the build fails as
// soon as a codec reaches for the screen, a display back end or the catalogue.
//   rovan_formats_probe MAP.CMP
#include "formats/map_file.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MAP.CMP\n", argc > 0 ? argv[0] : "rovan_formats_probe");
        return 2;
    }
    rovan::LevelMap map{};
    rovan::clearLevelMap(map);
    const rovan::FileResult read = rovan::readMapFile(argv[1], map);
    if (!read.ok()) {
        std::fprintf(stderr, "rovan_formats_probe: %s %s%s%s\n", read.path.c_str(),
                     rovan::fileFaultText(read.fault), read.error != 0 ? ": " : "",
                     read.error != 0 ? std::strerror(read.error) : "");
        return 1;
    }
    int filled = 0;
    for (const uint16_t cell : map.cells) {
        filled += cell != rovan::MAP_EMPTY_CELL ? 1 : 0;
    }
    std::printf("%s: %d of %d cells hold a tile\n", read.path.c_str(), filled,
                rovan::MAP_CELL_COUNT);
    return 0;
}
