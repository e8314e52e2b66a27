/*
 * Turns a text source of an image set into an ArtImageSet of palette indices. The source has a
 * "set NAME WIDTH HEIGHT COUNT" header, "colour CHARACTER INDEX" legend lines, and "image" lines
 * each followed by HEIGHT rows of WIDTH legend characters. parseImageSetSource reads the lines in
 * order, filling one shared pixel buffer image by image. readImageSetSource loads a file whole and
 * then parses it. checkImageSetShape and checkTitlePicture compare already parsed art against
 * expected bounds, and every function returns 1 on success or 0 with error set.
 */
#include "common/whole_file.h"
#include "datc/art_source.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace rovan {
namespace {

// No legend entry for this character.
constexpr int NO_COLOUR = -1;

// Walks the text one line at a time: position is the offset of the next unread line, and number
// lets every error name the line it came from.
struct LineReader {
    std::string_view text;
    size_t position = 0;
    int number = 0; // of the line last taken, counted from 1
};

bool takeLine(LineReader& reader, std::string_view& line) {
    if (reader.position >= reader.text.size()) {
        return false;
    }
    const size_t end = reader.text.find('\n', reader.position);
    const size_t stop = end == std::string_view::npos ? reader.text.size() : end;
    line = reader.text.substr(reader.position, stop - reader.position);
    reader.position = end == std::string_view::npos ? reader.text.size() : end + 1;
    ++reader.number;
    // Files saved on DOS or Windows end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

// Only trailing blanks go, and leading ones stay; image rows are measured after this, so trailing
// blanks never count as pixels.
std::string_view trimRight(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

// A line that trimming left empty counts as a comment, while '#' counts only in the first column,
// because leading blanks are kept.
bool isComment(std::string_view line) {
    return line.empty() || line.front() == '#';
}

// Splits off the next word separated by spaces or tabs.
std::string_view nextWord(std::string_view& rest) {
    // Skips leading blanks and leaves rest starting at the separator after the word; an empty word
    // means the line has run out, which callers test to reject extra words.
    size_t start = 0;
    while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) {
        ++start;
    }
    size_t stop = start;
    while (stop < rest.size() && rest[stop] != ' ' && rest[stop] != '\t') {
        ++stop;
    }
    const std::string_view word = rest.substr(start, stop - start);
    rest.remove_prefix(stop);
    return word;
}

// Accepts only a word that is wholly a decimal integer within low..high; a leading '+', trailing
// characters, overflow or a value out of range fail and leave value untouched.
bool parseNumber(std::string_view word, int low, int high, int& value) {
    int parsed = 0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (word.empty() || result.ec != std::errc{} || result.ptr != word.data() + word.size() ||
        parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// Writes "line N: message" and returns 0, so callers can return its result as their failure value.
int fail(std::string& error, int line, const std::string& message) {
    error = "line " + std::to_string(line) + ": " + message;
    return 0;
}

// Printable ASCII other than space: a space would be taken as a separator, and a code of 127 or
// more would fall outside the 128-slot legend.
bool isLegendCharacter(char ch) {
    return ch > ' ' && ch < 127;
}

std::string quoted(char ch) {
    return std::string("'") + ch + "'";
}

} // namespace

// Out is reset first, and after a failure it may hold a partly filled set. The legend maps each
// character code to a palette index and holds NO_COLOUR until a colour line sets it.
int parseImageSetSource(std::string_view text, ArtImageSet& out, std::string& error) {
    out = ArtImageSet{};
    LineReader reader{text};
    std::string_view line;
    std::array<int, 128> legend{};
    legend.fill(NO_COLOUR);
    bool haveHeader = false;
    size_t imagesRead = 0;

    while (takeLine(reader, line)) {
        line = trimRight(line);
        if (isComment(line)) {
            continue;
        }
        std::string_view rest = line;
        const std::string_view keyword = nextWord(rest);

        // Colour lines may come before or after the set line, but each must come before the first
        // image row that uses its character, since rows are looked up as they are read.
        if (keyword == "set") {
            if (haveHeader) {
                return fail(error, reader.number, "a second \"set\" line");
            }
            const std::string_view name = nextWord(rest);
            int width = 0;
            int height = 0;
            int count = 0;
            if (name.empty() || !parseNumber(nextWord(rest), 1, 65535, width) ||
                !parseNumber(nextWord(rest), 1, 65535, height) ||
                !parseNumber(nextWord(rest), 1, 65535, count) || !nextWord(rest).empty()) {
                return fail(error, reader.number,
                            "expected \"set NAME WIDTH HEIGHT COUNT\" with numbers 1 to 65535");
            }
            // A source is a few kilobytes; refuse sizes no screen could show before allocating.
            if (static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(count) >
                (size_t{1} << 24)) {
                return fail(error, reader.number, "the set would hold more than 16 MiB");
            }
            out.name = std::string(name);
            out.width_px = static_cast<uint16_t>(width);
            out.height_px = static_cast<uint16_t>(height);
            out.count = static_cast<uint16_t>(count);
            // Holds count images back to back, each width x height bytes in row order; a 16 x 16
            // set of 4 images takes 1024 bytes.
            out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                  static_cast<size_t>(count),
                              0);
            haveHeader = true;
        } else if (keyword == "colour") {
            const std::string_view character = nextWord(rest);
            int index = 0;
            if (character.size() != 1 || !isLegendCharacter(character[0]) ||
                !parseNumber(nextWord(rest), 0, 255, index) || !nextWord(rest).empty()) {
                return fail(error, reader.number,
                            "expected \"colour CHARACTER INDEX\" with a printable character and "
                            "an index 0 to 255");
            }
            // The slot is below 127, so it lies inside the legend; a second colour for one
            // character is an error, not an override.
            const auto slot = static_cast<unsigned char>(character[0]);
            if (legend[slot] != NO_COLOUR) {
                return fail(error, reader.number,
                            "the character " + quoted(character[0]) + " has a colour already");
            }
            legend[slot] = index;
        } else if (keyword == "image") {
            if (!haveHeader) {
                return fail(error, reader.number, "an image before the \"set\" line");
            }
            // Refusing images beyond count keeps every write inside the buffer sized from the set
            // line.
            if (imagesRead == out.count) {
                return fail(error, reader.number,
                            "more images than the " + std::to_string(out.count) +
                                " the \"set\" line gives");
            }
            const size_t imageBytes = static_cast<size_t>(out.width_px) * out.height_px;
            // Image k starts k x width x height bytes in; the third image (imagesRead 2) of a 16 x
            // 16 set starts at byte 512.
            uint8_t* pixel = out.pixels.data() + imagesRead * imageBytes;
            for (int row = 0; row < out.height_px; ++row) {
                // The next height lines are raw rows and are not checked for comments or keywords,
                // so a row starting with '#' is pixel data, and a blank row fails the width check.
                if (!takeLine(reader, line)) {
                    return fail(error, reader.number,
                                "the file ends inside image " + std::to_string(imagesRead));
                }
                line = trimRight(line);
                if (line.size() != out.width_px) {
                    return fail(error, reader.number,
                                "image " + std::to_string(imagesRead) + " row " +
                                    std::to_string(row) + " has " + std::to_string(line.size()) +
                                    " characters, expected " + std::to_string(out.width_px));
                }
                for (char ch : line) {
                    // Characters outside the legend range and those without a colour line both
                    // give NO_COLOUR, so every stored pixel is already known to be 0 to 255.
                    const int colour =
                        isLegendCharacter(ch) ? legend[static_cast<unsigned char>(ch)] : NO_COLOUR;
                    if (colour == NO_COLOUR) {
                        return fail(error, reader.number,
                                    "the character " + quoted(ch) + " has no \"colour\" line");
                    }
                    *pixel++ = static_cast<uint8_t>(colour);
                }
            }
            ++imagesRead;
        } else {
            return fail(error, reader.number,
                        "unknown line \"" + std::string(line) +
                            "\" (expected set, colour, image or a comment starting with #)");
        }
    }
    // These checks run after the last line, so their errors carry the final line number.
    if (!haveHeader) {
        return fail(error, reader.number, "no \"set\" line");
    }
    if (imagesRead != out.count) {
        return fail(error, reader.number,
                    std::to_string(imagesRead) + " images, the \"set\" line gives " +
                        std::to_string(out.count));
    }
    return 1;
}

int readImageSetSource(const char* path, ArtImageSet& out, std::string& error) {
    std::string text;
    switch (tools::readWholeFile(path, text)) {
    case tools::WholeFile::Read:
        break;
    case tools::WholeFile::NotOpened:
        error = std::string(path) + ": cannot be opened";
        return 0;
    case tools::WholeFile::ReadFailed:
        error = std::string(path) + ": read error";
        return 0;
    }
    if (parseImageSetSource(text, out, error) == 0) {
        error = std::string(path) + ": " + error;
        return 0;
    }
    return 1;
}

// Checks the name, then width and height against their inclusive ranges, then the exact count;
// only the first mismatch is reported, with the set's name but no line number.
int checkImageSetShape(const ArtImageSet& set, const ImageSetShape& shape, std::string& error) {
    if (set.name != shape.name) {
        error = "the set is named \"" + set.name + "\", expected \"" + shape.name + "\"";
        return 0;
    }
    const std::string prefix = std::string(shape.name) + ": ";
    if (set.width_px < shape.minWidth_px || set.width_px > shape.maxWidth_px ||
        set.height_px < shape.minHeight_px || set.height_px > shape.maxHeight_px) {
        error = prefix + "images of " + std::to_string(set.width_px) + " x " +
                std::to_string(set.height_px) + " pixels, expected a width of " +
                std::to_string(shape.minWidth_px) + " to " + std::to_string(shape.maxWidth_px) +
                " and a height of " + std::to_string(shape.minHeight_px) + " to " +
                std::to_string(shape.maxHeight_px);
        return 0;
    }
    if (set.count != shape.count) {
        error =
            prefix + std::to_string(set.count) + " images, expected " + std::to_string(shape.count);
        return 0;
    }
    return 1;
}

// A title picture must be exactly TITLE_WIDTH_PX wide and from 1 to TITLE_MAX_HEIGHT_PX rows high.
int checkTitlePicture(const ArtPicture& picture, std::string& error) {
    if (picture.width_px != TITLE_WIDTH_PX || picture.height_px < 1 ||
        picture.height_px > TITLE_MAX_HEIGHT_PX) {
        error = "title picture of " + std::to_string(picture.width_px) + " x " +
                std::to_string(picture.height_px) + " pixels, expected " +
                std::to_string(TITLE_WIDTH_PX) + " wide and 1 to " +
                std::to_string(TITLE_MAX_HEIGHT_PX) + " high";
        return 0;
    }
    return 1;
}

} // namespace rovan
