#include "app/fault_box.h"
#include "app/messages.h"
#include "formats/catalogue.h"
#include "formats/data_file.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The out-of-memory tests ask for blocks of hundreds of terabytes. AddressSanitizer would stop
// the process at such a request; the program must instead see the null that malloc gives.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime looks up this exact name.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace rovan {
namespace {

// Image numbers of the glyphs in a font.
constexpr int GLYPH_SLASH = 14;
constexpr int GLYPH_A = 32;
constexpr int GLYPH_Z = 57;
constexpr int FULL_FONT_COUNT = 59; // "!" to "Z", then the blank
constexpr int GLYPH_BLANK = FULL_FONT_COUNT - 1;

// The image number a glyph stands for: A is image 32, so "ABC" is {32, 33, 34}.
int glyph(char capital) {
    return capital - 33;
}

// A font whose every glyph is filled with its own image number + 1, so that the frame tells
// which image was drawn where (0 stays "nothing drawn").
struct TestFont {
    std::vector<uint8_t> pixels;
    BitmapFont font;

    TestFont(uint16_t width, uint16_t height, uint16_t count)
        : pixels(size_t{count} * width * height) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i / (size_t{width} * height) + 1);
        }
        font.width = width;
        font.height = height;
        font.count = count;
        font.pixels = pixels.data();
    }
};

constexpr int NOTHING = -1; // no glyph in the cell
constexpr int TORN = -2;    // the cell is not one whole glyph

// The glyph whose cell has its top left pixel at (x, y).
int glyphAt(const BitmapFont& font, int x, int y) {
    const int first = headlessPixel(x, y);
    for (int r = 0; r < font.height; ++r) {
        for (int c = 0; c < font.width; ++c) {
            if (headlessPixel(x + c, y + r) != first) {
                return TORN;
            }
        }
    }
    return first - 1;
}

// The glyphs of `cells` character cells from (x, y) to the right.
std::vector<int> lineAt(const BitmapFont& font, int x, int y, int cells) {
    std::vector<int> glyphs;
    glyphs.reserve(static_cast<size_t>(cells));
    for (int i = 0; i < cells; ++i) {
        glyphs.push_back(glyphAt(font, x + i * (font.width + 1), y));
    }
    return glyphs;
}

int litPixels() {
    int lit = 0;
    for (int i = 0; i < VIDEO_MEMORY_BYTES; ++i) {
        lit += headlessFrame()[i] != 0 ? 1 : 0;
    }
    return lit;
}

class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    }
    void TearDown() override {
        textFont = nullptr;
        displaySetMode(DISPLAY_MODE_OFF);
    }
};

// --- Characters and text ---

struct GlyphCase {
    const char* name;
    const char* text;
    std::vector<int> glyphs;
};

class CharacterTableTest : public ImageTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(CharacterTableTest, DrawsTheImageOfEachByte) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    const GlyphCase& c = GetParam();
    ASSERT_EQ(drawText(&f.font, c.text, 10, 20, 300), 1);

    EXPECT_EQ(lineAt(f.font, 10, 20, static_cast<int>(c.glyphs.size()) + 1), [&] {
        std::vector<int> expected = c.glyphs;
        expected.push_back(NOTHING);
        return expected;
    }());
    // Cells are 4 + 1 wide and the gap column is never drawn.
    EXPECT_EQ(litPixels(), 4 * 5 * static_cast<int>(c.glyphs.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Text, CharacterTableTest,
    ::testing::Values(
        GlyphCase{"capitals", "ABC", {GLYPH_A, GLYPH_A + 1, GLYPH_A + 2}},
        GlyphCase{"small_letters_as_capitals", "abc", {GLYPH_A, GLYPH_A + 1, GLYPH_A + 2}},
        GlyphCase{"ends_of_the_ranges", "!Zaz", {0, GLYPH_Z, GLYPH_A, GLYPH_Z}},
        GlyphCase{
            "brackets_and_backslash_as_slash", "[\\/", {GLYPH_SLASH, GLYPH_SLASH, GLYPH_SLASH}},
        GlyphCase{
            "blank_for_93_to_96", "]^_`", {GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK}},
        GlyphCase{"blank_for_123_to_127",
                  "{|}~\x7f",
                  {GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK}},
        GlyphCase{
            "blank_for_bytes_above_127", "\x80\xc4\xff", {GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK}},
        GlyphCase{"blank_for_space_and_control_bytes",
                  " \x01\t",
                  {GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK}},
        GlyphCase{"digits", "09", {glyph('0'), glyph('9')}}),
    [](const ::testing::TestParamInfo<GlyphCase>& param) { return std::string(param.param.name); });

TEST_F(ImageTest, LineEndStartsANewLineAtX) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    drawText(&f.font, "AB\nC", 10, 20, 300);
    EXPECT_EQ(lineAt(f.font, 10, 20, 3), (std::vector<int>{GLYPH_A, GLYPH_A + 1, NOTHING}));
    // The next line starts height + 1 below.
    EXPECT_EQ(lineAt(f.font, 10, 26, 2), (std::vector<int>{GLYPH_A + 2, NOTHING}));
    EXPECT_EQ(litPixels(), 3 * 4 * 5);
}

TEST_F(ImageTest, TextEndingInALineEndDrawsNothingOnTheNewLine) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    drawText(&f.font, "AB\n", 10, 20, 300);
    EXPECT_EQ(lineAt(f.font, 10, 20, 2), (std::vector<int>{GLYPH_A, GLYPH_A + 1}));
    EXPECT_EQ(litPixels(), 2 * 4 * 5);
}

TEST_F(ImageTest, CarriageReturnOverwritesTheStartOfTheLine) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    drawText(&f.font, "ABC\rZ", 10, 20, 300);
    EXPECT_EQ(lineAt(f.font, 10, 20, 4),
              (std::vector<int>{GLYPH_Z, GLYPH_A + 1, GLYPH_A + 2, NOTHING}));
    EXPECT_EQ(glyphAt(f.font, 10, 26), NOTHING);
}

struct WrapCase {
    const char* name;
    uint16_t glyphWidth;
    int wrapWidth;
    std::vector<std::string> lines; // the characters expected on each line
};

class WrapTest : public ImageTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, BreaksWhereTheNextGlyphWouldEndBeyondTheWrapWidth) {
    const WrapCase& c = GetParam();
    const TestFont f(c.glyphWidth, 3, FULL_FONT_COUNT);
    std::string text;
    for (const std::string& line : c.lines) {
        text += line;
    }
    drawText(&f.font, text.c_str(), 10, 20, c.wrapWidth);

    int charactersDrawn = 0;
    for (size_t l = 0; l < c.lines.size(); ++l) {
        const int y = 20 + static_cast<int>(l) * 4;
        std::vector<int> expected;
        for (char ch : c.lines[l]) {
            expected.push_back(glyph(ch));
        }
        expected.push_back(NOTHING);
        EXPECT_EQ(lineAt(f.font, 10, y, static_cast<int>(expected.size())), expected)
            << "line " << l;
        charactersDrawn += static_cast<int>(c.lines[l].size());
    }
    EXPECT_EQ(litPixels(), charactersDrawn * c.glyphWidth * 3);
}

INSTANTIATE_TEST_SUITE_P(
    Text, WrapTest,
    ::testing::Values(
        // Last columns at 4, 10 and 16 pixels right of x; the fourth would end at 22.
        WrapCase{"three_a_line_at_width_20", 5, 20, {"ABC", "DEF", "G"}},
        WrapCase{"last_column_exactly_on_the_wrap_width", 5, 16, {"ABC", "DEF"}},
        WrapCase{"one_pixel_short", 5, 15, {"AB", "CD", "E"}},
        WrapCase{"wrap_width_below_the_glyph_width", 5, 3, {"A", "B", "C"}},
        WrapCase{"wrap_width_zero", 5, 0, {"A", "B"}}),
    [](const ::testing::TestParamInfo<WrapCase>& param) { return std::string(param.param.name); });

TEST_F(ImageTest, CoordinatesWrapAt16Bits) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    // 65546 is 10 in 16 bits.
    drawText(&f.font, "A", 65546, 65556, 300);
    EXPECT_EQ(glyphAt(f.font, 10, 20), GLYPH_A);
}

TEST_F(ImageTest, TextWithoutFontOrTextDrawsNothing) {
    const TestFont f(4, 5, FULL_FONT_COUNT);
    EXPECT_EQ(drawText(nullptr, "A", 10, 20, 300), 0);
    EXPECT_EQ(drawText(&f.font, nullptr, 10, 20, 300), 0);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(ImageTest, FontWithoutTheWantedImageDrawsNothingForIt) {
    // Ten images: "!" to "*", and image 9 is the blank.
    const TestFont f(4, 5, 10);
    EXPECT_EQ(drawChar(&f.font, 'Z', 10, 20), 1);
    EXPECT_EQ(litPixels(), 0);
    drawText(&f.font, "! ", 10, 20, 300);
    EXPECT_EQ(lineAt(f.font, 10, 20, 2), (std::vector<int>{0, 9}));
}

// --- Images ---

// Two 3 x 2 images with a different value in every pixel.
struct TwoImages {
    std::vector<uint8_t> pixels{11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    ImageSet set{.width = 3, .height = 2, .count = 2, .pixels = pixels.data()};
};

TEST_F(ImageTest, DrawImageDrawsTheNthImageRowByRow) {
    const TwoImages images;
    EXPECT_EQ(drawImage(&images.set, 1, 100, 50), 1);
    EXPECT_EQ(headlessPixel(100, 50), 21);
    EXPECT_EQ(headlessPixel(102, 50), 23);
    EXPECT_EQ(headlessPixel(100, 51), 24);
    EXPECT_EQ(headlessPixel(102, 51), 26);
    EXPECT_EQ(litPixels(), 6);
}

TEST_F(ImageTest, DrawImageRefusesAnImageNumberNotBelowCountAndAMissingSet) {
    const TwoImages images;
    EXPECT_EQ(drawImage(&images.set, 2, 100, 50), 0);
    EXPECT_EQ(drawImage(&images.set, 65535, 100, 50), 0);
    EXPECT_EQ(drawImage(nullptr, 0, 100, 50), 0);
    EXPECT_EQ(litPixels(), 0);
}

// Counts the pixels written through the driver and whether the screen lock was held for each.
struct PixelWriteLog {
    int writes = 0;
    int writesWithoutLock = 0;
};
PixelWriteLog pixelLog;
SetPixelOp originalSetPixel = nullptr;

void loggingSetPixel(int x, int y, int colour) {
    ++pixelLog.writes;
    if (displayState().lockCount == 0) {
        ++pixelLog.writesWithoutLock;
    }
    originalSetPixel(x, y, colour);
}

TEST_F(ImageTest, PixelBlockGoesPixelByPixelThroughTheDriverUnderOneLock) {
    const TwoImages images;
    pixelLog = {};
    originalSetPixel = opSetPixel;
    opSetPixel = loggingSetPixel;
    drawPixelBlock(images.pixels.data(), 4, 3, 318, 198);
    opSetPixel = originalSetPixel;

    EXPECT_EQ(pixelLog.writes, 12);
    EXPECT_EQ(pixelLog.writesWithoutLock, 0);
    EXPECT_EQ(displayState().lockCount, 0);
    // Rows of 4: only the top left 2 x 2 pixels lie on the screen.
    EXPECT_EQ(headlessPixel(318, 198), 11);
    EXPECT_EQ(headlessPixel(319, 198), 12);
    EXPECT_EQ(headlessPixel(318, 199), 15);
    EXPECT_EQ(headlessPixel(319, 199), 16);
}

// --- Creating and reading sets ---

// A temporary stream holding `bytes`, positioned at its start.
struct ByteStream {
    FILE* file = test::temporaryStream();

    explicit ByteStream(const std::vector<uint8_t>& bytes) {
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::rewind(file);
        }
    }
    ~ByteStream() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
};

std::vector<uint8_t> recordHeader(uint16_t width, uint16_t height, uint16_t count) {
    return {static_cast<uint8_t>(width & 0xFF),  static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(count & 0xFF),  static_cast<uint8_t>(count >> 8)};
}

TEST_F(ImageTest, ReadsARecordAndStopsRightAfterIt) {
    std::vector<uint8_t> bytes = recordHeader(3, 2, 2);
    for (uint8_t v = 1; v <= 12; ++v) {
        bytes.push_back(v);
    }
    bytes.push_back(0xEE); // the next record's first byte
    ByteStream stream(bytes);
    ASSERT_NE(stream.file, nullptr);

    ImageSet* set = nullptr;
    const FileResult read = readImageSet(stream.file, set);
    ASSERT_TRUE(read.ok());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(imageSetFaultOf(read), ImageSetFault::None);
    EXPECT_EQ(set->width, 3);
    EXPECT_EQ(set->height, 2);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(std::vector<uint8_t>(set->pixels, set->pixels + 12),
              std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 18));
    EXPECT_EQ(std::ftell(stream.file), 18);
    freeImageSet(set);
}

TEST_F(ImageTest, CreatedSetHasItsSizeAndZeroPixels) {
    ImageSet* set = createImageSet(3, 5, 7);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 3);
    EXPECT_EQ(set->width, 5);
    EXPECT_EQ(set->height, 7);
    EXPECT_EQ(std::vector<uint8_t>(set->pixels, set->pixels + 105), std::vector<uint8_t>(105, 0));
    freeImageSet(set);
    freeImageSet(nullptr);
}

TEST_F(ImageTest, CountZeroGivesNoSetAndNoBox) {
    headlessPushKey('x');
    EXPECT_EQ(createImageSet(0, 4, 5), nullptr);
    // The key is still waiting: no box asked for one.
    EXPECT_EQ(pollKey(), 'x');
    EXPECT_EQ(litPixels(), 0);
}

// The out-of-memory boxes, shown with a catalogue whose entry n reads "En" and with the test
// font, so that the text in the box names the entry.
class OutOfMemoryTest : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        std::vector<std::string> texts = test::sampleTexts();
        for (int entry = 104; entry < CATALOGUE_ENTRIES; ++entry) {
            texts.push_back("E" + std::to_string(entry));
        }
        const std::vector<uint8_t> bytes = test::catalogueBytes(texts);
        MessageCatalogue catalogue;
        ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), catalogue).ok());
        saved = std::move(programCatalogue());
        programCatalogue() = std::move(catalogue);
        textFont = &font.font;
    }
    void TearDown() override {
        programCatalogue() = std::move(saved);
        ImageTest::TearDown();
    }

    // Expects a box reading `text` when the program next waits for a key, then presses one.
    void expectBox(const std::string& text) {
        headlessPushAction([this, text] {
            std::vector<int> expected;
            for (char ch : text) {
                expected.push_back(glyph(ch));
            }
            // The text starts 11 right of and 10 below the box's corner.
            const std::vector<int> shown = lineAt(font.font, MESSAGE_BOX_X + 11, MESSAGE_BOX_Y + 10,
                                                  static_cast<int>(text.size()));
            boxesSeen.push_back(shown == expected ? text : "box with other text");
        });
        headlessPushKey(' ');
    }

    TestFont font{4, 5, FULL_FONT_COUNT};
    MessageCatalogue saved;
    std::vector<std::string> boxesSeen;
};

// The boxes of an image set that memory could not be found for: one for the set, one for its
// pixels, and none for a set of no images, which is no lack of memory.
TEST_F(OutOfMemoryTest, EachLackOfMemoryHasItsBox) {
    const struct {
        ImageSetFault fault;
        std::vector<std::string> boxes;
    } cases[] = {
        {ImageSetFault::NoMemoryForSet, {"E93"}},
        {ImageSetFault::NoMemoryForPixels, {"E94"}},
        {ImageSetFault::Empty, {}},
    };
    for (const auto& c : cases) {
        boxesSeen.clear();
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            expectBox(c.boxes[i]);
        }
        showImageSetFault(c.fault);
        EXPECT_EQ(boxesSeen, c.boxes);
        EXPECT_EQ(pollKey(), KEY_NONE);
    }
}

TEST(ImageSetFaults, WhatCannotBeHadIsNamedAndNothingIsAllocated) {
    // 65535^3 bytes: far more than 32 bits can count, and more than any machine holds.
    ImageSetFault fault = ImageSetFault::None;
    EXPECT_EQ(createImageSet(65535, 65535, 65535, &fault), nullptr);
    EXPECT_EQ(fault, ImageSetFault::NoMemoryForPixels);
    EXPECT_EQ(createImageSet(0, 4, 5, &fault), nullptr);
    EXPECT_EQ(fault, ImageSetFault::Empty);

    // A record that claims more pixels than the stream holds is damaged, and nothing is
    // allocated for it (65535^3 bytes would be tried otherwise). One byte short is enough.
    std::vector<uint8_t> shortRecord = recordHeader(3, 2, 2);
    shortRecord.resize(shortRecord.size() + 11, 7);
    const struct {
        std::vector<uint8_t> bytes;
        ImageSetFault fault;
    } records[] = {
        {recordHeader(65535, 65535, 65535), ImageSetFault::Damaged},
        {shortRecord, ImageSetFault::Damaged},
        {recordHeader(4, 5, 0), ImageSetFault::Empty},
        {{4, 0, 5}, ImageSetFault::Damaged}, // a header cut short
    };
    for (const auto& r : records) {
        ByteStream stream(r.bytes);
        ASSERT_NE(stream.file, nullptr);
        ImageSet placeholder;
        ImageSet* set = &placeholder; // a fault sets it to nullptr
        const FileResult read = readImageSet(stream.file, set);
        EXPECT_EQ(set, nullptr);
        EXPECT_EQ(read.fault, FileFault::Damaged);
        EXPECT_EQ(imageSetFaultOf(read), r.fault);
    }
    // Either lack of memory is NoMemory, its kind kept for the box that names it.
    for (const ImageSetFault lack :
         {ImageSetFault::NoMemoryForSet, ImageSetFault::NoMemoryForPixels}) {
        const FileResult result = imageSetResult(lack, "mods.vga");
        EXPECT_EQ(result.fault, FileFault::NoMemory);
        EXPECT_EQ(result.error, ENOMEM);
        EXPECT_EQ(result.path, "mods.vga");
        EXPECT_EQ(imageSetFaultOf(result), lack);
    }
}

} // namespace
} // namespace rovan
