#include "ui/headless/headless.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

namespace rovan {
namespace {

TEST(KeyboardTest, PollGivesCharactersScanCodesAndNoneWithoutWaiting) {
    headlessReset();
    headlessPushKey('H');
    headlessPushExtended(KEY_UP);
    headlessPushKey(KEY_ESC);
    EXPECT_EQ(pollKey(), 'H');
    EXPECT_EQ(pollKey(), KEY_UP); // the 0 that announces it is consumed with it
    EXPECT_EQ(pollKey(), KEY_ESC);
    EXPECT_EQ(pollKey(), KEY_NONE);
    // An empty poll waits at most until the next hundredth of a second.
    EXPECT_EQ(headlessEmptyPolls(), 1u);
}

TEST(KeyboardTest, WaitKeyConsumesAnExtendedKeyWhole) {
    headlessReset();
    headlessPushDelay(50);
    headlessPushExtended(KEY_DOWN);
    headlessPushKey('x');
    waitKey();
    EXPECT_EQ(pollKey(), 'x');
}

} // namespace
} // namespace rovan
