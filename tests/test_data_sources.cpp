// The program's own data: rovan.dat as the build compiled it from assets/art, read back by the
// program's loader and picture decoder and compared with the sources; and the compiler's readers
// refusing sources that would make a broken file.
#include "app/messages.h"
#include "app/program_data.h"
#include "base/vga_palette.h"
#include "datc/data_compiler.h"
#include "formats/catalogue.h"
#include "formats/png.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"
#include "ui/picture.h"
#include "ui/platform.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace rovan {
namespace {

// The art source folder comes from the ROVAN_ART_DIR macro, and every source path below is built
// on it rather than on the current folder.
const std::string ART_DIR = ROVAN_ART_DIR;

// Joins with a single slash: artPath("title.png") gives ART_DIR + "/title.png".
std::string artPath(const char* name) {
    return ART_DIR + "/" + name;
}

// Holds the paths of the five real art sources, one string each. A test may point a member at
// another file before it calls paths().
struct SourcePaths {
    std::string font = artPath("text_font.txt");
    std::string buttons = artPath("button_icons.txt");
    std::string values = artPath("value_icons.txt");
    std::string flags = artPath("flag_icons.txt");
    std::string title = artPath("title.png");

    // The returned pointers are c_str() of this object's strings. The result must not outlive the
    // object, and paths() must be called again after a member is reassigned, as the compiler test
    // does after swapping in its font.
    DataSourcePaths paths() const {
        DataSourcePaths p;
        p.textFont = font.c_str();
        p.buttonIcons = buttons.c_str();
        p.valueIcons = values.c_str();
        p.flagIcons = flags.c_str();
        p.titlePicture = title.c_str();
        return p;
    }
};

// The image bytes of image n of a set.
std::vector<uint8_t> imageOf(const uint8_t* pixels, uint16_t width, uint16_t height, int n) {
    // Images lie one after another, each width × height bytes stored row by row, so image n starts
    // at n × size. In the 4 × 5 font, image 2 is bytes 40 to 59. n must be below the set's count.
    const size_t size = static_cast<size_t>(width) * height;
    const uint8_t* first = pixels + static_cast<size_t>(n) * size;
    return std::vector<uint8_t>(first, first + size);
}

// Font image n draws the character with code 33 + n, so image 0 is '!'. Image 58, the last of the
// 59, is the blank and has no character.
std::string glyphName(int image) {
    return image == 58 ? std::string("the blank") : std::string(1, static_cast<char>(33 + image));
}

class CompiledDataFileTest : public ::testing::Test {
  protected:
    // Order matters. The display is reset and put in 256-colour mode, and the catalogue is filled.
    // Then the built data file is copied to rovan.dat in the current folder. Last, the art sources
    // are read into sources, the reference every test compares with.
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        // A catalogue parsed from the test's sample texts fills the program's catalogue. TearDown
        // empties it again.
        const std::vector<uint8_t> bytes = test::catalogueBytes(test::sampleTexts());
        ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), programCatalogue()).ok());
        std::error_code error;
        // The error_code form reports a failed copy through the assertion instead of throwing.
        // With default options the copy also fails when rovan.dat already exists, so each test
        // needs a folder without one.
        std::filesystem::copy_file(ROVAN_DATA_FILE, "rovan.dat", error);
        ASSERT_FALSE(error) << "cannot copy " << ROVAN_DATA_FILE;
        std::string why;
        // The temporary SourcePaths lives to the end of this full expression, so the pointers from
        // paths() stay valid for the whole call. why receives the reader's message whenever the
        // result is not 1.
        ASSERT_EQ(readDataSources(SourcePaths{}.paths(), sources, why), 1) << why;
    }
    // Undoes SetUp in reverse: the data file is closed, the catalogue is reset to an empty one and
    // the display is switched off, so no program state reaches the next test.
    void TearDown() override {
        closeDataFile();
        programCatalogue() = MessageCatalogue{};
        displaySetMode(DISPLAY_MODE_OFF);
    }

    // SCOPED_TRACE puts the set's name on every failure below. The count is asserted rather than
    // expected, so a mismatch stops here before the loop reads past the end of the shorter pixel
    // buffer.
    void expectSetHolds(const ImageSet* set, const ArtImageSet& source) {
        SCOPED_TRACE(source.name);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->width, source.width_px);
        EXPECT_EQ(set->height, source.height_px);
        ASSERT_EQ(set->count, source.count);
        for (int n = 0; n < set->count; ++n) {
            EXPECT_EQ(imageOf(set->pixels, set->width, set->height, n),
                      imageOf(source.pixels.data(), source.width_px, source.height_px, n))
                << "image " << n;
        }
    }

    // Declared before sources, so it is built first and destroyed last, and its folder exists for
    // the whole test.
    test::ScopedWorkFolder folder;
    DataSources sources;
};

TEST_F(CompiledDataFileTest, LoaderGivesBackEverySetOfTheSources) {
    ASSERT_EQ(loadDataFile(), 1);
    // The font is reached through the global textFont, the other three sets through dataFile().
    const DataFile& data = dataFile();
    ASSERT_NE(textFont, nullptr);

    // What the screens are laid out for.
    EXPECT_EQ(textFont->width, 4);
    EXPECT_EQ(textFont->height, 5);
    EXPECT_EQ(textFont->count, 59);
    ASSERT_NE(data.buttonIcons, nullptr);
    EXPECT_EQ(data.buttonIcons->width, 15);
    EXPECT_EQ(data.buttonIcons->height, 15);
    EXPECT_EQ(data.buttonIcons->count, 10);
    ASSERT_NE(data.valueIcons, nullptr);
    EXPECT_EQ(data.valueIcons->width, 16);
    EXPECT_EQ(data.valueIcons->height, 16);
    EXPECT_EQ(data.valueIcons->count, 24);
    ASSERT_NE(data.flagIcons, nullptr);
    // For the flags only the count and a height of at most 27 are fixed. Their width comes from
    // the source and is compared by expectSetHolds.
    EXPECT_EQ(data.flagIcons->count, 3);
    EXPECT_LE(data.flagIcons->height, 27);

    // Width and height were checked above, so the source is cut with the fixed 4 × 5, and a
    // failure names its character through glyphName.
    for (int n = 0; n < textFont->count; ++n) {
        EXPECT_EQ(imageOf(textFont->pixels, textFont->width, textFont->height, n),
                  imageOf(sources.textFont.pixels.data(), 4, 5, n))
            << "glyph of " << glyphName(n);
    }
    expectSetHolds(data.buttonIcons, sources.buttonIcons);
    expectSetHolds(data.valueIcons, sources.valueIcons);
    expectSetHolds(data.flagIcons, sources.flagIcons);

    // The title picture must start right after the sets, at 24 bytes plus every set's pixel bytes.
    // With the shapes above that is 24 + 59 × 20 + 10 × 225 + 24 × 256 = 9598, plus the flags' 3 ×
    // width × height.
    EXPECT_EQ(data.titlePictureOffset,
              static_cast<long>(size_t{4} * 6 + sources.textFont.pixels.size() +
                                sources.buttonIcons.pixels.size() +
                                sources.valueIcons.pixels.size() +
                                sources.flagIcons.pixels.size()));
}

TEST_F(CompiledDataFileTest, TitlePictureDecodesToTheSourcePixelForPixel) {
    ASSERT_EQ(loadDataFile(), 1);
    const ArtPicture& title = sources.titlePicture;
    // Only the width is fixed; the height comes from the source, and the loops below use both.
    ASSERT_EQ(title.width_px, 189u);
    constexpr int X = 62;
    constexpr int Y = 25;
    // Each pass clears the screen and draws the picture from the same loaded file. The second pass
    // shows that decoding again gives the same pixels as the first time.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first drawing" : "drawn again");
        displayClear(0);
        drawTitlePicture(X, Y);
        int wrong = 0;
        // Every screen pixel is checked. Inside the picture's rectangle at (62, 25) it must equal
        // the source pixel, and outside it must still be the cleared 0, so a picture drawn too
        // large or in the wrong place also fails.
        for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
            for (int x = 0; x < SCREEN_WIDTH_PX; ++x) {
                const bool inside = x >= X && x < X + static_cast<int>(title.width_px) && y >= Y &&
                                    y < Y + static_cast<int>(title.height_px);
                const uint8_t want =
                    inside ? title.pixels[static_cast<size_t>(y - Y) * title.width_px +
                                          static_cast<size_t>(x - X)]
                           : 0;
                // wrong counts every mismatch, but the post-increment lets only the first five
                // (wrong 0 to 4) print a message, so a badly decoded picture cannot flood the
                // output. The EXPECT_EQ after the loops still reports the total.
                if (headlessPixel(x, y) != want && wrong++ < 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << int{headlessPixel(x, y)}
                                  << ", the source has " << int{want};
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Faults of the art itself that the reader would accept: two characters drawn alike, a glyph
// that draws nothing, a blank that draws something, two buttons or value pictures alike.
TEST_F(CompiledDataFileTest, GlyphsAndPicturesCanBeToldApart) {
    const ArtImageSet& font = sources.textFont;
    // The blank is the last image. 20 bytes is one 4 × 5 image, and every byte must be colour 0.
    const std::vector<uint8_t> blank = imageOf(font.pixels.data(), 4, 5, font.count - 1);
    EXPECT_EQ(blank, std::vector<uint8_t>(20, 0)) << "the blank draws something";
    std::set<std::vector<uint8_t>> glyphs;
    // The loop stops before the blank. A glyph equal to the blank draws nothing. std::set::insert
    // gives false as second when an equal image is already there, which catches two characters
    // drawn alike.
    for (int n = 0; n < font.count - 1; ++n) {
        const std::vector<uint8_t> glyph = imageOf(font.pixels.data(), 4, 5, n);
        EXPECT_NE(glyph, blank) << glyphName(n) << " draws nothing";
        EXPECT_TRUE(glyphs.insert(glyph).second) << glyphName(n) << " looks like another glyph";
    }
    // The same uniqueness check runs for the three icon sets, each set compared only with its own
    // images.
    for (const ArtImageSet* set : {&sources.buttonIcons, &sources.valueIcons, &sources.flagIcons}) {
        std::set<std::vector<uint8_t>> images;
        for (int n = 0; n < set->count; ++n) {
            EXPECT_TRUE(
                images.insert(imageOf(set->pixels.data(), set->width_px, set->height_px, n)).second)
                << set->name << " image " << n << " looks like another";
        }
    }
}

// --- the compiler's readers ---

TEST(ImageSetSource, ReadsTheGridWithItsLegend) {
    // The text covers what the reader tolerates: a '#' comment and CRLF line ends before the
    // header, trailing spaces on the header and on a row, and an empty line. It also has text
    // after "image", rows starting with '#' that are pixels, a '#' line between images that is a
    // comment, and a last row with no line end.
    const std::string text = "# comment before the header\r\n"
                             "set tiny 3 2 2   \r\n"
                             "colour . 0\n"
                             "colour # 200\n"
                             "\n"
                             "colour x 7\n"
                             "image first, its rows may start with #\n"
                             "#.x\n"
                             ".##  \n"
                             "# a comment between images\n"
                             "image\n"
                             "xxx\n"
                             "#..";
    ArtImageSet set;
    std::string error;
    ASSERT_EQ(parseImageSetSource(text, set, error), 1) << error;
    EXPECT_EQ(set.name, "tiny");
    EXPECT_EQ(set.width_px, 3);
    EXPECT_EQ(set.height_px, 2);
    EXPECT_EQ(set.count, 2);
    // Each row maps its characters through the colour lines, and images are stored one after the
    // other. Image 0, "#.x" and ".##", gives 200 0 7 and 0 200 200. Image 1, "xxx" and "#..",
    // gives 7 7 7 and 200 0 0.
    EXPECT_EQ(set.pixels, (std::vector<uint8_t>{200, 0, 7, 0, 200, 200, 7, 7, 7, 200, 0, 0}));
}

TEST(ImageSetSource, RefusesBrokenSourcesNamingTheLine) {
    const std::string header = "set s 2 2 1\ncolour . 0\ncolour # 9\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"row too short", header + "image\n##\n#\n", "line 6: image 0 row 1 has 1 characters"},
        {"row too long", header + "image\n###\n##\n", "line 5: image 0 row 0 has 3 characters"},
        {"character without colour", header + "image\n#.\n.y\n",
         "line 6: the character 'y' has no \"colour\" line"},
        {"too few images", "set s 2 2 2\ncolour . 0\nimage\n..\n..\n",
         "line 5: 1 images, the \"set\" line gives 2"},
        {"too many images", header + "image\n..\n..\nimage\n..\n..\n",
         "line 7: more images than the 1"},
        {"file ends inside an image", header + "image\n..\n", "the file ends inside image 0"},
        {"colour index above 255", "set s 1 1 1\ncolour . 256\n", "line 2: expected \"colour"},
        {"colour given twice", header + "colour # 3\n", "line 4: the character '#' has a colour"},
        {"image before the header", "colour . 0\nimage\n.\n", "line 2: an image before"},
        {"no header", "# nothing\n", "no \"set\" line"},
        {"second header", header + "set s 2 2 1\n", "line 4: a second \"set\" line"},
        {"size 0", "set s 0 2 1\n", "line 1: expected \"set NAME WIDTH HEIGHT COUNT\""},
        {"unknown line", header + "imgae\n", "line 4: unknown line \"imgae\""},
        {"absurd size", "set s 4096 4096 16\n", "line 1: the set would hold more than 16 MiB"},
    };
    // A case only needs its message to appear somewhere in error, so the reader may add text
    // around it. "absurd size" asks for 4096 × 4096 × 16 = 268,435,456 bytes, which is 256 MiB and
    // above the 16 MiB limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtImageSet set;
        std::string error;
        EXPECT_EQ(parseImageSetSource(c.text, set, error), 0);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ImageSetSource, ShapesOfTheProgramsSets) {
    // Builds a set with a name and three numbers but no pixels. The accepted cases pass even so.
    auto set = [](const char* name, uint16_t w, uint16_t h, uint16_t count) {
        ArtImageSet s;
        s.name = name;
        s.width_px = w;
        s.height_px = h;
        s.count = count;
        return s;
    };
    struct Case {
        const char* name;
        ArtImageSet set;
        const ImageSetShape* shape;
        bool accepted;
    };
    const Case cases[] = {
        {"font as laid out", set("textFont", 4, 5, 59), &TEXT_FONT_SHAPE, true},
        {"font glyphs too wide", set("textFont", 5, 5, 59), &TEXT_FONT_SHAPE, false},
        {"font without the blank", set("textFont", 4, 5, 58), &TEXT_FONT_SHAPE, false},
        {"buttons named as the font", set("textFont", 15, 15, 10), &BUTTON_ICONS_SHAPE, false},
        {"buttons", set("buttonIcons", 15, 15, 10), &BUTTON_ICONS_SHAPE, true},
        {"buttons 16 high", set("buttonIcons", 15, 16, 10), &BUTTON_ICONS_SHAPE, false},
        {"23 value pictures", set("valueIcons", 16, 16, 23), &VALUE_ICONS_SHAPE, false},
        {"flags 27 high", set("flagIcons", 45, 27, 3), &FLAG_ICONS_SHAPE, true},
        {"flags 28 high run into their labels", set("flagIcons", 45, 28, 3), &FLAG_ICONS_SHAPE,
         false},
        {"two flags off centre", set("flagIcons", 45, 27, 2), &FLAG_ICONS_SHAPE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(checkImageSetShape(c.set, *c.shape, error), c.accepted ? 1 : 0) << error;
        // error must be empty exactly when the set is accepted, so every refusal comes with a
        // reason.
        EXPECT_EQ(error.empty(), c.accepted);
    }
}

// Given to libpng as the warning callback, so warnings print nothing, including the benign errors
// allowed below. Errors still go to libpng's default handler, which longjmps to the setjmp in
// writePng.
void ignoreWarning(png_structp, png_const_charp) {}

// Writes a PNG with libpng as a paint program might: any colour type and bit depth, and for
// palette pictures the first paletteEntries entries of the VGA palette. Rows are packed as the
// format wants them. Returns 1 on success.
int writePng(const char* path, uint32_t width, uint32_t height, int colourType, int bitDepth,
             int paletteEntries, const std::vector<uint8_t>& packedRows) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 0;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return 0;
    }
    // Any libpng error after this point comes back here with a nonzero value. The structures are
    // freed, the file is closed and the call gives 0.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return 0;
    }
    // A palette index beyond the palette is what the test wants written.
    png_set_benign_errors(png, 1);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All 256 VGA entries are prepared, but only the first paletteEntries go into PLTE, and only
    // for palette pictures. Other colour types get no palette.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {vgaPalette().rgb[i][0], vgaPalette().rgb[i][1], vgaPalette().rgb[i][2]};
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, paletteEntries);
    }
    png_write_info(png, info);
    // The row length is derived, so packedRows must hold height rows of equal length. four.png has
    // 2 bytes in 1 row, giving rowBytes 2; rgb.png has 189 × 3 × 3 bytes in 3 rows, giving 567.
    const size_t rowBytes = packedRows.size() / height;
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, packedRows.data() + y * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result is 1 only if fclose also succeeds, since buffered bytes are written when the file
    // closes.
    return std::fclose(file) == 0 ? 1 : 0;
}

class PngSourceTest : public ::testing::Test {
  protected:
    // 189 x 3 values that use palette entries 0, 37 and 255.
    static std::vector<uint8_t> values() {
        // 567 values cycling 37, 255, 0: v[0] is 37, v[1] is 255, v[2] is 0 and v[3] is 37 again,
        // so each entry is used 189 times.
        std::vector<uint8_t> v(size_t{189} * 3);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = i % 3 == 0 ? 37 : i % 3 == 1 ? 255 : 0;
        }
        return v;
    }
    // Copies the whole 256-entry VGA palette, so a test can change one entry and write the picture
    // with writeIndexedPng.
    static void copyPalette(uint8_t (*out)[3]) {
        std::memcpy(out, vgaPalette().rgb, size_t{256} * 3);
    }
    test::ScopedWorkFolder folder;
};

TEST_F(PngSourceTest, ReadsAnIndexedPictureInTheVgaPalette) {
    const std::vector<uint8_t> v = values();
    // Written by the program's own writer with the unchanged VGA palette, this is the case the
    // reader must accept. At 189 × 3 it also passes checkTitlePicture.
    ASSERT_TRUE(writeIndexedPng("t.png", v.data(), 189, 3, vgaPalette().rgb, 256).ok());
    ArtPicture picture;
    std::string error;
    ASSERT_EQ(readIndexedPng("t.png", picture, error), 1) << error;
    EXPECT_EQ(picture.width_px, 189u);
    EXPECT_EQ(picture.height_px, 3u);
    EXPECT_EQ(picture.pixels, v);
    EXPECT_EQ(checkTitlePicture(picture, error), 1) << error;

    // A palette entry the picture does not use may be anything.
    uint8_t palette[256][3];
    copyPalette(palette);
    // No pixel uses entry 38 (only 0, 37 and 255 are used), so changing it must still be accepted.
    palette[38][0] ^= 0x40;
    ASSERT_TRUE(writeIndexedPng("t.png", v.data(), 189, 3, palette, 256).ok());
    EXPECT_EQ(readIndexedPng("t.png", picture, error), 1) << error;
}

TEST_F(PngSourceTest, RefusesPicturesThatWouldDrawOtherColours) {
    const std::vector<uint8_t> v = values();
    uint8_t palette[256][3];
    copyPalette(palette);
    // Changing one bit of the blue of a used entry is enough for the picture to be refused.
    palette[37][2] ^= 0x01;
    ASSERT_TRUE(writeIndexedPng("changed.png", v.data(), 189, 3, palette, 256).ok());
    // Index 255 is used, but the palette ends after 38 entries.
    ASSERT_EQ(writePng("short.png", 189, 3, PNG_COLOR_TYPE_PALETTE, 8, 38, v), 1);
    std::vector<uint8_t> rgb;
    for (uint8_t index : v) {
        // Each index is looked up in the VGA palette, so rgb.png shows exactly the right colours
        // and is refused only for its colour type.
        rgb.insert(rgb.end(), vgaPalette().rgb[index], vgaPalette().rgb[index] + 3);
    }
    ASSERT_EQ(writePng("rgb.png", 189, 3, PNG_COLOR_TYPE_RGB, 8, 0, rgb), 1);
    // Indices 0 and 1 in a 4-bit palette picture: two pixels a byte.
    ASSERT_EQ(writePng("four.png", 4, 1, PNG_COLOR_TYPE_PALETTE, 4, 16, {0x01, 0x10}), 1);
    test::writeFile("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // A PNG cut off inside its image data: before the last 4 bytes of the data, the IDAT CRC
    // and the 12 bytes of IEND.
    std::vector<uint8_t> cut = test::readFile("changed.png");
    cut.resize(cut.size() - 20);
    test::writeFile("cut.png", cut);

    struct Case {
        const char* file;
        const char* message;
    };
    // Every case must fail, contain its message, and start that message with the path given to the
    // reader. For cut.png the only required text is its name followed by a colon.
    const Case cases[] = {
        {"changed.png", "palette entry 37 is"},
        {"short.png", "the picture uses index 255, which its palette of 38 entries lacks"},
        {"rgb.png", "colour type 2 with 8-bit samples"},
        {"four.png", "colour type 3 with 4-bit samples"},
        {"text.png", "not a PNG file"},
        {"cut.png", "cut.png: "},
        {"missing.png", "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ArtPicture picture;
        std::string error;
        EXPECT_EQ(readIndexedPng(c.file, picture, error), 0);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // rfind with position 0 can match only at the start, so this holds exactly when the
        // message begins with the file's path.
        EXPECT_EQ(error.rfind(c.file, 0), 0u) << "the message names the file: " << error;
    }
}

// The pixels stay empty, and the accepted cases pass anyway. Width 189 passes with height 40 or
// 45, but height 46 or 0, or width 188 or 190, is refused.
TEST_F(PngSourceTest, TitlePictureSizes) {
    struct Case {
        uint32_t width_px;
        uint32_t height_px;
        bool accepted;
    };
    const Case cases[] = {{189, 40, true},  {189, 45, true},  {189, 46, false},
                          {188, 40, false}, {190, 40, false}, {189, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width_px) + " x " + std::to_string(c.height_px));
        ArtPicture picture;
        picture.width_px = c.width_px;
        picture.height_px = c.height_px;
        std::string error;
        EXPECT_EQ(checkTitlePicture(picture, error), c.accepted ? 1 : 0);
    }
}

TEST(DataCompiler, FailedCompilationLeavesThePreviousFile) {
    // The test has no fixture, so it makes its own folder. font.txt and rovan.dat go into the
    // current folder under relative names.
    test::ScopedWorkFolder folder;
    // The real sources, but a font whose source lost its last image.
    SourcePaths sourcePaths;
    std::vector<uint8_t> font = test::readFile(sourcePaths.font);
    const std::string text(font.begin(), font.end());
    // rfind finds the line end before the last "image" line. Keeping the text up to and including
    // that line end (lastImage + 1) drops the last image and everything after it, leaving 58 of
    // the 59 images.
    const size_t lastImage = text.rfind("\nimage");
    ASSERT_NE(lastImage, std::string::npos);
    test::writeFile("font.txt", std::vector<uint8_t>(
                                    text.begin(), text.begin() + static_cast<long>(lastImage) + 1));
    // Reassigned before paths() is called, so the pointers handed to the compiler point at the cut
    // font.
    sourcePaths.font = folder.path + "/font.txt";
    // An earlier rovan.dat of three known bytes, which a failed compilation must leave as it is.
    test::writeFile("rovan.dat", {1, 2, 3});

    std::string error;
    EXPECT_EQ(compileDataFile(sourcePaths.paths(), "rovan.dat", error), 0);
    // The message must name the source file and a line, then give the count mismatch found by the
    // image set reader.
    EXPECT_NE(error.find("font.txt: line"), std::string::npos) << error;
    EXPECT_NE(error.find("58 images, the \"set\" line gives 59"), std::string::npos) << error;
    EXPECT_EQ(test::readFile("rovan.dat"), (std::vector<uint8_t>{1, 2, 3}));

    // With the real font the same call replaces the file with the one the build made.
    sourcePaths.font = SourcePaths{}.font;
    EXPECT_EQ(compileDataFile(sourcePaths.paths(), "rovan.dat", error), 1) << error;
    // The output must match the build's file byte for byte, so compiling the same sources gives
    // the same file.
    EXPECT_EQ(test::readFile("rovan.dat"), test::readFile(ROVAN_DATA_FILE));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) {
        ++entries;
    }
    EXPECT_EQ(entries, 2); // font.txt and rovan.dat
}

} // namespace
} // namespace rovan
