/*
 * Tests writeIndexedPng and writeScreenshot by writing into a scoped work folder and decoding the
 * results back with libpng. Each decoded file is checked for width, height, bit depth, colour
 * type, the full 256-entry palette and every pixel index. decodePng is the shared reader, and most
 * tests also list the folder afterwards so that stray extra files are caught. The cases cover
 * small and large images, replacing a bigger existing file, rejected arguments and unwritable
 * paths, and screenshot naming that fills gaps and fails once all 10000 names exist.
 */
#include "base/vga_palette.h"
#include "formats/png_write.h"
#include "test_support.h"
#include "ui/platform.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

using test::fileExists;
using test::readFile;
using test::ScopedWorkFolder;
using test::writeFile;

// ok is set only after png_read_end returns without a libpng error; indices holds one byte per
// pixel, row after row, width times height long.
struct DecodedPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> indices;
};

// Reads an indexed PNG with libpng, which checks every chunk CRC and the zlib Adler-32.
DecodedPng decodePng(const std::string& path) {
    DecodedPng result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any read error, such as a bad CRC or truncated data, so the
    // handler frees both structs, closes the file and returns with ok false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        result.ok = false;
        return result;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // Rows are read straight into indices at width bytes each with no transforms set, which
    // matches the layout only for 8-bit palette images; the tests check bitDepth for this reason.
    result.indices.resize(static_cast<size_t>(result.width) * result.height);
    for (uint32_t y = 0; y < result.height; ++y) {
        png_read_row(png, result.indices.data() + static_cast<size_t>(y) * result.width, nullptr);
    }
    // Reading to the end also parses the chunks after the image data, so a damaged trailing chunk
    // fails the decode too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    result.ok = true;
    return result;
}

struct ImageCase {
    const char* name;
    int width;
    int height;
    // Used both as the colour count given to the writer and as the modulus for generated indices,
    // so every index stays inside the palette.
    int paletteSize;
};

// The last two are larger than one stored deflate block (65535 bytes).
const ImageCase IMAGE_CASES[] = {
    {"tiny with three colours", 5, 3, 3},
    {"one pixel", 1, 1, 1},
    {"two deflate blocks", 300, 230, 256},
    {"narrow and tall", 5, 15000, 256},
};

TEST(PngWriteTest, ReadsBackWithLibpng) {
    ScopedWorkFolder folder;
    for (const ImageCase& c : IMAGE_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> indices(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // For example, in the tiny case pixel x=4, y=2 gets (12 + 14) % 3 = 2.
                indices[static_cast<size_t>(y) * static_cast<size_t>(c.width) +
                        static_cast<size_t>(x)] =
                    static_cast<uint8_t>((x * 3 + y * 7) % c.paletteSize);
            }
        }
        std::vector<uint8_t> paletteBytes(static_cast<size_t>(c.paletteSize) * 3);
        for (size_t i = 0; i < paletteBytes.size(); ++i) {
            // Values wrap at 256; for example byte 30 gives 331, stored as 75.
            paletteBytes[i] = static_cast<uint8_t>(i * 11 + 1);
        }
        // Views the flat bytes as rows of three to match the writer's palette parameter type.
        const auto* palette = reinterpret_cast<const uint8_t(*)[3]>(paletteBytes.data());

        ASSERT_EQ(writeIndexedPng("picture.png", indices.data(), c.width, c.height, palette,
                                  c.paletteSize),
                  1);
        DecodedPng png = decodePng("picture.png");
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(png.height, static_cast<uint32_t>(c.height));
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        // The writer always emits 256 entries; those past paletteSize must read back as black.
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                uint8_t expected =
                    i < c.paletteSize
                        ? paletteBytes[static_cast<size_t>(i) * 3 + static_cast<size_t>(ch)]
                        : 0;
                ASSERT_EQ(png.palette[static_cast<size_t>(i)][static_cast<size_t>(ch)], expected)
                    << "palette entry " << i;
            }
        }
        EXPECT_EQ(png.indices, indices);
        // Only the final file may remain, with no temporary beside it.
        EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"picture.png"});
    }
}

TEST(PngWriteTest, ReplacesAnExistingFileWhole) {
    ScopedWorkFolder folder;
    // 200000 bytes of filler; the size check below fails if any of it survives past the new PNG
    // data.
    writeFile("picture.png", std::vector<uint8_t>(200000, 0x55));
    const uint8_t pixels[4] = {1, 0, 0, 1};
    const uint8_t palette[2][3] = {{0, 0, 0}, {255, 255, 255}};
    ASSERT_EQ(writeIndexedPng("picture.png", pixels, 2, 2, palette, 2), 1);
    DecodedPng png = decodePng("picture.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.indices, std::vector<uint8_t>(pixels, pixels + 4));
    EXPECT_LT(readFile("picture.png").size(), 2000u);
}

TEST(PngWriteTest, RefusesBadArgumentsAndUnwritablePathsLeavingNothing) {
    ScopedWorkFolder folder;
    const uint8_t pixels[4] = {};
    const uint8_t palette[256][3] = {};
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 0, 2, palette, 2), 0);
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 2, -1, palette, 2), 0);
    // A width of 16385 is refused.
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 16385, 1, palette, 2), 0);
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 2, 2, palette, 0), 0);
    // Palette counts outside 1 to 256 are refused, as are the null pointers and empty path that
    // follow.
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 2, 2, palette, 257), 0);
    EXPECT_EQ(writeIndexedPng("a.png", nullptr, 2, 2, palette, 2), 0);
    EXPECT_EQ(writeIndexedPng("a.png", pixels, 2, 2, nullptr, 2), 0);
    EXPECT_EQ(writeIndexedPng(nullptr, pixels, 2, 2, palette, 2), 0);
    EXPECT_EQ(writeIndexedPng("", pixels, 2, 2, palette, 2), 0);
    // The parent folder does not exist, so nothing can be created.
    EXPECT_EQ(writeIndexedPng("missing/a.png", pixels, 2, 2, palette, 2), 0);
    // A folder in the way of the final name: the rename fails after the temporary was written.
    std::filesystem::create_directory("taken.png");
    EXPECT_EQ(writeIndexedPng("taken.png", pixels, 2, 2, palette, 2), 0);
    // The folder is the only entry left, so the temporary written before the failed rename was
    // removed.
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"taken.png"});
}

TEST(PngWriteTest, ScreenshotTakesTheFirstFreeNameAndNeverOverwrites) {
    ScopedWorkFolder folder;
    const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
    // Names 0000 and 0002 are taken, so the two screenshots must land in 0001 and then 0003.
    writeFile("rovan-0000.png", keep);
    writeFile("rovan-0002.png", keep);

    std::vector<uint8_t> frame(VIDEO_MEMORY_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The pattern repeats every 251 bytes, which does not divide 320, so neighbouring rows
        // differ.
        frame[i] = static_cast<uint8_t>(i % 251);
    }
    ASSERT_EQ(writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX), 1);
    ASSERT_EQ(writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX), 1);

    EXPECT_EQ(readFile("rovan-0000.png"), keep);
    EXPECT_EQ(readFile("rovan-0002.png"), keep);
    EXPECT_EQ(test::folderEntries(),
              (std::vector<std::string>{"rovan-0000.png", "rovan-0001.png", "rovan-0002.png",
                                        "rovan-0003.png"}));
    for (const char* name : {"rovan-0001.png", "rovan-0003.png"}) {
        SCOPED_TRACE(name);
        DecodedPng png = decodePng(name);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 320u);
        EXPECT_EQ(png.height, 200u);
        // Comparing the whole frame also requires VIDEO_MEMORY_BYTES to equal 320 times 200.
        EXPECT_EQ(png.indices, frame);
        ASSERT_EQ(png.palette.size(), 256u);
        // The screenshot palette must match vgaPalette entry for entry.
        const VgaPalette& vga = vgaPalette();
        for (size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(png.palette[i][0], vga.rgb[i][0]);
            EXPECT_EQ(png.palette[i][1], vga.rgb[i][1]);
            EXPECT_EQ(png.palette[i][2], vga.rgb[i][2]);
        }
    }
}

TEST(PngWriteTest, ScreenshotFailsWhenEveryNameIsTaken) {
    ScopedWorkFolder folder;
    // Fills every four-digit name with an empty file.
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "rovan-%04d.png", n);
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::vector<uint8_t> frame(VIDEO_MEMORY_BYTES, 1);
    EXPECT_EQ(writeScreenshot(frame.data(), SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX), 0);
    EXPECT_EQ(test::folderEntries().size(), 10000u); // no temporary left, nothing replaced
    // The last candidate name is still empty, so it was not overwritten.
    EXPECT_TRUE(readFile("rovan-9999.png").empty());
    EXPECT_TRUE(fileExists("rovan-0000.png"));
}

} // namespace
} // namespace rovan
