// Readers of the art sources that rovan.dat is compiled from: image sets written as text grids
// and pictures kept as 8-bit indexed PNG files in the default VGA palette.
//
// A text grid (assets/art/README.md describes it for the people who draw) is a header line
//     set NAME WIDTH HEIGHT COUNT
// then legend lines
//     colour CHARACTER INDEX
// mapping one printable character to a palette index (0 to 255), then COUNT images, each an
//     image LABEL
// line followed by exactly HEIGHT rows of exactly WIDTH legend characters. Outside the rows,
// blank lines and lines starting with "#" are comments, and trailing spaces are ignored; the
// rows themselves are taken character by character, so "#" may be a pixel there. The label is
// for people and is not checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rovan {

// An image set as its source describes it.
struct ArtImageSet {
    std::string name;
    uint16_t width_px = 0;
    uint16_t height_px = 0;
    uint16_t count = 0;
    std::vector<uint8_t> pixels; // count x width x height palette indices, as a stored record
};

// A picture of palette indices, row after row.
struct ArtPicture {
    uint32_t width_px = 0;
    uint32_t height_px = 0;
    std::vector<uint8_t> pixels;
};

// Parses a text grid. Returns 1, or 0 with a message naming the line in `error`.
int parseImageSetSource(std::string_view text, ArtImageSet& out, std::string& error);

// Reads and parses a text grid file; messages start with the path.
int readImageSetSource(const char* path, ArtImageSet& out, std::string& error);

// Reads a PNG that must be 8-bit indexed and whose palette entries at every index the picture
// uses must equal the default VGA palette, since the program draws the indices as they are.
// Returns 1, or 0 with a message starting with the path in `error`.
int readIndexedPng(const char* path, ArtPicture& out, std::string& error);

// What the program expects of one of its image sets: its name in the source, the size range of
// an image, and the exact number of images.
struct ImageSetShape {
    const char* name = "";
    uint16_t minWidth_px = 1;
    uint16_t maxWidth_px = 1;
    uint16_t minHeight_px = 1;
    uint16_t maxHeight_px = 1;
    uint16_t count = 1;
};

// The screens place text for 4 x 5 glyphs; the font maps "!" to "Z" onto images 0 to 57 and
// draws the blank, the last image, for everything else.
inline constexpr ImageSetShape TEXT_FONT_SHAPE{"textFont", 4, 4, 5, 5, 59};
// Button controls are 17 x 17 with a one-pixel frame, leaving 15 x 15 inside it.
inline constexpr ImageSetShape BUTTON_ICONS_SHAPE{"buttonIcons", 15, 15, 15, 15, 10};
// One picture per game value, 24 of them, in the 16 x 16 place the value editor keeps for it.
inline constexpr ImageSetShape VALUE_ICONS_SHAPE{"valueIcons", 16, 16, 16, 16, 24};
// The language buttons are laid out for the image count minus one, so three images put the two
// buttons in the middle; their labels sit 30 pixels below the row, which leaves 27 pixels of
// flag inside the button frame. Two buttons W + 12 apart must fit on the 320-pixel screen.
inline constexpr ImageSetShape FLAG_ICONS_SHAPE{"flagIcons", 1, 140, 1, 27, 3};

// Returns 1 when the set has the shape's name, sizes and count, or 0 with a message.
int checkImageSetShape(const ArtImageSet& set, const ImageSetShape& shape, std::string& error);

// The title picture is drawn in rows of 189 pixels at y = 25, above the main menu at y = 70.
inline constexpr uint32_t TITLE_WIDTH_PX = 189;
inline constexpr uint32_t TITLE_MAX_HEIGHT_PX = 45;

// Returns 1 when the picture is 189 pixels wide and 1 to 45 rows high, or 0 with a message.
int checkTitlePicture(const ArtPicture& picture, std::string& error);

} // namespace rovan
