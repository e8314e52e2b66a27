#include "app/game_value_editor.h"
#include "base/file_io.h"
#include "formats/catalogue.h"
#include "formats/game_values.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace rovan {
namespace {

constexpr int WINDOW_X = 51;
constexpr int WINDOW_Y = 80;
constexpr size_t BLOCK_END = GAME_VALUES_OFFSET + GAME_VALUES_BYTES;
constexpr size_t FULL_SIZE = BLOCK_END + 300;
constexpr int GLYPH_ADVANCE_PX = 4; // the 3 x 3 test font and one pixel of spacing

std::string textAt(int x, int y, int length) {
    return test::fontTextAt(x, y, length, GLYPH_ADVANCE_PX);
}

using test::Key;
using test::push;
using namespace test::keys;
constexpr Key SAVE{false, KEY_SMALL_S};

std::string fourDigits(unsigned value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%4u", value);
    return text;
}

// What the window shows of one value.
struct Shown {
    uint8_t iconColour = 0;
    std::string firstLine;
    std::string secondLine;
    std::string reference;
    std::string value;
};

Shown shownNow() {
    Shown s;
    s.iconColour = headlessPixel(WINDOW_X + 18, WINDOW_Y + 18);
    s.firstLine = textAt(WINDOW_X + 11, WINDOW_Y + 50, 3);
    s.secondLine = textAt(WINDOW_X + 11, WINDOW_Y + 58, 3);
    s.reference = textAt(WINDOW_X + 85, WINDOW_Y + 18, 4);
    s.value = textAt(WINDOW_X + 85, WINDOW_Y + 36, 4);
    return s;
}

// The value picture of value i has colour 40 + i in the sample rovan.dat.
void expectShowing(const Shown& s, int index, unsigned value) {
    EXPECT_EQ(s.iconColour, 40 + index);
    EXPECT_EQ(s.firstLine, "E" + std::to_string(15 + index));
    EXPECT_EQ(s.secondLine, "E" + std::to_string(39 + index));
    EXPECT_EQ(s.reference, fourDigits(referenceValues[static_cast<size_t>(index)]));
    EXPECT_EQ(s.value, fourDigits(value));
}

// Values whose two bytes differ, so a swapped or dropped byte shows.
GameValues sampleValues() {
    GameValues values{};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint16_t>(0x0102 * (i + 1) + 3);
    }
    return values;
}

// An executable of `size` bytes of a pattern, holding as much of `values` as fits.
std::vector<uint8_t> executableBytes(const GameValues& values, size_t size = FULL_SIZE) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 11);
    }
    const auto block = encodeGameValues(values);
    for (size_t i = 0; i < block.size() && GAME_VALUES_OFFSET + i < size; ++i) {
        bytes[GAME_VALUES_OFFSET + i] = block[i];
    }
    return bytes;
}

class GameValuesTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        std::vector<std::string> texts = test::sampleTexts();
        texts[CATALOGUE_FILE_NOT_OPENED] = "O%s";
        texts.push_back("W%s"); // entry 104
        texts.push_back("S%s"); // entry 105
        texts.push_back("T%s"); // entry 106
        texts.push_back("D%s"); // entry 107
        texts.push_back("B%s"); // entry 108
        texts.resize(CATALOGUE_ENTRIES, "");
        texts[CATALOGUE_FILE_CHANGED] = "F%s";
        texts[CATALOGUE_UNSAVED_CHANGES] = "U";
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        gameValueDialog.focused = gameValueDialog.first;
        game = folder.path + "/game";
        std::filesystem::create_directory(game);
        // The game's files may be in any letter case.
        executable = game + "/Xenon2.exe";
    }

    int runEditor() {
        return runGameValueEditor(gameValueDialog, game.c_str(), WINDOW_X, WINDOW_Y);
    }

    // Raises value 0 by 10, saves, which fails, leaves without saving (Esc, then n in the box
    // that asks), and gives the box the save showed.
    struct Box {
        uint8_t accent = 0;
        std::string text;
    };
    Box raiseFailToSaveAndLeave() {
        Box box;
        push(UP);
        test::pushKeyAndReadBox(SAVE, box.accent, box.text);
        Box question;
        test::pushKeyAndReadBox(ESC, question.accent, question.text, NO);
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(question.text, "U");
        return box;
    }

    static void expectWindowBlack() {
        test::expectBlack(WINDOW_X, WINDOW_Y, WINDOW_X + GAME_VALUE_WINDOW_WIDTH_PX,
                          WINDOW_Y + GAME_VALUE_WINDOW_HEIGHT_PX);
    }

    std::string game;
    std::string executable;
};

TEST_F(GameValuesTest, StepsKeepEditedValuesBetweenOneAnd9999) {
    struct Case {
        const char* name;
        uint16_t start;
        std::vector<Key> keys;
        uint16_t expected;
    };
    const Case cases[] = {
        {"Up from 9989", 9989, {UP}, 9999},
        {"a further Up at 9999", 9989, {UP, UP}, 9999},
        {"Page Up at 9900", 9900, {PAGE_UP}, 9900},
        {"Page Up at 9899", 9899, {PAGE_UP}, 9999},
        {"Down at 11", 11, {DOWN}, 1},
        {"Down at 10", 10, {DOWN}, 10},
        {"Page Down at 101", 101, {PAGE_DOWN}, 1},
        {"Page Down at 100", 100, {PAGE_DOWN}, 100},
        {"Down at 0", 0, {DOWN}, 0},
        {"Up above 9999 from the file", 10500, {UP}, 10500},
        {"Page Up above 9999", 10500, {PAGE_UP}, 10500},
        {"Down above 9999", 10500, {DOWN}, 10490},
        {"Page Down above 9999", 65535, {PAGE_DOWN}, 65435},
        {"'H' and 'Q' share the codes of Up and Page Down", 500, {{false, 'H'}, {false, 'Q'}}, 410},
        {"'I' and 'P' share the codes of Page Up and Down", 500, {{false, 'I'}, {false, 'P'}}, 590},
        {"Tab, Tab, Enter on plus 10", 500, {TAB, TAB, ENTER}, 510},
        {"Tab x3, Enter on minus 10", 500, {TAB, TAB, TAB, ENTER}, 490},
        {"Tab x4, Enter on plus 100", 500, {TAB, TAB, TAB, TAB, ENTER}, 600},
        {"Shift-Tab x3, Enter on minus 100", 500, {SHIFT_TAB, SHIFT_TAB, SHIFT_TAB, ENTER}, 400},
        {"other keys do nothing", 500, {{false, 'x'}, {true, 71}, {false, 'S'}}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        gameValueDialog.focused = gameValueDialog.first;
        GameValues values = sampleValues();
        values[0] = c.start;
        test::writeFile(executable, executableBytes(values));

        for (const Key& key : c.keys) {
            push(key);
        }
        std::string shown;
        headlessPushAction([&] { shown = textAt(WINDOW_X + 85, WINDOW_Y + 36, 4); });
        uint8_t accent = 0;
        std::string text;
        test::pushKeyAndReadBox(SAVE, accent, text);
        push(ESC);
        push(NO);
        EXPECT_EQ(runEditor(), 1);

        if (c.expected <= GAME_VALUE_MAX) {
            EXPECT_EQ(shown, fourDigits(c.expected));
        }
        EXPECT_EQ(accent, ACCENT_CONFIRMATION);
        values[0] = c.expected;
        EXPECT_EQ(test::readFile(executable), executableBytes(values));
    }
}

TEST_F(GameValuesTest, PreviousAndNextWrapAroundAndRedrawTheValue) {
    const GameValues values = sampleValues();
    test::writeFile(executable, executableBytes(values));
    std::vector<Shown> seen;
    auto look = [&] { headlessPushAction([&] { seen.push_back(shownNow()); }); };
    look();
    push(MINUS);
    look();
    push(PLUS);
    look();
    push(PLUS);
    look();
    push(ENTER); // control 1: previous value
    look();
    push(TAB);
    push(ENTER); // control 2: next value
    push(ENTER);
    look();
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    const int expectedIndex[] = {0, 23, 0, 1, 0, 2};
    ASSERT_EQ(seen.size(), std::size(expectedIndex));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const int index = expectedIndex[i];
        expectShowing(seen[i], index, values[static_cast<size_t>(index)]);
    }
    expectWindowBlack();
}

TEST_F(GameValuesTest, SavingWritesOnlyTheBlockLowByteFirstEachTime) {
    GameValues values = sampleValues();
    values[5] = 900;
    const std::vector<uint8_t> before = executableBytes(values);
    test::writeFile(executable, before);

    push(PLUS);
    push(PLUS);
    push(PLUS);
    push(PLUS);
    push(PLUS);
    push(PAGE_UP);
    uint8_t firstAccent = 0;
    std::string firstText;
    test::pushKeyAndReadBox(SAVE, firstAccent, firstText);
    std::vector<uint8_t> afterFirst;
    headlessPushAction([&] {
        afterFirst = test::readFile(executable);
        // Spoil the block, so that only a second write of the same bytes restores it.
        std::vector<uint8_t> spoiled = afterFirst;
        for (size_t i = 0; i < GAME_VALUES_BYTES; ++i) {
            spoiled[GAME_VALUES_OFFSET + i] = 0xAA;
        }
        test::writeFile(executable, spoiled);
    });
    // Another program changed the executable: the save asks, and Enter saves over it.
    uint8_t changedAccent = 0;
    std::string changedText;
    test::pushKeyAndReadBox(SAVE, changedAccent, changedText, ENTER);
    uint8_t secondAccent = 0;
    std::string secondText;
    test::pushReadBox(secondAccent, secondText);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(firstAccent, ACCENT_CONFIRMATION);
    EXPECT_EQ(changedAccent, ACCENT_ERROR);
    EXPECT_EQ(changedText, "F" + executable);
    EXPECT_EQ(secondAccent, ACCENT_CONFIRMATION);
    std::vector<uint8_t> expected = before;
    expected[GAME_VALUES_OFFSET + 10] = 0xE8; // 1000, low byte first
    expected[GAME_VALUES_OFFSET + 11] = 0x03;
    EXPECT_EQ(afterFirst, expected);
    EXPECT_EQ(test::readFile(executable), expected);
}

TEST_F(GameValuesTest, LeavingDropsChangesAndKeepsTheFocus) {
    const GameValues values = sampleValues();
    const std::vector<uint8_t> bytes = executableBytes(values);
    test::writeFile(executable, bytes);

    // Changes on value 0, focus moved to the plus 10 button, then Esc, and n in the box.
    push(PAGE_UP);
    push(UP);
    push(TAB);
    push(TAB);
    push(ESC);
    push(NO);
    EXPECT_EQ(runEditor(), 1);
    expectWindowBlack();
    EXPECT_EQ(test::readFile(executable), bytes);

    Shown reopened;
    headlessPushAction([&] { reopened = shownNow(); });
    push(ENTER);
    std::string afterEnter;
    headlessPushAction([&] { afterEnter = textAt(WINDOW_X + 85, WINDOW_Y + 36, 4); });
    push(ESC);
    push(NO);
    EXPECT_EQ(runEditor(), 1);
    expectShowing(reopened, 0, values[0]);
    EXPECT_EQ(afterEnter, fourDigits(values[0] + 10u));
}

// Leaving with changes not saved asks: s saves and leaves, n leaves without saving, Esc goes
// back to the editor; both letter cases answer. Without changes (none made, or all saved, or
// made and taken back) Esc leaves at once.
TEST_F(GameValuesTest, LeavingWithChangesNotSavedAsks) {
    const GameValues values = sampleValues();
    GameValues raised = values;
    raised[0] = static_cast<uint16_t>(raised[0] + 10);
    const struct {
        const char* what;
        std::vector<Key> keys; // after which the editor must have closed
        int questions;         // boxes that asked
        GameValues saved;      // what the executable holds then
    } cases[] = {
        {"no change", {ESC}, 0, values},
        {"a change taken back", {UP, DOWN, ESC}, 0, values},
        {"saved, then Esc", {UP, SAVE, SPACE, ESC}, 0, raised},
        {"n", {UP, ESC, NO}, 1, values},
        {"N", {UP, ESC, {false, 'N'}}, 1, values},
        {"s", {UP, ESC, SAVE, SPACE}, 1, raised},
        {"S, as Caps Lock gives it", {UP, ESC, {false, 'S'}, SPACE}, 1, raised},
        {"Esc goes back, other keys do nothing",
         {UP, ESC, {false, 'x'}, ESC, PLUS, ESC, NO},
         2,
         values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        gameValueDialog.focused = gameValueDialog.first;
        test::writeFile(executable, executableBytes(values));
        int questions = 0;
        test::pushCountingQuestions(c.keys, questions);
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(test::readFile(executable), executableBytes(c.saved));
        expectWindowBlack();
    }
}

TEST_F(GameValuesTest, AMissingExecutableIsReportedAndNothingIsDrawn) {
    uint8_t accent = 0;
    std::string text;
    test::pushReadBox(accent, text);
    EXPECT_EQ(runEditor(), 0);
    EXPECT_EQ(accent, ACCENT_ERROR);
    EXPECT_EQ(text, "O" + game + "/XENON2.EXE");
    for (int i = 0; i < VIDEO_MEMORY_BYTES; ++i) {
        ASSERT_EQ(headlessFrame()[i], 0) << i;
    }
}

// An executable that cannot be read whole never shows made-up values (which a save would then
// write): the editor does not open, as for a missing file.
TEST_F(GameValuesTest, AnExecutableThatCannotBeReadWholeDoesNotOpenTheEditor) {
    const std::vector<uint8_t> bytes = executableBytes(sampleValues());
    const struct {
        const char* what;
        std::function<void()> make;
        bool readFails;
    } cases[] = {
        {"read error before the block", [&] { test::writeFile(executable, bytes); }, true},
#ifndef _WIN32
        {"FIFO", [&] { ASSERT_TRUE(test::makeNonRegularFile(executable)); }, false},
#endif
        {"folder", [&] { std::filesystem::create_directory(executable); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        std::filesystem::remove_all(executable);
        c.make();
        uint8_t accent = 0;
        std::string text;
        test::pushReadBox(accent, text);
        {
            std::optional<test::ScopedReadFault> fault;
            if (c.readFails) {
                fault.emplace(GAME_VALUES_OFFSET / 2);
            }
            EXPECT_EQ(runEditor(), 0);
        }
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(text, "O" + executable);
        ASSERT_NO_FATAL_FAILURE(expectWindowBlack());
    }
}

// The save writes a whole new executable: a write that fails leaves the old one byte for byte
// and says so; a successful one keeps the file's permission bits, and a link stays a link.
TEST_F(GameValuesTest, ASaveReplacesTheWholeFileOrNothing) {
    GameValues values = sampleValues();
    const std::vector<uint8_t> bytes = executableBytes(values);
#ifdef _WIN32
    // Windows has neither permission bits nor symbolic links for the save to keep.
    const std::string real = executable;
    test::writeFile(real, bytes);
#else
    const std::string real = game + "/real.exe";
    test::writeFile(real, bytes);
    ASSERT_EQ(chmod(real.c_str(), 0750), 0);
    std::filesystem::create_symlink("real.exe", executable);
#endif

    push(UP);
    uint8_t failedAccent = 0;
    std::string failedText;
    std::optional<test::ScopedWriteFault> fault;
    // The save's own write fails half-way, before any copy is made.
    headlessPushAction([&] { fault.emplace(bytes.size() / 2, EIO); });
    test::pushKeyAndReadBox(SAVE, failedAccent, failedText);
    headlessPushAction([&] { fault.reset(); });
    uint8_t savedAccent = 0;
    std::string savedText;
    test::pushKeyAndReadBox(SAVE, savedAccent, savedText);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(failedAccent, ACCENT_ERROR);
    EXPECT_EQ(failedText, "W" + executable);
    EXPECT_EQ(savedAccent, ACCENT_CONFIRMATION);
    values[0] = static_cast<uint16_t>(values[0] + 10);
    EXPECT_EQ(test::readFile(real), executableBytes(values));
    // No temporary file is left.
#ifdef _WIN32
    EXPECT_EQ(test::folderEntries(game), std::vector<std::string>{"Xenon2.exe"});
#else
    EXPECT_TRUE(std::filesystem::is_symlink(executable));
    EXPECT_EQ(test::permissionBits(real), 0750u);
    EXPECT_EQ(test::folderEntries(game), (std::vector<std::string>{"Xenon2.exe", "real.exe"}));
#endif
}

// While another save holds the game directory, a save waits a moment and is then refused with
// the box that names the directory; the executable is not touched.
TEST_F(GameValuesTest, ASaveWhileAnotherIsUnderWayIsRefused) {
    const std::vector<uint8_t> bytes = executableBytes(sampleValues());
    test::writeFile(executable, bytes);
    GameLock other;
    ASSERT_TRUE(lockGameDirectory(game.c_str(), other).ok());
    const Box box = raiseFailToSaveAndLeave();
    unlockGameDirectory(other);
    EXPECT_EQ(box.accent, ACCENT_ERROR);
    EXPECT_EQ(box.text, "B" + game);
    EXPECT_EQ(test::readFile(executable), bytes);
}

TEST_F(GameValuesTest, AShortExecutableShowsMissingValuesAsZeroAndIsNeverWritten) {
    struct Case {
        const char* name;
        size_t size;
        int lastWholeValue; // -1: none
    };
    const Case cases[] = {
        {"ends before the block", 1000, -1},
        {"ends inside value 5", GAME_VALUES_OFFSET + 11, 4},
        {"ends one byte before the block's end", BLOCK_END - 1, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        gameValueDialog.focused = gameValueDialog.first;
        const GameValues values = sampleValues();
        const std::vector<uint8_t> bytes = executableBytes(values, c.size);
        test::writeFile(executable, bytes);

        std::vector<std::string> shown;
        for (int i = 0; i < GAME_VALUE_COUNT; ++i) {
            headlessPushAction([&] { shown.push_back(textAt(WINDOW_X + 85, WINDOW_Y + 36, 4)); });
            push(PLUS);
        }
        push(PAGE_UP); // an unsaved change on value 0
        uint8_t accent = 0;
        std::string text;
        test::pushKeyAndReadBox(SAVE, accent, text);
        push(ESC);
        push(NO);
        EXPECT_EQ(runEditor(), 1);

        ASSERT_EQ(shown.size(), static_cast<size_t>(GAME_VALUE_COUNT));
        for (int i = 0; i < GAME_VALUE_COUNT; ++i) {
            const unsigned expected = i <= c.lastWholeValue ? values[static_cast<size_t>(i)] : 0;
            EXPECT_EQ(shown[static_cast<size_t>(i)], fourDigits(expected)) << "value " << i;
        }
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(text, "S" + executable);
        EXPECT_EQ(test::readFile(executable), bytes);
    }
}

// The executable goes away while the editor is open: the save says so and asks. Esc goes back
// with nothing written; Enter tries, and the box of a file that cannot be opened follows; the
// edits stay in the editor, and a save once the file is back writes them.
TEST_F(GameValuesTest, ASaveThatCannotOpenTheExecutableCanBeTriedAgain) {
    GameValues values = sampleValues();
    const std::vector<uint8_t> bytes = executableBytes(values);
    test::writeFile(executable, bytes);

    push(UP);
    headlessPushAction([&] { std::filesystem::remove(executable); });
    uint8_t goneAccent = 0;
    std::string goneText;
    test::pushKeyAndReadBox(SAVE, goneAccent, goneText, ESC);
    std::string againText;
    uint8_t failedAccent = 0;
    std::string failedText;
    test::pushKeyAndReadBox(SAVE, goneAccent, againText, ENTER);
    test::pushReadBox(failedAccent, failedText);
    headlessPushAction([&] { test::writeFile(executable, bytes); });
    uint8_t retryAccent = 0;
    std::string retryText;
    test::pushKeyAndReadBox(SAVE, retryAccent, retryText);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(goneAccent, ACCENT_ERROR);
    // A file that is not there is named as the game names it.
    EXPECT_EQ(goneText, "F" + game + "/XENON2.EXE");
    EXPECT_EQ(againText, "F" + game + "/XENON2.EXE");
    EXPECT_EQ(failedAccent, ACCENT_ERROR);
    EXPECT_EQ(failedText, "O" + game + "/XENON2.EXE");
    EXPECT_EQ(retryAccent, ACCENT_CONFIRMATION);
    values[0] = static_cast<uint16_t>(values[0] + 10);
    EXPECT_EQ(test::readFile(executable), executableBytes(values));
}

// Another program (rovan-tool values) changes the executable while the editor is open: the save
// names the file and asks. Esc goes back with nothing written; Enter saves over it, and the
// other program's version goes to the backups first.
TEST_F(GameValuesTest, AnExecutableChangedMeanwhileIsSavedOverOnlyWhenAsked) {
    const GameValues values = sampleValues();
    test::writeFile(executable, executableBytes(values));
    GameValues other = values;
    other[3] = 4321;
    GameValues mine = values;
    mine[0] = static_cast<uint16_t>(mine[0] + 10);

    push(UP);
    headlessPushAction([&] { test::writeFile(executable, executableBytes(other)); });
    uint8_t accent = 0;
    std::string text;
    std::vector<uint8_t> afterEsc;
    test::pushKeyAndReadBox(SAVE, accent, text, ESC);
    headlessPushAction([&] { afterEsc = test::readFile(executable); });
    std::string again;
    test::pushKeyAndReadBox(SAVE, accent, again, ENTER);
    uint8_t savedAccent = 0;
    std::string savedText;
    test::pushReadBox(savedAccent, savedText);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(accent, ACCENT_ERROR);
    EXPECT_EQ(text, "F" + executable);
    EXPECT_EQ(again, "F" + executable);
    EXPECT_EQ(afterEsc, executableBytes(other));
    EXPECT_EQ(savedAccent, ACCENT_CONFIRMATION);
    EXPECT_EQ(test::readFile(executable), executableBytes(mine));
    // The other program's version is among the copies of the run.
    bool kept = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BACKUP_FOLDER_NAME)) {
        kept = kept || (entry.is_regular_file() &&
                        test::readFile(entry.path().string()) == executableBytes(other));
    }
    EXPECT_TRUE(kept);
}

// Read-only by its permission bits: not replaced, also by the superuser, who could.
TEST_F(GameValuesTest, AReadOnlyExecutableIsShownButNotWritten) {
    const GameValues values = sampleValues();
    const std::vector<uint8_t> bytes = executableBytes(values);
    test::writeFile(executable, bytes);
    test::makeReadOnly(executable);

    const Box box = raiseFailToSaveAndLeave();
    EXPECT_EQ(box.accent, ACCENT_ERROR);
    EXPECT_EQ(box.text, "O" + executable);
    EXPECT_EQ(test::readFile(executable), bytes);
}

TEST_F(GameValuesTest, TheButtonsShowTheButtonIconsOfTheDataFile) {
    test::writeFile(executable, executableBytes(sampleValues()));
    std::vector<int> shown;
    headlessPushAction([&] { shown = test::iconColours(gameValueDialog); });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    // Icon i in colour 20 + i: previous and next value (6, 7), add and subtract 10 (0, 1) and
    // 100 (2, 3), save (9), leave (8).
    EXPECT_EQ(shown, (std::vector<int>{26, 27, 20, 21, 22, 23, 29, 28}));
}

} // namespace
} // namespace rovan
