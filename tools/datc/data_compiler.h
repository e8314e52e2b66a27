// Compiling rovan.dat: the four image sets as stored records, in the order the program reads
// them, followed by the title picture as LZW data with code size 8.
#pragma once

#include "datc/art_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

// The five sources of rovan.dat, in the order they are stored.
struct DataSourcePaths {
    const char* textFont = "";
    const char* buttonIcons = "";
    const char* valueIcons = "";
    const char* flagIcons = "";
    const char* titlePicture = ""; // an indexed PNG
};

struct DataSources {
    ArtImageSet textFont;
    ArtImageSet buttonIcons;
    ArtImageSet valueIcons;
    ArtImageSet flagIcons;
    ArtPicture titlePicture;
};

// Reads the five sources and checks each set's name, sizes and count and the picture's size.
// Returns 1, or 0 with a message naming the file in `error`.
int readDataSources(const DataSourcePaths& paths, DataSources& out, std::string& error);

// A stored image-set record: width, height and count as little-endian 16-bit numbers, then the
// pixels.
std::vector<uint8_t> storedImageSetRecord(const ArtImageSet& set);

// The bytes of rovan.dat. Returns 1, or 0 with a message when the picture cannot be encoded.
int buildDataFile(const DataSources& sources, std::vector<uint8_t>& out, std::string& error);

// Reads the sources, builds the file and replaces `outputPath` with it (written under a
// temporary name and renamed, so a failed run leaves the previous file as it was). Returns 1,
// or 0 with a message in `error`.
int compileDataFile(const DataSourcePaths& paths, const char* outputPath, std::string& error);

} // namespace rovan
