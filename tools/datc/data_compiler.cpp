/*
 * Builds the program's data file from four text-grid image sets and one indexed PNG.
 * readDataSources reads and checks each source in turn, stopping at the first failure.
 * buildDataFile turns each set into a 6-byte size header followed by its pixels, then appends the
 * title picture as an LZW stream. compileDataFile runs both and writes the bytes to the output
 * path.
 */
#include "datc/data_compiler.h"

#include "base/file_io.h"
#include "lzw/lzw_encoder.h"

namespace rovan {
namespace {

// The title picture's values are palette indices, 8 bits each.
constexpr int TITLE_CODE_SIZE = 8;

// readImageSetSource already puts the path in its messages; checkImageSetShape does not, so only
// its failures get the path added here.
int readCheckedSet(const char* path, const ImageSetShape& shape, ArtImageSet& out,
                   std::string& error) {
    if (readImageSetSource(path, out, error) == 0) {
        return 0;
    }
    if (checkImageSetShape(out, shape, error) == 0) {
        error = std::string(path) + ": " + error;
        return 0;
    }
    return 1;
}

// Low byte first: 0x1234 is stored as 0x34, 0x12.
void appendU16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFFu));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

int readDataSources(const DataSourcePaths& paths, DataSources& out, std::string& error) {
    // The chain stops at the first source that fails, so `error` holds only that file's message.
    if (readCheckedSet(paths.textFont, TEXT_FONT_SHAPE, out.textFont, error) == 0 ||
        readCheckedSet(paths.buttonIcons, BUTTON_ICONS_SHAPE, out.buttonIcons, error) == 0 ||
        readCheckedSet(paths.valueIcons, VALUE_ICONS_SHAPE, out.valueIcons, error) == 0 ||
        readCheckedSet(paths.flagIcons, FLAG_ICONS_SHAPE, out.flagIcons, error) == 0 ||
        readIndexedPng(paths.titlePicture, out.titlePicture, error) == 0) {
        return 0;
    }
    if (checkTitlePicture(out.titlePicture, error) == 0) {
        error = std::string(paths.titlePicture) + ": " + error;
        return 0;
    }
    return 1;
}

std::vector<uint8_t> storedImageSetRecord(const ArtImageSet& set) {
    std::vector<uint8_t> bytes;
    // Six bytes for the three 16-bit sizes ahead of the pixels.
    bytes.reserve(6 + set.pixels.size());
    appendU16(bytes, set.width_px);
    appendU16(bytes, set.height_px);
    appendU16(bytes, set.count);
    bytes.insert(bytes.end(), set.pixels.begin(), set.pixels.end());
    return bytes;
}

int buildDataFile(const DataSources& sources, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    // This order is fixed: font, button icons, value icons, flag icons.
    for (const ArtImageSet* set :
         {&sources.textFont, &sources.buttonIcons, &sources.valueIcons, &sources.flagIcons}) {
        const std::vector<uint8_t> record = storedImageSetRecord(*set);
        out.insert(out.end(), record.begin(), record.end());
    }
    const std::vector<uint8_t>& values = sources.titlePicture.pixels;
    const std::vector<uint8_t> picture =
        encodeLzwStream(values.data(), values.size(), TITLE_CODE_SIZE);
    // An empty stream is taken as failure, even for an empty picture, though checkTitlePicture
    // already requires at least one row.
    if (picture.empty()) {
        error = "the title picture could not be encoded";
        return 0;
    }
    out.insert(out.end(), picture.begin(), picture.end());
    return 1;
}

int compileDataFile(const DataSourcePaths& paths, const char* outputPath, std::string& error) {
    DataSources sources;
    std::vector<uint8_t> bytes;
    if (readDataSources(paths, sources, error) == 0 || buildDataFile(sources, bytes, error) == 0) {
        return 0;
    }
    if (!replaceFileContent(outputPath, bytes.data(), bytes.size()).ok()) {
        error = std::string(outputPath) + ": cannot be written";
        return 0;
    }
    return 1;
}

} // namespace rovan
