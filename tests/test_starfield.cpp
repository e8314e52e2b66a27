#include "base/random.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"
#include "ui/platform.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rovan {
namespace {

class StarfieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        randomSetState(1);
        starfieldReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    }
    void TearDown() override { displaySetMode(DISPLAY_MODE_OFF); }

    std::vector<uint8_t> frame() const {
        return std::vector<uint8_t>(headlessFrame(), headlessFrame() + VIDEO_MEMORY_BYTES);
    }
    void nextTick() { headlessAdvanceClock(10); }
};

TEST_F(StarfieldTest, AtMostOneStepPerHundredthOfASecond) {
    nextTick();
    starfieldStep(0, 0, 0, 0);
    // Let the stars light up, then check that a second call within the same hundredth changes
    // neither the screen nor the stars.
    for (int i = 0; i < 200; ++i) {
        nextTick();
        starfieldStep(0, 0, 0, 0);
    }
    std::vector<uint8_t> before = frame();
    Starfield stars = starfield();
    uint32_t draws = randomGetState();

    headlessAdvanceClock(9); // still the same hundredth: 2000 ms + 9 ms
    starfieldStep(0, 0, 0, 0);
    EXPECT_EQ(frame(), before);
    EXPECT_EQ(randomGetState(), draws);
    EXPECT_EQ(starfield(), stars);

    headlessAdvanceClock(1); // the next hundredth
    starfieldStep(0, 0, 0, 0);
    EXPECT_NE(starfield(), stars);
}

TEST_F(StarfieldTest, StarsLightOnlyBlackPixelsOutsideTheSparedRectangle) {
    // Drawn content everywhere in a pattern, a window to spare, and black in between.
    for (int y = 0; y < 200; y += 7) {
        displayHLine(y, 0, 319, 9);
    }
    displayBox(100, 50, 200, 120, 0, 1); // a black window: stars must stay out of it too
    std::vector<uint8_t> drawn = frame();
    int lit = 0;
    for (int i = 0; i < 3000; ++i) {
        nextTick();
        starfieldStep(100, 50, 200, 120);
        const uint8_t* now = headlessFrame();
        for (int p = 0; p < VIDEO_MEMORY_BYTES; ++p) {
            int x = p % 320;
            int y = p / 320;
            bool inside = x >= 100 && x <= 200 && y >= 50 && y <= 120;
            if (drawn[static_cast<size_t>(p)] != 0 || inside) {
                ASSERT_EQ(now[p], drawn[static_cast<size_t>(p)]) << "pixel " << x << "," << y;
            } else if (now[p] != 0) {
                ASSERT_TRUE(now[p] == 7 || now[p] == 8 || now[p] == 15) << int(now[p]);
                ++lit;
            }
        }
    }
    EXPECT_GT(lit, 0);
}

TEST_F(StarfieldTest, StarsLeavingAtTheRightComeBackFromTheLeft) {
    int returned = 0;
    for (int i = 0; i < 5000; ++i) {
        Starfield before = starfield();
        nextTick();
        starfieldStep(0, 0, 0, 0);
        if (!before.placed) {
            continue;
        }
        for (int s = 0; s < STAR_COUNT; ++s) {
            const Star& was = before.stars[s];
            const Star& star = starfield().stars[s];
            if (was.x > 320) {
                ++returned;
                ASSERT_GE(star.speed, 1);
                ASSERT_LE(star.speed, 95);
                ASSERT_LE(star.x, -star.speed);
                ASSERT_GE(star.x, -star.speed - 49);
                ASSERT_GE(star.y, 0);
                ASSERT_LT(star.y, 200);
                ASSERT_FALSE(star.shown);
                ASSERT_EQ(star.phase, 0);
            } else {
                // A star moves two pixels at most once a step.
                ASSERT_TRUE(star.x == was.x || star.x == was.x + 2);
            }
        }
    }
    EXPECT_GT(returned, 0);
}

// A screen drawn over lit stars keeps every pixel it drew: a star that moves on leaves a pixel
// alone that something drew over, also in the star colours (the window fill, 7, is one).
TEST_F(StarfieldTest, AScreenDrawnOverLitStarsKeepsEveryPixelItDrew) {
    for (int i = 0; i < 400; ++i) {
        nextTick();
        starfieldStep(0, 0, 0, 0);
    }
    int litBefore = 0;
    for (const Star& star : starfield().stars) {
        litBefore += star.shown ? 1 : 0;
    }
    ASSERT_GT(litBefore, 10);

    // Star colours and black in a pattern over the whole screen, by every primitive.
    displayClear(7);
    for (int y = 0; y < 200; y += 3) {
        displayHLine(y, 0, 319, 15);
    }
    for (int x = 1; x < 320; x += 5) {
        displayVLine(x, 0, 199, 0);
    }
    displayLine(0, 0, 319, 199, 8);
    displayBox(40, 40, 120, 90, 0, 1);
    for (int x = 200; x < 260; x += 2) {
        displaySetPixel(x, 150, 0);
    }
    const std::vector<uint8_t> drawn = frame();
    for (int i = 0; i < 3000; ++i) {
        nextTick();
        starfieldStep(0, 0, 0, 0);
    }
    const std::vector<uint8_t> now = frame();
    for (int p = 0; p < VIDEO_MEMORY_BYTES; ++p) {
        if (drawn[static_cast<size_t>(p)] != 0) {
            ASSERT_EQ(now[static_cast<size_t>(p)], drawn[static_cast<size_t>(p)])
                << "pixel " << p % 320 << "," << p / 320;
        }
    }
}

// A message box over lit stars puts back what was under it, stars included: they stood still
// while it was open, and when they move on they leave black, not stray dots.
TEST_F(StarfieldTest, StarsUnderAMessageBoxMoveOnCleanly) {
    for (int i = 0; i < 400; ++i) {
        nextTick();
        starfieldStep(0, 0, 0, 0);
    }
    // Boxes over many stars, one after another, each closed by a key.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {120, 0}, {0, 60}, {120, 60}, {60, 120}, {120, 150}}) {
        headlessPushKey(' ');
        ASSERT_EQ(messageBox("", 4, x, y), 1);
    }
    for (int i = 0; i < 3000; ++i) {
        nextTick();
        starfieldStep(0, 0, 0, 0);
    }
    // Every lit pixel is a star shown there now.
    std::vector<uint8_t> stars(VIDEO_MEMORY_BYTES, 0);
    for (const Star& star : starfield().stars) {
        if (star.shown) {
            stars[static_cast<size_t>(star.y) * 320 + static_cast<size_t>(star.x)] = 1;
        }
    }
    const std::vector<uint8_t> now = frame();
    for (int p = 0; p < VIDEO_MEMORY_BYTES; ++p) {
        if (now[static_cast<size_t>(p)] != 0) {
            ASSERT_EQ(stars[static_cast<size_t>(p)], 1) << "pixel " << p % 320 << "," << p / 320;
        }
    }
}

TEST(RandomTest, IsThePortableGeneratorOfTheCStandardStartingAtOne) {
    randomSetState(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int value : expected) {
        EXPECT_EQ(randomNext(), value);
    }
    randomSetState(1);
    EXPECT_EQ(randomNext(), 16838);
}

} // namespace
} // namespace rovan
