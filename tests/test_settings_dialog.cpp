/*
 * Tests the language choice and the game-directory prompt on a headless 320 x 200 display. SetUp
 * loads a data file whose flag images, built by dataFileWithFlags, are filled with colour 70 plus
 * their index, while the font's glyphs are told apart by colour, so single pixels show which image
 * or character was drawn. runSettingsDialog shows two flag buttons, sets the language from the one
 * chosen with Enter and then opens the prompt; promptGameDirectory is also driven on its own.
 * Every test queues its input before the call and ends the prompt with Esc or Enter.
 */
#include "app/program_data.h"
#include "app/settings_dialog.h"
#include "base/random.h"
#include "formats/program_state.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan {
namespace {

// The dialog's top left corner on the screen; button coordinates are relative to it.
constexpr int DIALOG_X = 0;
constexpr int DIALOG_Y = 90;
// Flag image i is drawn in colour 70 + i.
constexpr int FLAG_COLOUR_BASE = 70;

const char* const ENGLISH_WRONG_DIRECTORY =
    "Seems to be the wrong directory.\nCould not find XENON2.EXE there.";
const char* const GERMAN_WRONG_DIRECTORY =
    "Scheint das falsche Verzeichnis zu sein.\nKonnte XENON2.EXE dort nicht finden.";

std::vector<uint8_t> dataFileWithFlags(uint16_t width, uint16_t height, uint16_t count) {
    // Records in order: the font, two image sets with colour bases 20 and 40, the flags, then a
    // black picture of 2 rows by 189.
    return test::dataFileBytes(
        test::identifyingFontRecord(3, 3), test::identifyingImageSetRecord(2, 2, 10, 20),
        test::identifyingImageSetRecord(2, 2, 24, 40),
        test::identifyingImageSetRecord(width, height, count, FLAG_COLOUR_BASE),
        test::pictureStream(std::vector<uint8_t>(size_t{2} * 189, 0)));
}

class SettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        starfieldReset();
        randomSetState(1);
        // The tests need the 320 x 200 mode with 256 colours, for which the call returns 1.
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        // Two flags of 2 x 2 unless a test loads others.
        loadFlags(2, 2, 2);
        // The dialogs keep their focus for the run; every test starts from the first button.
        languageDialog.focused = languageDialog.first;
    }
    void TearDown() override {
        closeDataFile();
        displaySetMode(DISPLAY_MODE_OFF);
    }

    void loadFlags(uint16_t width, uint16_t height, uint16_t count) {
        // The loaded data file is closed first, so loadDataFile reads the new flags.
        closeDataFile();
        test::writeFile("rovan.dat", dataFileWithFlags(width, height, count));
        ASSERT_EQ(loadDataFile(), 1);
    }

    // Screen rectangle of a language button.
    static const Control& button(int i) {
        // The second language button is the one after the first in the dialog's list.
        return i == 0 ? *languageDialog.first : *languageDialog.first->next;
    }
    // Which button shows the focus frame (14 at the top left corner, 4 at the bottom left), or
    // -1 when none does or a button shows half of one.
    static int buttonWithFocusFrame() {
        // Each button's left edge is sampled at its top and bottom rows: 15 over 8 is the plain
        // frame, 14 over 4 the focus frame, and any other pair, or two focused buttons, gives -1.
        int found = -1;
        for (int i = 0; i < 2; ++i) {
            const Control& c = button(i);
            const int x = DIALOG_X + c.left;
            const uint8_t top = headlessPixel(x, DIALOG_Y + c.top);
            const uint8_t bottom = headlessPixel(x, DIALOG_Y + c.bottom);
            if (top == 14 && bottom == 4) {
                if (found != -1) {
                    return -1;
                }
                found = i;
            } else if (top != 15 || bottom != 8) {
                return -1;
            }
        }
        return found;
    }

    ProgramState state;
    test::ScopedWorkFolder folder;
};

TEST_F(SettingsDialogTest, FocusGoesRoundTheTwoButtonsBothWaysAndEnterSetsTheLanguage) {
    struct Step {
        bool extended;
        int code;
    };
    constexpr Step TAB{false, KEY_TAB};
    constexpr Step RIGHT{true, KEY_RIGHT};
    constexpr Step SHIFT_TAB{true, KEY_SHIFT_TAB};
    constexpr Step LEFT{true, KEY_LEFT};
    constexpr Step ESC{false, KEY_ESC};
    constexpr Step OTHER{false, 'x'};
    struct Case {
        const char* name;
        std::vector<Step> keys;
        std::vector<int> focusAfter; // the framed button after each key
    };
    // Right and Tab move forward and Left and Shift-Tab back, wrapping round a ring of two; Esc
    // and other keys leave the focus where it is.
    const Case cases[] = {
        {"Enter at once", {}, {}},
        {"Right", {RIGHT}, {1}},
        {"Tab, Tab round the ring", {TAB, TAB}, {1, 0}},
        {"Left wraps backwards", {LEFT}, {1}},
        {"Shift-Tab twice", {SHIFT_TAB, SHIFT_TAB}, {1, 0}},
        {"Right then Left", {RIGHT, LEFT}, {1, 0}},
        {"Esc and other keys do nothing", {RIGHT, ESC, OTHER}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        languageDialog.focused = languageDialog.first;
        // Every sector value is set to row * 10 + 1, never 0, and the directory to /old, so the
        // checks below show what the run changed.
        for (int row = 0; row < SECTOR_COUNT; ++row) {
            for (int16_t& value : state.sectorTable.rows[row].values) {
                value = static_cast<int16_t>(row * 10 + 1);
            }
        }
        state.language = LANGUAGE_GERMAN;
        std::strcpy(state.gameDirectory, "/old");

        std::vector<int> seen;
        headlessPushAction([&] { seen.push_back(buttonWithFocusFrame()); });
        for (const Step& step : c.keys) {
            if (step.extended) {
                headlessPushExtended(step.code);
            } else {
                headlessPushKey(step.code);
            }
            headlessPushAction([&] { seen.push_back(buttonWithFocusFrame()); });
        }
        // Enter chooses the framed button.
        headlessPushKey(KEY_ENTER);
        headlessPushKey(KEY_ESC); // leaves the directory prompt

        EXPECT_EQ(runSettingsDialog(languageDialog, DIALOG_X, DIALOG_Y, state), 1);

        std::vector<int> expected{0};
        expected.insert(expected.end(), c.focusAfter.begin(), c.focusAfter.end());
        EXPECT_EQ(seen, expected);
        // The language is the last framed button, 0 when no key moved the focus; starting from
        // German makes a choice of 0 visible.
        const int chosen = c.focusAfter.empty() ? 0 : c.focusAfter.back();
        EXPECT_EQ(state.language, chosen);
        EXPECT_STREQ(state.gameDirectory, "");
        for (const SectorModifications& row : state.sectorTable.rows) {
            for (int16_t value : row.values) {
                EXPECT_EQ(value, 0);
            }
        }
    }
}

TEST_F(SettingsDialogTest, LaysTheButtonsOutFromTheFlagImagesWithTheirLabelsUnder) {
    struct Case {
        const char* name;
        uint16_t width;
        uint16_t height;
        uint16_t count;
        int lefts[2];
        int labelXs[2];
    };
    const Case cases[] = {
        // A row centred for two buttons: 108 + 211 = 319.
        {"three flags of 45 x 27", 45, 27, 3, {108, 165}, {118, 175}},
        // The label is wider than the flag: its offset rounds down, to the left.
        {"two flags of 3 x 2", 3, 2, 2, {157, 172}, {146, 161}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        loadFlags(c.width, c.height, c.count);
        languageDialog.focused = languageDialog.first;

        bool looked = false;
        headlessPushAction([&] {
            looked = true;
            const char firstLetters[2] = {'E', 'D'};
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(i);
                const Control& b = button(i);
                EXPECT_EQ(b.left, c.lefts[i]);
                // A button spans from left to left + width + 1, leaving exactly the flag's width
                // inside the one-pixel frame.
                EXPECT_EQ(b.right, c.lefts[i] + c.width + 1);
                EXPECT_EQ(b.top, 0);
                EXPECT_EQ(b.bottom, c.height + 1);
                EXPECT_EQ(b.icon, i);
                EXPECT_EQ(b.command, 49 + i);
                // The flag fills the inside of its frame.
                EXPECT_EQ(headlessPixel(DIALOG_X + b.left + 1, DIALOG_Y + 1), FLAG_COLOUR_BASE + i);
                EXPECT_EQ(headlessPixel(DIALOG_X + b.right - 1, DIALOG_Y + b.bottom - 1),
                          FLAG_COLOUR_BASE + i);
                const uint8_t letter = test::fontColourOf(firstLetters[i]);
                // The label's first letter, E or D, starts exactly at labelX: that pixel has the
                // letter's colour and the one left of it does not.
                EXPECT_EQ(headlessPixel(c.labelXs[i], DIALOG_Y + 30), letter);
                EXPECT_NE(headlessPixel(c.labelXs[i] - 1, DIALOG_Y + 30), letter);
            }
        });
        headlessPushKey(KEY_ENTER);
        headlessPushKey(KEY_ESC);
        // Only the layout is checked here, not the value returned.
        runSettingsDialog(languageDialog, DIALOG_X, DIALOG_Y, state);
        EXPECT_TRUE(looked);
    }
}

TEST_F(SettingsDialogTest, ClosingTheLanguageChoiceClearsItsAreaBeforeThePrompt) {
    bool looked = false;
    headlessPushKey(KEY_ENTER);
    headlessPushAction([&] {
        looked = true;
        const Control& b = button(0);
        // After the choice both the frame corner and the flag's inside are black, while the
        // prompt's corner is drawn in 15.
        EXPECT_EQ(headlessPixel(DIALOG_X + b.left, DIALOG_Y + b.top), 0);
        EXPECT_EQ(headlessPixel(DIALOG_X + b.left + 1, DIALOG_Y + 1), 0);
        EXPECT_EQ(headlessPixel(PROMPT_X1, PROMPT_Y1), 15);
    });
    headlessPushKey(KEY_ESC);
    runSettingsDialog(languageDialog, DIALOG_X, DIALOG_Y, state);
    EXPECT_TRUE(looked);
}

// The field starts at (46, 122); the 3-pixel glyphs of the fixture font advance by 4.
uint8_t fieldGlyphAt(int index) {
    return headlessPixel(46 + 4 * index, 122);
}

TEST_F(SettingsDialogTest, PromptEditsTheDirectoryAndShowsTheCursorAfterIt) {
    std::string seenDirectory;
    std::vector<uint8_t> seenGlyphs;
    auto look = [&] {
        seenDirectory = state.gameDirectory;
        seenGlyphs.clear();
        for (int i = 0; i < 4; ++i) {
            seenGlyphs.push_back(fieldGlyphAt(i));
        }
    };

    // Backspace on an empty field must not touch the byte before the directory (the language).
    state.language = LANGUAGE_GERMAN;
    headlessPushKey(KEY_BACKSPACE);
    headlessPushText("ab");
    headlessPushExtended(KEY_LEFT);    // scan code 75, which is also "K"
    headlessPushExtended(KEY_SMALL_S); // Ctrl+Left gives 115, also "s"
    headlessPushKey(1);                // a control character
    // The look runs while the prompt still shows the typed text.
    headlessPushAction(look);
    headlessPushKey(KEY_ESC);
    EXPECT_EQ(promptGameDirectory(state), 1);

    EXPECT_EQ(seenDirectory, "ab");
    EXPECT_EQ(state.language, LANGUAGE_GERMAN);
    // a and b are drawn as capitals, followed by the cursor glyph * and then nothing.
    const std::vector<uint8_t> expected = {test::fontColourOf('A'), test::fontColourOf('B'),
                                           test::fontColourOf('*'), 0};
    EXPECT_EQ(seenGlyphs, expected);
    // Esc leaves the directory empty and clears the whole prompt area to black.
    EXPECT_STREQ(state.gameDirectory, "");
    for (int y = PROMPT_Y1; y <= PROMPT_Y2; ++y) {
        for (int x = PROMPT_X1; x <= PROMPT_X2; ++x) {
            ASSERT_EQ(headlessPixel(x, y), 0) << x << "," << y;
        }
    }
}

TEST_F(SettingsDialogTest, PromptTakesNinetyOneCharactersAtMostAndBackspaceRemovesTheLast) {
    std::string afterTyping;
    std::string afterBackspace;
    std::string afterRetyping;
    // 100 characters are typed; only the first 91 fit.
    headlessPushText(std::string(100, 'q').c_str());
    headlessPushAction([&] { afterTyping = state.gameDirectory; });
    headlessPushKey(KEY_BACKSPACE);
    headlessPushAction([&] { afterBackspace = state.gameDirectory; });
    headlessPushText("zy");
    headlessPushAction([&] { afterRetyping = state.gameDirectory; });
    headlessPushKey(KEY_ESC);
    promptGameDirectory(state);

    EXPECT_EQ(afterTyping, std::string(91, 'q'));
    EXPECT_EQ(afterBackspace, std::string(90, 'q'));
    // After Backspace there is room for one more, so z fills it and y is dropped.
    EXPECT_EQ(afterRetyping, std::string(90, 'q') + "z");
}

// A directory longer than the field (one -d gave) shows its end after "...", and the text
// stays above the field's bottom frame, with the fixture's 3 x 3 font (three lines of 58) and
// with the program's 4 x 5 font (two lines of 46).
TEST_F(SettingsDialogTest, ALongDirectoryShowsItsEndInsideTheField) {
    struct Case {
        int width;
        int height;
        int perLine;
        int lines;
    };
    std::string directory;
    // Builds /DIR0/DIR1 and onwards until at least 200 characters, then cuts to exactly 200.
    for (int i = 0; directory.size() < 200; ++i) {
        directory += "/DIR" + std::to_string(i);
    }
    directory = directory.substr(0, 200);
    ImageSet* const fixtureFont = textFont;
    for (const Case& c : {Case{3, 3, 58, 3}, Case{4, 5, 46, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each glyph i is filled with FONT_COLOUR_BASE + i, so fontTextAt reads this font back as
        // it does the fixture font.
        ImageSet* font = createImageSet(test::FONT_GLYPH_COUNT, static_cast<uint16_t>(c.width),
                                        static_cast<uint16_t>(c.height));
        ASSERT_NE(font, nullptr);
        const size_t glyphBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        for (int i = 0; i < test::FONT_GLYPH_COUNT; ++i) {
            std::memset(font->pixels + glyphBytes * static_cast<size_t>(i),
                        test::FONT_COLOUR_BASE + i, glyphBytes);
        }
        // textFont is swapped for the run, then the fixture font is restored before this one is
        // freed.
        textFont = font;

        std::vector<std::string> shownBefore;
        std::vector<std::string> shownAfter;
        bool belowUntouched = true;
        auto look = [&](std::vector<std::string>& shown) {
            for (int line = 0; line < c.lines; ++line) {
                shown.push_back(
                    test::fontTextAt(46, 122 + line * (c.height + 1), c.perLine, c.width + 1));
            }
            // Row 135 in colour 8 and rows 136 to 138 in colour 3, from x 44 to 277, must keep
            // those colours, so no text line reaches the bottom frame.
            for (int x = 44; x <= 277; ++x) {
                belowUntouched = belowUntouched && headlessPixel(x, 135) == 8;
                for (int y = 136; y <= 138; ++y) {
                    belowUntouched = belowUntouched && headlessPixel(x, y) == 3;
                }
            }
        };
        std::strcpy(state.gameDirectory, directory.c_str());
        headlessPushAction([&] { look(shownBefore); });
        headlessPushKey(KEY_BACKSPACE);
        headlessPushAction([&] { look(shownAfter); });
        headlessPushKey(KEY_ESC);
        promptGameDirectory(state);
        textFont = fixtureFont;
        freeImageSet(font);

        const size_t room = static_cast<size_t>(c.perLine * c.lines);
        auto expected = [&](const std::string& typed) {
            // room - 4 characters of the end fit beside the three dots and the cursor: 58 x 3 =
            // 174 leaves 170 with the 3 x 3 font, and 46 x 2 = 92 leaves 88 with the 4 x 5 font.
            return "..." + typed.substr(typed.size() - (room - 4)) + "*";
        };
        std::string before;
        std::string after;
        for (size_t i = 0; i < shownBefore.size(); ++i) {
            before += shownBefore[i];
            after += shownAfter.at(i);
        }
        EXPECT_EQ(before, expected(directory));
        const std::string shorter = directory.substr(0, directory.size() - 1);
        // After Backspace the shown end moves back by one, to the end of the first 199 characters.
        EXPECT_EQ(after, expected(shorter));
        EXPECT_TRUE(belowUntouched);
    }
}

TEST_F(SettingsDialogTest, PromptTakesCharactersAbove127AsBytes) {
    std::string seen;
    headlessPushKey(0xE4);
    headlessPushKey(255);
    headlessPushAction([&] { seen = state.gameDirectory; });
    headlessPushKey(KEY_ESC);
    promptGameDirectory(state);
    // Key codes above 127 are stored as single bytes, just as typed.
    EXPECT_EQ(seen, "\xE4\xFF");
}

TEST_F(SettingsDialogTest, EnterClosesThePromptWhenTheExecutableIsThereInAnyLetterCase) {
    for (const char* name : {"xenon2.exe", "XENON2.EXE", "Xenon2.exe"}) {
        SCOPED_TRACE(name);
        headlessReset();
        const std::string game = folder.path + "/game";
        // The folder is made again each time, so only one spelling of the executable exists.
        std::filesystem::remove_all(game);
        std::filesystem::create_directory(game);
        test::writeFile(game + "/" + name, {0x4D, 0x5A});
        state.gameDirectory[0] = '\0';

        headlessPushText(game.c_str());
        headlessPushKey(KEY_ENTER);
        EXPECT_EQ(promptGameDirectory(state), 1);
        EXPECT_EQ(std::string(state.gameDirectory), game);
        // Enter closes the prompt once the file is found: the prompt's corner and the field's
        // first glyph are black, and the directory is kept.
        EXPECT_EQ(headlessPixel(PROMPT_X1, PROMPT_Y1), 0);
        EXPECT_EQ(headlessPixel(46, 122), 0);
    }
}

TEST_F(SettingsDialogTest, EnterOnAnyOtherDirectoryShowsTheBoxAndThePromptStays) {
    struct Case {
        const char* name;
        uint8_t language;
        const char* text;
        char promptFirstLetter;
        const char* inside; // what the game folder holds, "" for nothing
    };
    // A folder named xenon2.exe and a file named xenon2.ex are neither taken as the executable; P
    // and B are the first letters the prompt draws in English and in German.
    const Case cases[] = {
        {"English, empty folder", LANGUAGE_ENGLISH, ENGLISH_WRONG_DIRECTORY, 'P', ""},
        {"German, a folder named like the executable", LANGUAGE_GERMAN, GERMAN_WRONG_DIRECTORY, 'B',
         "xenon2.exe/"},
        {"English, another file", LANGUAGE_ENGLISH, ENGLISH_WRONG_DIRECTORY, 'P', "xenon2.ex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        const std::string game = folder.path + "/game";
        std::filesystem::remove_all(game);
        std::filesystem::create_directory(game);
        const std::string inside = c.inside;
        std::string insidePath = game + '/';
        insidePath += inside;
        // A trailing / makes a folder, any other name a file.
        if (!inside.empty() && inside.back() == '/') {
            std::filesystem::create_directory(insidePath);
        } else if (!inside.empty()) {
            test::writeFile(insidePath, {0x4D, 0x5A});
        }
        state.language = c.language;
        std::strcpy(state.gameDirectory, game.c_str());
        // messageBuffer is cleared so the box text read below can only come from this case.
        std::memset(messageBuffer, 0, sizeof messageBuffer);

        uint8_t promptLetter = 0;
        uint8_t boxAccent = 0;
        std::string boxText;
        uint8_t afterBox = 0;
        std::string directoryAfterBox;
        uint8_t fieldAfterBox = 0;
        // The prompt's first letter at (46, 110) shows which language it was drawn in.
        headlessPushAction([&] { promptLetter = headlessPixel(46, 110); });
        headlessPushKey(KEY_ENTER);
        headlessPushAction([&] {
            // The box at (61, 88) has its accent ring's frame at (65, 92) and its fill inside.
            boxAccent = headlessPixel(66, 93);
            boxText = messageBuffer;
        });
        headlessPushKey(' '); // closes the box
        // After the box the prompt is still open, with the directory unchanged and redrawn from
        // its first character.
        headlessPushAction([&] {
            afterBox = headlessPixel(66, 93);
            directoryAfterBox = state.gameDirectory;
            fieldAfterBox = fieldGlyphAt(0);
        });
        headlessPushKey(KEY_ESC);
        EXPECT_EQ(promptGameDirectory(state), 1);

        EXPECT_EQ(promptLetter, test::fontColourOf(c.promptFirstLetter));
        EXPECT_EQ(boxAccent, ACCENT_WRONG_DIRECTORY);
        EXPECT_EQ(boxText, c.text);
        EXPECT_NE(afterBox, ACCENT_WRONG_DIRECTORY);
        EXPECT_EQ(directoryAfterBox, game);
        EXPECT_EQ(fieldAfterBox, test::fontColourOf(game[0])); // '/', or a drive letter
        EXPECT_STREQ(state.gameDirectory, "");
    }
}

} // namespace
} // namespace rovan
