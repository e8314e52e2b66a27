/*
 * Drives the info-page window headlessly: each test queues keys and screen-reading actions, then
 * calls runInfoPages, which consumes them in order while it waits for keys. SetUp gives each page
 * a two-letter text, "P" plus a page letter, so pageOnScreen can tell the shown page from two
 * pixel colours alone. Before each opening the dialog's focus goes back to its first control, and
 * between cases headlessReset clears whatever input and screen an earlier case left behind. After
 * Esc or the leave button the window's whole rectangle must read black.
 */
#include "app/info_pages.h"
#include "app/program_data.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr int WINDOW_X = 45;
constexpr int WINDOW_Y = 75;
// The page text is expected to start 12 pixels right of and below the window's corner.
constexpr int TEXT_X = WINDOW_X + 12;
constexpr int TEXT_Y = WINDOW_Y + 12;
constexpr int NOT_SHOWN = -1;

class InfoPagesTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        // Page p reads "P" and the letter A + p, so the glyph at the second place names it.
        std::vector<std::string> texts = test::sampleTexts();
        for (int p = 0; p < INFO_PAGE_COUNT; ++p) {
            // Page p's catalogue entry lies p entries after INFO_FIRST_PAGE_ENTRY; page 2, for
            // example, reads "PC".
            texts[static_cast<size_t>(INFO_FIRST_PAGE_ENTRY) + static_cast<size_t>(p)] =
                std::string("P") + static_cast<char>('A' + p);
        }
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        // The focus is reset here, and in every case below, because the opening tests expect the
        // previous-page button focused.
        infoDialog.focused = infoDialog.first;
    }

    // The page on screen, from its second glyph; NOT_SHOWN when no page letter is there.
    static int pageOnScreen() {
        // No "P" in the first cell means no page text is drawn there at all.
        if (headlessPixel(TEXT_X, TEXT_Y) != test::fontColourOf('P')) {
            return NOT_SHOWN;
        }
        // Four pixels on is the top-left pixel of the second glyph, whose colour names the page
        // letter.
        const uint8_t letter = headlessPixel(TEXT_X + 4, TEXT_Y);
        for (int p = 0; p < INFO_PAGE_COUNT; ++p) {
            if (letter == test::fontColourOf(static_cast<char>('A' + p))) {
                return p;
            }
        }
        return NOT_SHOWN;
    }

    static void expectWindowBlack() {
        test::expectBlack(WINDOW_X, WINDOW_Y, WINDOW_X + INFO_WINDOW_WIDTH_PX,
                          WINDOW_Y + INFO_WINDOW_HEIGHT_PX);
    }
};

using test::Key;
using test::push;
using namespace test::keys;

// Seven pages, 0 to 6, wrap both ways. The focus order is previous, next, leave: Tab from previous
// reaches next, and two Shift-Tabs wrap through leave back to next.
TEST_F(InfoPagesTest, KeysAndButtonsLeafThroughTheSevenPagesWrappingBothWays) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int page; // shown after the keys
    };
    const std::vector<Key> sixDowns(6, DOWN);
    std::vector<Key> sevenDowns = sixDowns;
    sevenDowns.push_back(DOWN);
    std::vector<Key> lastThenUp = sixDowns;
    lastThenUp.push_back(PAGE_UP);
    const Case cases[] = {
        {"first page at opening", {}, 0},
        {"Down", {DOWN}, 1},
        {"Page Down", {PAGE_DOWN}, 1},
        {"six Downs reach the last page", sixDowns, 6},
        {"Down on the last page shows the first", sevenDowns, 0},
        {"Up on the first page shows the last", {UP}, 6},
        {"Page Up on the first page", {PAGE_UP}, 6},
        {"Page Up on the last page", lastThenUp, 5},
        {"Enter on the previous-page button", {ENTER}, 6},
        {"Tab, Enter on the next-page button", {TAB, ENTER}, 1},
        {"Shift-Tab twice, Enter on the next-page button", {SHIFT_TAB, SHIFT_TAB, ENTER}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, keys or actions left unconsumed by one case would feed the next.
        headlessReset();
        infoDialog.focused = infoDialog.first;
        for (const Key& key : c.keys) {
            push(key);
        }
        int seen = NOT_SHOWN;
        // Queued after the case's keys, so the page is read only once they are handled and the
        // window waits for Esc.
        headlessPushAction([&] { seen = pageOnScreen(); });
        push(ESC);
        EXPECT_EQ(runInfoPages(infoDialog, WINDOW_X, WINDOW_Y), 1);
        EXPECT_EQ(seen, c.page);
        // Closing must leave the window's rectangle black.
        expectWindowBlack();
    }
}

// The first opening ends on page 2; the second must still start on page 0.
TEST_F(InfoPagesTest, EveryOpeningStartsOnTheFirstPage) {
    push(DOWN);
    push(DOWN);
    push(ESC);
    runInfoPages(infoDialog, WINDOW_X, WINDOW_Y);
    int seen = NOT_SHOWN;
    headlessPushAction([&] { seen = pageOnScreen(); });
    push(ESC);
    runInfoPages(infoDialog, WINDOW_X, WINDOW_Y);
    EXPECT_EQ(seen, 0);
}

TEST_F(InfoPagesTest, EnterOnTheLeaveButtonClosesTheWindowLikeEsc) {
    for (const std::vector<Key>& keys : {std::vector<Key>{ESC}, std::vector<Key>{SHIFT_TAB, ENTER},
                                         std::vector<Key>{TAB, TAB, ENTER}}) {
        headlessReset();
        infoDialog.focused = infoDialog.first;
        for (const Key& key : keys) {
            push(key);
        }
        EXPECT_EQ(runInfoPages(infoDialog, WINDOW_X, WINDOW_Y), 1);
        expectWindowBlack();
    }
}

TEST_F(InfoPagesTest, AKeyThatTurnsNoPageRedrawsNoText) {
    // A marker inside the text area survives every key that does not change the page; the Down
    // at the end proves a page change would have painted over it.
    constexpr int MARKER_X = WINDOW_X + 150;
    constexpr int MARKER_Y = WINDOW_Y + 60;
    constexpr uint8_t MARKER = 99;
    std::vector<uint8_t> seen;
    // Runs at the first wait, after the opening draw, so only later redraws can touch the marker.
    headlessPushAction([] { displaySetPixel(MARKER_X, MARKER_Y, MARKER); });
    for (const Key& key : {Key{false, 'x'}, Key{true, KEY_RIGHT}, Key{true, KEY_HOME}, TAB,
                           SHIFT_TAB, Key{false, KEY_SPACE}}) {
        push(key);
        // One reading after each key, giving six readings for six keys.
        headlessPushAction([&] { seen.push_back(headlessPixel(MARKER_X, MARKER_Y)); });
    }
    push(DOWN);
    headlessPushAction([&] { seen.push_back(headlessPixel(MARKER_X, MARKER_Y)); });
    push(ESC);
    runInfoPages(infoDialog, WINDOW_X, WINDOW_Y);

    // The seventh reading follows Down, whose page change paints the marker's pixel back to 0.
    const std::vector<uint8_t> expected = {MARKER, MARKER, MARKER, MARKER, MARKER, MARKER, 0};
    EXPECT_EQ(seen, expected);
}

TEST_F(InfoPagesTest, DrawsTheWindowPanelsAndTheButtons) {
    bool looked = false;
    headlessPushAction([&] {
        // Set inside the action so the test fails if the action never ran.
        looked = true;
        EXPECT_EQ(headlessPixel(WINDOW_X, WINDOW_Y), 15);
        EXPECT_EQ(headlessPixel(WINDOW_X, WINDOW_Y + INFO_WINDOW_HEIGHT_PX), 8);
        EXPECT_EQ(headlessPixel(WINDOW_X + 2, WINDOW_Y + 2), 7);
        EXPECT_EQ(headlessPixel(WINDOW_X + 4, WINDOW_Y + 4), 8);
        EXPECT_EQ(headlessPixel(WINDOW_X + 6, WINDOW_Y + 6), 3);
        EXPECT_EQ(headlessPixel(WINDOW_X + 8, WINDOW_Y + 8), 15);
        EXPECT_EQ(headlessPixel(WINDOW_X + 100, WINDOW_Y + 90), 0);
        // The previous-page button has the focus at the first opening.
        EXPECT_EQ(headlessPixel(WINDOW_X + 207, WINDOW_Y + 8), 14);
        EXPECT_EQ(headlessPixel(WINDOW_X + 207, WINDOW_Y + 82), 15);
    });
    push(ESC);
    runInfoPages(infoDialog, WINDOW_X, WINDOW_Y);
    EXPECT_TRUE(looked);
}

// The window takes the icons of whatever rovan.dat is loaded when it opens: none while none is,
// and the new ones after another is loaded.
TEST_F(InfoPagesTest, TheButtonsShowTheIconsOfTheDataFileLoadedWhenTheyOpen) {
    // The button colour base is given only for cases that write and load a rovan.dat.
    constexpr int NOT_LOADED = -1;
    struct Case {
        const char* name;
        int buttonColourBase; // of the loaded rovan.dat's button icons
        std::vector<int> colours;
    };
    const Case cases[] = {
        {"the sample", test::BUTTON_COLOUR_BASE, {26, 27, 28}},
        // The panel's fill shows where the icons would be.
        {"none", NOT_LOADED, {3, 3, 3}},
        {"another", 120, {126, 127, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing first makes the "none" case open with no data file loaded.
        closeDataFile();
        if (c.buttonColourBase != NOT_LOADED) {
            const auto base = static_cast<uint8_t>(c.buttonColourBase);
            // Only the first image set's colour base changes between cases; for "another" it is
            // 120, and icons 6, 7 and 8 read 126, 127 and 128.
            test::writeFile(
                "rovan.dat",
                test::dataFileBytes(test::identifyingFontRecord(3, 3),
                                    test::identifyingImageSetRecord(2, 2, 10, base),
                                    test::identifyingImageSetRecord(2, 2, 24, 40),
                                    test::identifyingImageSetRecord(2, 2, 2, 70),
                                    test::pictureStream(std::vector<uint8_t>(size_t{2} * 189, 0))));
            // loadDataFile gives 1 when the written file loads.
            ASSERT_EQ(loadDataFile(), 1);
        }
        std::vector<int> shown;
        // Read while the window is open, after it has drawn the current file's icons.
        headlessPushAction([&] { shown = test::iconColours(infoDialog); });
        push(ESC);
        runInfoPages(infoDialog, WINDOW_X, WINDOW_Y);
        // Previous page, next page, leave: icons 6, 7 and 8.
        EXPECT_EQ(shown, c.colours);
    }
}

} // namespace
} // namespace rovan
