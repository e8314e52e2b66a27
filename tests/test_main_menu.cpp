/*
 * Tests the main menu drawn on the headless screen, and the program's loop around it. The fixture
 * font gives each glyph its own colour, so textAt reads text back from pixels, while menuShown and
 * framedLines recognise the panel and the selection frame by fixed colours. The headless queue
 * plays keys, delays and actions in the order they were pushed, so an action sees the screen
 * exactly as the keys before it left it. MainMenuTest calls runMainMenu directly, and MenuLoopTest
 * runs the whole program through test::run with catalogues, a data file and a game directory
 * written beforehand.
 */
#include "app/main_menu.h"
#include "app/messages.h"
#include "app/program.h"
#include "app/program_data.h"
#include "app/settings_dialog.h"
#include "base/random.h"
#include "formats/catalogue.h"
#include "formats/map_file.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

// The top-left corner passed to runMainMenu; every probe below is an offset from it.
constexpr int MENU_X = 76;
constexpr int MENU_Y = 70;
// The 3 x 3 font of the data file fixture: a text line is 4 pixels high.
constexpr int LINE_PX = 4;

// Texts whose menu lines and tips name their language: "E66" or "G66".
std::vector<std::string> texts(char prefix) {
    // Each text except the last becomes the prefix plus its index, so text 66 reads "E66" and text
    // 80 reads "E80". The last entry keeps its sample value.
    std::vector<std::string> result = test::sampleTexts();
    for (size_t i = 0; i < result.size() - 1; ++i) {
        result[i] = prefix + std::to_string(i);
    }
    return result;
}

// The text that the identifying font drew along row y from x0 to x1: one character per glyph.
std::string textAt(int x0, int x1, int y) {
    // Adds a character only where a run of glyph-coloured pixels begins, so a glyph several pixels
    // wide counts once. A colour of FONT_COLOUR_BASE + 36 reads as 33 + 36 = 69, which is 'E'.
    std::string text;
    bool inGlyph = false;
    for (int x = x0; x <= x1; ++x) {
        const int c = headlessPixel(x, y);
        const bool glyph =
            c >= test::FONT_COLOUR_BASE && c < test::FONT_COLOUR_BASE + test::FONT_GLYPH_COUNT;
        if (glyph && !inGlyph) {
            const int image = c - test::FONT_COLOUR_BASE;
            text += image == test::FONT_GLYPH_COUNT - 1 ? ' ' : static_cast<char>(33 + image);
        }
        inGlyph = glyph;
    }
    return text;
}

std::string menuLine(int line) {
    return textAt(MENU_X + 9, MENU_X + 158, MENU_Y + 15 + line * LINE_PX);
}

std::string tipText() {
    return textAt(MENU_X + 9, MENU_X + 158, MENU_Y + 107);
}

// The lines whose selection frame is drawn, seen at the frame's left edge beside the line.
std::vector<int> framedLines() {
    // A line counts as framed when colour 4 sits at MENU_X + 13 on that line's row. Several framed
    // lines would show a frame that was left undrawn-over.
    std::vector<int> lines;
    for (int line = 0; line < MENU_LINE_COUNT; ++line) {
        if (headlessPixel(MENU_X + 13, MENU_Y + 15 + line * LINE_PX) == 4) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The menu's outer panel and inner ring, along one row each: no star makes such runs.
bool menuShown() {
    // Colour 7 along row 2 from x + 2 to x + 164, then colour 3 along row 6 from x + 6 to x + 160;
    // both runs must be unbroken.
    for (int x = MENU_X + 2; x <= MENU_X + 164; ++x) {
        if (headlessPixel(x, MENU_Y + 2) != 7) {
            return false;
        }
    }
    for (int x = MENU_X + 6; x <= MENU_X + 160; ++x) {
        if (headlessPixel(x, MENU_Y + 6) != 3) {
            return false;
        }
    }
    return true;
}

// Every pixel of the MENU_WIDTH_PX by MENU_HEIGHT_PX rectangle must be 0, as runMainMenu leaves it
// on return.
bool menuRectangleBlack() {
    for (int y = MENU_Y; y < MENU_Y + MENU_HEIGHT_PX; ++y) {
        for (int x = MENU_X; x < MENU_X + MENU_WIDTH_PX; ++x) {
            if (headlessPixel(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

class MainMenuTest : public ::testing::Test {
  protected:
    // The headless, starfield and menu states are reset and the random state is fixed at 1, so the
    // stars come out the same in every test. The catalogue, the display mode and the data file are
    // loaded after the files are written; any failing ASSERT here stops the test before its body
    // runs.
    void SetUp() override {
        headlessReset();
        starfieldReset();
        mainMenuReset();
        randomSetState(1);
        test::writeFile("english.msg", test::catalogueBytes(texts('E')));
        test::writeFile("rovan.dat", test::sampleDataFile());
        ASSERT_EQ(reloadCatalogue(programCatalogue(), LANGUAGE_ENGLISH, stderr, stdin), 1);
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        ASSERT_EQ(loadDataFile(), 1);
    }
    // Closing the data file and switching the display off returns the shared headless state to
    // where the next test's SetUp expects it.
    void TearDown() override {
        closeDataFile();
        displaySetMode(DISPLAY_MODE_OFF);
    }
    // Being a member, it is constructed before SetUp is called, so it is in place before any file
    // is written.
    test::ScopedWorkFolder folder;
};

TEST_F(MainMenuTest, DrawsItsLinesFrameAndFirstTipAndClearsItsRectangleOnReturn) {
    bool checked = false;
    // The first tip appears only after the menu's first poll, so the action waits 10 ms.
    headlessPushDelay(10); // the first tip comes after the first poll
    headlessPushAction([&] {
        checked = true;
        EXPECT_TRUE(menuShown());
        EXPECT_EQ(headlessPixel(MENU_X + 8, MENU_Y + 50), 8); // the list's left edge
        EXPECT_EQ(headlessPixel(MENU_X + 159, MENU_Y + 50), 15);
        for (int line = 0; line < MENU_LINE_COUNT; ++line) {
            EXPECT_EQ(menuLine(line), "E" + std::to_string(66 + line)) << "line " << line;
        }
        // "E66" is 3 glyphs of 4 pixels: centred in the 151 pixels from x + 9.
        EXPECT_EQ(headlessPixel(MENU_X + 9 + 69, MENU_Y + 15), test::fontColourOf('E'));
        EXPECT_EQ(headlessPixel(MENU_X + 9 + 68, MENU_Y + 15), 0);
        EXPECT_EQ(framedLines(), std::vector<int>{0});
        // The frame's right edge and its bottom, which is the top of line 1's frame.
        EXPECT_EQ(headlessPixel(MENU_X + 154, MENU_Y + 15), 4);
        EXPECT_EQ(headlessPixel(MENU_X + 80, MENU_Y + 13 + LINE_PX), 4);
        EXPECT_EQ(tipText(), "E80");
    });
    headlessPushKey(KEY_ENTER);
    EXPECT_EQ(runMainMenu(MENU_X, MENU_Y), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(menuRectangleBlack());
}

TEST_F(MainMenuTest, KeysMoveTheSelectionAsTheirTableSays) {
    // extended keys are pushed with headlessPushExtended, which sends the announcing 0 and then
    // the code.
    struct Key {
        int code;
        bool extended;
    };
    struct Case {
        const char* name;
        int16_t start;
        std::vector<Key> keys;
        int expected;
    };
    // The plain letters mirror the scan codes of the extended keys: 'H' is 72, as Up is, and 'P'
    // is 80, as Down is. Ctrl+O is byte 15, which is also Shift-Tab's scan code. Lines run from 0
    // to 13.
    const Case cases[] = {
        {"Tab", 0, {{KEY_TAB, false}}, 1},
        {"Down", 5, {{KEY_DOWN, true}}, 6},
        {"Down on line 13 stays", 13, {{KEY_DOWN, true}}, 13},
        {"Tab on line 13 stays", 13, {{KEY_TAB, false}}, 13},
        {"Shift-Tab", 5, {{KEY_SHIFT_TAB, true}}, 4},
        {"Up", 5, {{KEY_UP, true}}, 4},
        {"Up on line 0 stays", 0, {{KEY_UP, true}}, 0},
        {"Home", 7, {{KEY_HOME, true}}, 0},
        {"Page Up", 7, {{KEY_PAGE_UP, true}}, 0},
        {"End", 0, {{KEY_END, true}}, 13},
        {"Page Down", 3, {{KEY_PAGE_DOWN, true}}, 13},
        {"Esc does nothing", 6, {{KEY_ESC, false}}, 6},
        {"a key without meaning", 6, {{'x', false}, {KEY_LEFT, true}}, 6},
        {"Space leaves the selection", 6, {{KEY_SPACE, false}}, 6},
        {"H as Up", 6, {{'H', false}}, 5},
        {"P as Down", 6, {{'P', false}}, 7},
        {"G as Home", 6, {{'G', false}}, 0},
        {"I as Page Up", 6, {{'I', false}}, 0},
        {"O as End", 6, {{'O', false}}, 13},
        {"Q as Page Down", 6, {{'Q', false}}, 13},
        {"Ctrl+O as Shift-Tab", 6, {{15, false}}, 5},
        {"several moves",
         0,
         {{KEY_DOWN, true}, {KEY_DOWN, true}, {KEY_DOWN, true}, {KEY_UP, true}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh queue and screen. The menu state persists between calls, so both
        // selection fields are set to the row's start line.
        headlessReset();
        displaySetMode(DISPLAY_MODE_320x200_256);
        mainMenuState().menuSelection = c.start;
        mainMenuState().drawnSelection = c.start;
        for (const Key& key : c.keys) {
            if (key.extended) {
                headlessPushExtended(key.code);
            } else {
                headlessPushKey(key.code);
            }
        }
        std::vector<int> framed;
        // The frame is captured just before Enter, so it shows where the keys left the selection.
        headlessPushAction([&] { framed = framedLines(); });
        headlessPushKey(KEY_ENTER);
        EXPECT_EQ(runMainMenu(MENU_X, MENU_Y), c.expected);
        EXPECT_EQ(framed, std::vector<int>{c.expected});
    }
}

TEST_F(MainMenuTest, ComingBackShowsTheFrameOnTheLineChosenLast) {
    headlessPushExtended(KEY_DOWN);
    headlessPushExtended(KEY_DOWN);
    headlessPushKey(KEY_ENTER);
    ASSERT_EQ(runMainMenu(MENU_X, MENU_Y), 2);

    std::vector<int> framed;
    headlessPushAction([&] { framed = framedLines(); });
    headlessPushExtended(KEY_UP);
    headlessPushKey(KEY_ENTER);
    EXPECT_EQ(runMainMenu(MENU_X, MENU_Y), 1);
    EXPECT_EQ(framed, std::vector<int>{2});
}

// Captures: at 0.01 s E80; at 1.91 s still E80, as the next tip is due at second 2; then every 2 s
// one tip further. After E92, the thirteenth capture in the loop, the tips wrap to E80, giving 2 +
// MENU_TIP_COUNT values.
TEST_F(MainMenuTest, TipsChangeEveryTwoSecondsOfTheWallClockAndCycleThroughThirteen) {
    std::vector<std::string> seen;
    headlessPushDelay(10);
    headlessPushAction([&] { seen.push_back(tipText()); });
    // The first tip came at second 0 of the run: second 1 is too early for the next.
    headlessPushDelay(1900);
    headlessPushAction([&] { seen.push_back(tipText()); });
    for (int i = 0; i < MENU_TIP_COUNT; ++i) {
        headlessPushDelay(2000);
        headlessPushAction([&] { seen.push_back(tipText()); });
    }
    headlessPushKey(KEY_ENTER);
    runMainMenu(MENU_X, MENU_Y);
    const std::vector<std::string> expected = {"E80", "E80", "E81", "E82", "E83",
                                               "E84", "E85", "E86", "E87", "E88",
                                               "E89", "E90", "E91", "E92", "E80"};
    EXPECT_EQ(seen, expected);
}

TEST_F(MainMenuTest, TheTipChangesAtTheTurnOfTheSecondNotTwoSecondsAfterTheLastTip) {
    // The first tip comes at 0.9 s into second 0; the next is due at second 2, 1.1 s later.
    headlessAdvanceClock(900);
    std::vector<std::string> seen;
    headlessPushDelay(1050);
    headlessPushAction([&] { seen.push_back(tipText()); });
    headlessPushDelay(100);
    headlessPushAction([&] { seen.push_back(tipText()); });
    headlessPushKey(KEY_ENTER);
    runMainMenu(MENU_X, MENU_Y);
    EXPECT_EQ(seen, (std::vector<std::string>{"E80", "E81"}));
}

// The second showing starts after leaving with the tips off, yet its capture after 2.1 s reads E82
// rather than the E81 that was frozen.
TEST_F(MainMenuTest, SpaceFreezesTheTipsAndEveryShowingStartsWithThemOn) {
    std::vector<std::string> seen;
    headlessPushKey(KEY_SPACE);
    headlessPushDelay(5000);
    headlessPushAction([&] { seen.push_back(tipText()); });
    headlessPushKey(KEY_SPACE); // on again: the next tip is overdue
    headlessPushDelay(100);
    headlessPushAction([&] { seen.push_back(tipText()); });
    headlessPushKey(KEY_SPACE);
    headlessPushKey(KEY_ENTER); // leaves with the tips off
    runMainMenu(MENU_X, MENU_Y);

    headlessPushDelay(2100);
    headlessPushAction([&] { seen.push_back(tipText()); });
    headlessPushKey(KEY_ENTER);
    runMainMenu(MENU_X, MENU_Y);
    EXPECT_EQ(seen, (std::vector<std::string>{"E80", "E81", "E82"}));
}

// --- The menu loop of the program ---

constexpr int TITLE_X = 62;
// The top-left corner of the title picture. Its first pixel has the distinct TITLE_CORNER_COLOUR,
// so probing that one pixel shows whether the picture was drawn.
constexpr int TITLE_Y = 25;
constexpr int TITLE_WIDTH_PX = 189;
constexpr uint8_t TITLE_CORNER_COLOUR = 33;

using test::run;
using test::RunResult;

// rovan.cfg: a language, a zero sector table and a directory.
std::vector<uint8_t> configuration(uint8_t language, const std::string& directory) {
    // 36 zero bytes with the language in byte 0, followed by the directory prefixed by its length.
    // "game" gives 36 + 1 + 4 = 41 bytes.
    std::vector<uint8_t> bytes(36, 0);
    bytes[0] = language;
    bytes.push_back(static_cast<uint8_t>(directory.size()));
    for (char ch : directory) {
        bytes.push_back(static_cast<uint8_t>(ch));
    }
    return bytes;
}

class MenuLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        starfieldReset();
        randomSetState(1);
        test::writeFile("english.msg", test::catalogueBytes(texts('E')));
        test::writeFile("german.msg", test::catalogueBytes(texts('G')));
        // One row of title picture, no black in it, so the stars leave it alone.
        std::vector<uint8_t> title(TITLE_WIDTH_PX, 50);
        title[0] = TITLE_CORNER_COLOUR;
        test::writeFile("rovan.dat", test::sampleDataFile(test::pictureStream(title)));
        // The dialog keeps its focus for the run; each test starts where a run starts.
        languageDialog.focused = languageDialog.first;
        std::filesystem::create_directory("game");
        // An empty XENON2.EXE is enough for the settings to accept "game" as the directory.
        test::writeFile("game/XENON2.EXE", {});
    }
    void TearDown() override {
        closeDataFile();
        displaySetMode(DISPLAY_MODE_OFF);
    }
    test::ScopedWorkFolder folder;
};

TEST_F(MenuLoopTest, WithoutAConfigurationTheSettingsComeBeforeTheFirstMenu) {
    bool menuFirst = true;
    std::string firstLine;
    headlessPushAction([&] {
        // The first action finds the title drawn but no menu, because the settings dialog comes
        // first.
        menuFirst = menuShown();
        EXPECT_EQ(headlessPixel(TITLE_X, TITLE_Y), TITLE_CORNER_COLOUR);
    });
    // Right then Enter chooses German. The directory is then typed and confirmed, and the menu
    // that follows must read "G66".
    headlessPushExtended(KEY_RIGHT);
    headlessPushKey(KEY_ENTER); // German
    headlessPushText("game");
    headlessPushKey(KEY_ENTER); // the directory holds XENON2.EXE
    headlessPushAction([&] { firstLine = menuShown() ? menuLine(0) : "no menu"; });
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
    RunResult result = run({});
    EXPECT_FALSE(menuFirst);
    EXPECT_EQ(firstLine, "G66");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readFile("rovan.cfg"), configuration(LANGUAGE_GERMAN, "game"));
}

TEST_F(MenuLoopTest, WithAConfigurationTheMenuComesFirstAndEndEnterQuits) {
    test::writeFile("rovan.cfg", configuration(LANGUAGE_ENGLISH, "game"));
    bool menuFirst = false;
    std::string firstLine;
    headlessPushAction([&] {
        menuFirst = menuShown();
        firstLine = menuLine(0);
        EXPECT_EQ(headlessPixel(TITLE_X, TITLE_Y), TITLE_CORNER_COLOUR);
    });
    headlessPushKey(KEY_ESC); // does nothing
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
    RunResult result = run({});
    EXPECT_TRUE(menuFirst);
    EXPECT_EQ(firstLine, "E66");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // After End and Enter the program has closed its screen, and it leaves the existing
    // configuration unchanged.
    EXPECT_FALSE(headlessScreenOpen());
    EXPECT_EQ(test::readFile("rovan.cfg"), configuration(LANGUAGE_ENGLISH, "game"));
}

TEST_F(MenuLoopTest, TheSettingsLineRunsTheSettingsAndTheMenuComesBackInTheNewLanguage) {
    test::writeFile("rovan.cfg", configuration(LANGUAGE_ENGLISH, "game"));
    std::string before;
    std::string after;
    std::vector<int> framedAfter;
    headlessPushAction([&] { before = menuLine(12); });
    headlessPushExtended(KEY_END);
    headlessPushExtended(KEY_UP);
    headlessPushKey(KEY_ENTER); // line 12
    headlessPushAction([&] { EXPECT_FALSE(menuShown()) << "the settings come first"; });
    headlessPushExtended(KEY_RIGHT);
    headlessPushKey(KEY_ENTER);
    // The first Enter confirms German; the second accepts the directory as it stands.
    headlessPushKey(KEY_ENTER);
    headlessPushAction([&] {
        after = menuShown() ? menuLine(12) : "no menu";
        framedAfter = framedLines();
    });
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
    RunResult result = run({});
    EXPECT_EQ(before, "E78");
    EXPECT_EQ(after, "G78");
    // The menu comes back in German with the frame still on the settings line.
    EXPECT_EQ(framedAfter, std::vector<int>{12});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readFile("rovan.cfg")[0], LANGUAGE_GERMAN);
}

TEST_F(MenuLoopTest, WhenTheNewCatalogueCannotBeReadTheOldLanguageStays) {
    std::remove("german.msg");
    test::writeFile("rovan.cfg", configuration(LANGUAGE_ENGLISH, "game"));
    std::string after;
    headlessPushExtended(KEY_END);
    headlessPushExtended(KEY_UP);
    headlessPushKey(KEY_ENTER);
    headlessPushExtended(KEY_RIGHT);
    headlessPushKey(KEY_ENTER);
    headlessPushKey(KEY_ENTER);
    headlessPushAction([&] { after = menuShown() ? menuLine(12) : "no menu"; });
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
    RunResult result = run({});
    EXPECT_EQ(after, "E78");
    // The failure to read german.msg is reported on the error stream, yet the run ends with status
    // 0 and the configuration stays English.
    EXPECT_NE(result.err.find("german.msg"), std::string::npos) << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readFile("rovan.cfg"), configuration(LANGUAGE_ENGLISH, "game"));
}

TEST_F(MenuLoopTest, OnlyTheMapLinesBringTheTitlePictureBack) {
    test::writeFile("rovan.cfg", configuration(LANGUAGE_ENGLISH, "game"));
    struct Case {
        int line;
        bool titleAgain;
    };
    const Case cases[] = {{1, false}, {2, true},  {3, false}, {4, true},
                          {5, false}, {9, false}, {10, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case is a whole run. The data file is closed after it, as TearDown does, so the
        // next case starts the same way.
        headlessReset();
        headlessPushExtended(KEY_HOME);
        for (int i = 0; i < c.line; ++i) {
            headlessPushExtended(KEY_DOWN);
        }
        // Spoil a pixel of the title picture; only drawing it again mends it.
        headlessPushAction([] { displaySetPixel(TITLE_X, TITLE_Y, 0); });
        headlessPushKey(KEY_ENTER);
        if (c.line == 1) {
            // The game value editor opens on the empty XENON2.EXE; Esc leaves it.
            headlessPushKey(KEY_ESC);
        } else {
            // The sector's level directory is missing: the map editor (even lines) and the
            // sector table editor (odd lines) show a box that a key closes.
            headlessPushKey(KEY_SPACE);
        }
        bool titleMended = false;
        std::vector<int> framed;
        headlessPushAction([&] {
            titleMended = headlessPixel(TITLE_X, TITLE_Y) == TITLE_CORNER_COLOUR;
            framed = menuShown() ? framedLines() : std::vector<int>{};
        });
        headlessPushExtended(KEY_END);
        headlessPushKey(KEY_ENTER);
        RunResult result = run({});
        EXPECT_EQ(titleMended, c.titleAgain);
        EXPECT_EQ(framed, std::vector<int>{c.line}) << "the menu comes back on the line";
        EXPECT_EQ(result.status, 0);
        closeDataFile();
    }
}

// The map editor's clipboard belongs to the run: cells copied in sector 2's editor are pasted in
// sector 4's after going back to the menu.
TEST_F(MenuLoopTest, CellsCopiedInOneSectorsMapArePastedInAnothersInTheSameRun) {
    test::writeFile("rovan.cfg", configuration(LANGUAGE_ENGLISH, "game"));
    LevelMap sector2{};
    // Tile 1 with attribute bits 0x15 at the cell (299, 0); sector 4's map starts empty.
    mapCell(sector2, 299, 0) = static_cast<uint16_t>((1 << MAP_TILE_SHIFT) | 0x15);
    std::vector<uint8_t> bytes;
    encodeMapFile(sector2, bytes);
    for (const char* level : {"game/s2", "game/s4"}) {
        std::filesystem::create_directory(level);
        test::writeFile(std::string(level) + "/mods.vga", std::vector<uint8_t>(2 * 128, 0x11));
    }
    test::writeFile("game/s2/map.cmp", bytes);
    encodeMapFile(LevelMap{}, bytes);
    test::writeFile("game/s4/map.cmp", bytes);

    // Home, then Down line times, then Enter opens the editor for that line whatever the selection
    // was.
    auto openMapOfLine = [](int line) {
        headlessPushExtended(KEY_HOME);
        for (int i = 0; i < line; ++i) {
            headlessPushExtended(KEY_DOWN);
        }
        headlessPushKey(KEY_ENTER);
    };
    // Ctrl+C copies the cell at the editor's starting cursor, and Esc returns to the menu while
    // the clipboard is kept.
    openMapOfLine(4); // sector 2
    headlessPushKey(controlKey('C'));
    headlessPushKey(KEY_ESC);
    openMapOfLine(8); // sector 4
    // Right moves the cursor one cell before Ctrl+V, so the paste lands at (299, 1). KEY_SMALL_S
    // then saves sector 4's map.
    headlessPushExtended(KEY_RIGHT);
    headlessPushKey(controlKey('V'));
    headlessPushKey(KEY_SMALL_S);
    headlessPushKey(KEY_SPACE); // closes the box that says it saved
    headlessPushKey(KEY_ESC);
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
    RunResult result = run({});
    EXPECT_EQ(result.status, 0);
    LevelMap expected{};
    // The file on disk must equal an empty map holding only the pasted cell, compared byte for
    // byte after the same encoding.
    mapCell(expected, 299, 1) = mapCell(sector2, 299, 0);
    encodeMapFile(expected, bytes);
    EXPECT_EQ(test::readFile("game/s4/map.cmp"), bytes);
}

} // namespace
} // namespace rovan
