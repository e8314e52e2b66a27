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

// Each expected viewport ends with the size of the whole-factor step (see needsLinearStretch).
const ViewportCase VIEWPORT_CASES[] = {
    {"exact 1x", 320, 200, false, {0, 0, 320, 200, 1, 320, 200}},
    {"exact 3x", 960, 600, false, {0, 0, 960, 600, 3, 960, 600}},
    {"exact 4:3 2x", 640, 480, true, {0, 0, 640, 480, 2, 640, 400}},
    {"wide letterbox", 1920, 1080, false, {160, 40, 1600, 1000, 5, 1600, 1000}},
    {"tall letterbox", 700, 900, false, {30, 250, 640, 400, 2, 640, 400}},
    {"one short of 3x", 959, 600, false, {159, 100, 640, 400, 2, 640, 400}},
    {"4:3 on full hd", 1920, 1080, true, {320, 60, 1280, 960, 4, 1280, 800}},
    {"4:3 limited by height", 1280, 1000, true, {0, 20, 1280, 960, 4, 1280, 800}},
    {"4:3 rows need 240", 320, 239, true, {0, 0, 320, 240, 1, 320, 200}},
    {"4:3 at 3x", 960, 720, true, {0, 0, 960, 720, 3, 960, 600}},
    // 240 x 6 = 200 x 7.2: seven whole rows a frame row, the last 0.2 stretched.
    {"4:3 at 6x", 1920, 1440, true, {0, 0, 1920, 1440, 6, 1920, 1400}},
    // At scales that are multiples of 5 a frame row is a whole 6 (12, ...) pixels tall.
    {"4:3 at 10x", 3200, 2400, true, {0, 0, 3200, 2400, 10, 3200, 2400}},
    {"smaller than 1x", 200, 100, false, {-60, -50, 320, 200, 1, 320, 200}},
    {"empty drawable", 0, 0, false, {-160, -100, 320, 200, 1, 320, 200}},
    {"negative drawable", -5, -5, true, {-160, -120, 320, 240, 1, 320, 200}},
    // A high-DPI window of 960 x 600 points whose drawable has twice as many pixels.
    {"high dpi 2x", 1920, 1200, false, {0, 0, 1920, 1200, 6, 1920, 1200}},
    {"high dpi 2x 4:3", 1920, 1200, true, {160, 0, 1600, 1200, 5, 1600, 1200}},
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
        EXPECT_EQ(v.stepWidth, c.expected.stepWidth);
        EXPECT_EQ(v.stepHeight, c.expected.stepHeight);
    }
}

// At every scale the nearest-neighbour step enlarges each frame pixel to the same whole block,
// the largest that fits, and the linear step only ever enlarges what remains by less than one
// block: so the 4:3 picture stretches by 1.2 or less, and square pixels never.
TEST(ViewportTest, WholeFactorStepIsTheLargestThatFits) {
    for (bool aspect4to3 : {false, true}) {
        for (int scale = 1; scale <= MAX_REQUESTED_SCALE; ++scale) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (aspect4to3 ? " 4:3" : ""));
            const int height = scale * (aspect4to3 ? ASPECT_CORRECTED_HEIGHT_PX : 200);
            Viewport v = computeViewport(scale * 320, height, aspect4to3);
            ASSERT_EQ(v.scale, scale);
            EXPECT_EQ(v.stepWidth, v.width);
            EXPECT_EQ(v.stepHeight % 200, 0);
            EXPECT_LE(v.stepHeight, v.height);
            EXPECT_GT(v.stepHeight + 200, v.height);
            EXPECT_EQ(needsLinearStretch(v), aspect4to3 && scale % 5 != 0);
        }
    }
}

bool liesInside(const Viewport& v, int width, int height) {
    return v.x >= 0 && v.y >= 0 && v.x + v.width <= width && v.y + v.height <= height;
}

// The minimum window is the smallest that shows the whole frame: one pixel less either way
// would cut it.
TEST(ViewportTest, MinimumWindowHoldsTheWholeFrame) {
    for (bool aspect4to3 : {false, true}) {
        SCOPED_TRACE(aspect4to3 ? "4:3" : "1:1");
        const int width = minimumWindowWidth();
        const int height = minimumWindowHeight(aspect4to3);
        EXPECT_EQ(height, aspect4to3 ? 240 : 200);
        Viewport v = computeViewport(width, height, aspect4to3);
        EXPECT_TRUE(liesInside(v, width, height));
        EXPECT_EQ(v.width, width);
        EXPECT_EQ(v.height, height);
        EXPECT_FALSE(liesInside(computeViewport(width, height - 1, aspect4to3), width, height - 1));
        EXPECT_FALSE(liesInside(computeViewport(width - 1, height, aspect4to3), width - 1, height));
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
