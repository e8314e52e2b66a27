#include "ui/viewport.h"

#include <gtest/gtest.h>

namespace rovan {
namespace {

struct ViewportCase {
    const char* name;
    int drawableWidth_px;
    int drawableHeight_px;
    bool aspect4to3;
    Viewport expected;
};

const ViewportCase VIEWPORT_CASES[] = {
    {"exact 1x", 320, 200, false, {0, 0, 320, 200, 1}},
    {"exact 3x", 960, 600, false, {0, 0, 960, 600, 3}},
    {"exact 4:3 2x", 640, 480, true, {0, 0, 640, 480, 2}},
    {"wide letterbox", 1920, 1080, false, {160, 40, 1600, 1000, 5}},
    {"tall letterbox", 700, 900, false, {30, 250, 640, 400, 2}},
    {"one short of 3x", 959, 600, false, {159, 100, 640, 400, 2}},
    {"4:3 on full hd", 1920, 1080, true, {320, 60, 1280, 960, 4}},
    {"4:3 limited by height", 1280, 1000, true, {0, 20, 1280, 960, 4}},
    {"4:3 rows need 240", 320, 239, true, {0, 0, 320, 240, 1}},
    {"smaller than 1x", 200, 100, false, {-60, -50, 320, 200, 1}},
    {"empty drawable", 0, 0, false, {-160, -100, 320, 200, 1}},
    {"negative drawable", -5, -5, true, {-160, -120, 320, 240, 1}},
    // A high-DPI window of 960 x 600 points whose drawable has twice as many pixels.
    {"high dpi 2x", 1920, 1200, false, {0, 0, 1920, 1200, 6}},
    {"high dpi 2x 4:3", 1920, 1200, true, {160, 0, 1600, 1200, 5}},
};

TEST(ViewportTest, LargestWholeScaleCentred) {
    for (const ViewportCase& c : VIEWPORT_CASES) {
        SCOPED_TRACE(c.name);
        Viewport v = computeViewport(c.drawableWidth_px, c.drawableHeight_px, c.aspect4to3);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
        EXPECT_EQ(v.scale, c.expected.scale);
    }
}

struct ScaleCase {
    const char* name;
    int desktopWidth_px;
    int desktopHeight_px;
    bool aspect4to3;
    int requestedScale;
    int expected;
};

const ScaleCase SCALE_CASES[] = {
    {"full hd square pixels", 1920, 1040, false, 0, 5},
    {"full hd 4:3", 1920, 1040, true, 0, 4},
    {"exact fit", 1280, 800, false, 0, 4},
    {"one pixel short", 1280, 799, false, 0, 3},
    {"tiny desktop", 300, 150, false, 0, 1},
    {"unknown desktop", 0, 0, true, 0, 1},
    {"requested", 1920, 1040, false, 2, 2},
    {"requested beyond the desktop", 640, 400, false, 7, 7},
    {"requested above 16", 640, 400, false, 40, 16},
    {"negative request means automatic", 1280, 800, false, -3, 4},
};

TEST(ViewportTest, InitialWindowScale) {
    for (const ScaleCase& c : SCALE_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            initialScale(c.desktopWidth_px, c.desktopHeight_px, c.aspect4to3, c.requestedScale),
            c.expected);
    }
}

} // namespace
} // namespace rovan
