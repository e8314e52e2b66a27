// The desktop icon: the text grid in assets/art written as indexed PNG files in the VGA palette,
// each source pixel a square block at the larger sizes, and sources or scales that would give a
// wrong icon refused without touching the file already there.
#include "datc/icon_compiler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

// Every test reads this art file, and the refusal cases are edits of its text.
const std::string ICON_SOURCE = std::string(ROVAN_ART_DIR) + "/app_icon.txt";

// A 2 x 2 source at scale 2 becomes 4 x 4: each value fills two columns of two rows. Scale 0 and
// any scale above ICON_MAX_SCALE give an empty result, not a guessed size.
TEST(AppIcon, EnlargingMakesEachPixelASquareBlock) {
    ArtImageSet icon;
    icon.width_px = 2;
    icon.height_px = 2;
    icon.count = 1;
    icon.pixels = {1, 2, 3, 4};
    EXPECT_EQ(scaledIconPixels(icon, 1), icon.pixels);
    EXPECT_EQ(scaledIconPixels(icon, 2), (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, //
                                                               3, 3, 4, 4, 3, 3, 4, 4}));
    EXPECT_TRUE(scaledIconPixels(icon, 0).empty());
    EXPECT_TRUE(scaledIconPixels(icon, ICON_MAX_SCALE + 1).empty());
}

TEST(AppIcon, WrittenPngHoldsTheSourceAtEachSize) {
    test::ScopedWorkFolder folder;
    ArtImageSet source;
    std::string error;
    ASSERT_EQ(readImageSetSource(ICON_SOURCE.c_str(), source, error), 1) << error;
    ASSERT_EQ(checkImageSetShape(source, APP_ICON_SHAPE, error), 1) << error;

    // The smallest scale, the first enlargement and the largest allowed one.
    for (int scale : {1, 2, ICON_MAX_SCALE}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ASSERT_EQ(compileIconFile(ICON_SOURCE.c_str(), scale, "icon.png", error), 1) << error;
        // The reader takes only 8-bit indexed PNGs whose used entries equal the VGA palette.
        ArtPicture written;
        ASSERT_EQ(readIndexedPng("icon.png", written, error), 1) << error;
        // The expected side and the row width of 32 in the index below both take the source to be
        // 32 pixels square, as the shape check above requires.
        const auto side = static_cast<uint32_t>(32 * scale);
        ASSERT_EQ(written.width_px, side);
        ASSERT_EQ(written.height_px, side);
        size_t differing = 0;
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                // Each written pixel maps back by whole division: at scale 2, written (x 5, y 3)
                // reads source (2, 1), index 1 * 32 + 2 = 34.
                const uint8_t expected = source.pixels[(y / static_cast<uint32_t>(scale)) * 32 +
                                                       x / static_cast<uint32_t>(scale)];
                // Differences are counted so that a wrong image fails with one message, not one
                // per pixel.
                differing += written.pixels[y * side + x] != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(AppIcon, RefusesWrongSourcesAndScalesLeavingThePreviousFile) {
    test::ScopedWorkFolder folder;
    const std::vector<uint8_t> good = test::readFile(ICON_SOURCE);
    const std::string goodText(good.begin(), good.end());
    // When the text to replace no longer occurs in the art file, the expectation flags it and the
    // unchanged text is returned, so that case's own checks also fail.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = goodText;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // `height` rows of `width` dots, each ended by a line break.
    auto dots = [](int width, int height) {
        std::string rows;
        for (int y = 0; y < height; ++y) {
            rows += std::string(static_cast<size_t>(width), '.') + "\n";
        }
        return rows;
    };
    struct Case {
        const char* what;
        std::string source;
        int scale;
        const char* message;
    };
    // The scale cases pass ICON_MAX_SCALE + 1 but expect a message naming 9 and the range 1 to 8,
    // so they hold only while that constant is 8.
    const Case cases[] = {
        {"another set's name", replaced("set appIcon", "set textFont"), 1,
         "named \"textFont\", expected \"appIcon\""},
        {"16 x 16 images", "set appIcon 16 16 1\ncolour . 0\nimage small\n" + dots(16, 16), 1,
         "images of 16 x 16 pixels"},
        {"a second image", goodText + "image more\n" + dots(32, 32), 1, "more images than the 1"},
        {"a character without a colour", replaced("\n.......", "\n%%%%%%%"), 1,
         "'%' has no \"colour\" line"},
        {"scale 0", goodText, 0, "scale 0, expected 1 to 8"},
        {"scale 9", goodText, ICON_MAX_SCALE + 1, "scale 9, expected 1 to 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile("icon.txt", std::vector<uint8_t>(c.source.begin(), c.source.end()));
        test::writeFile("icon.png", {1, 2, 3});
        std::string error;
        EXPECT_EQ(compileIconFile("icon.txt", c.scale, "icon.png", error), 0);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(test::readFile("icon.png"), (std::vector<uint8_t>{1, 2, 3}));
        size_t entries = 0;
        // With only icon.txt and icon.png written, any further entry is a file the refused
        // compilation left behind.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) {
            ++entries;
        }
        EXPECT_EQ(entries, 2u); // icon.txt and icon.png
    }
}

} // namespace
} // namespace rovan
