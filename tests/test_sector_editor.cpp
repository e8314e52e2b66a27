/*
 * Drives runSectorEditor on the headless screen for sector 2, whose files sit in an S3 folder, and
 * reads text back through the 3 x 3 fixture font, whose glyphs are told apart by colour. SetUp
 * writes EVENTS.PC from EVENTS as little-endian 16-bit words closed by two -1 words, and gives the
 * save-error entries of the catalogue one letter and %s, so a box's text shows which entry and
 * which path it used. Keys and screen-reading actions are queued before runEditor, which returns 1
 * after leaving and 0 when EVENTS.PC cannot be opened. The tests cover each row's limits and
 * steps, the selection and the focus, the drawn table, and saves that rewrite EVENTS.PC and keep
 * its earlier contents as EVENTS.OLD.
 */
#include "app/sector_editor.h"
#include "base/file_io.h"
#include "base/game_path.h"
#include "formats/catalogue.h"
#include "formats/event_file.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr int WINDOW_X = 39;
constexpr int WINDOW_Y = 75;
constexpr int SECTOR = 2;           // shown as sector 3
constexpr int GLYPH_ADVANCE_PX = 4; // the 3 x 3 test font and one pixel of spacing

std::string textAt(int x, int y, int length) {
    // Reads length characters from (x, y), each recognised by the colour its glyph fills.
    return test::fontTextAt(x, y, length, GLYPH_ADVANCE_PX);
}
constexpr int ROW_STEP_PX = 5; // glyph height and two pixels
constexpr int ROW_CHARACTERS = 31;

using test::Key;
using test::push;
using namespace test::keys;
// Only the small s saves; the test that pushes a capital S shows that it does not.
constexpr Key SAVE{false, KEY_SMALL_S};
// Used only to close a box that waits for a key.
constexpr Key ANY{false, ' '};

using Record = std::array<int16_t, EVENT_WORD_COUNT>;

int rowTop(int row) {
    // Row 0 starts 24 pixels below the window's top, at y 99, and each further row is 5 lower.
    return WINDOW_Y + 24 + row * ROW_STEP_PX;
}

std::string rowText(int row) {
    // The row's text starts 13 pixels in, at x 52.
    return textAt(WINDOW_X + 13, rowTop(row), ROW_CHARACTERS);
}

std::string valueText(int row) {
    // The value column is 19 glyphs into the row, at x 52 + 76 = 128, and 4 characters wide.
    return textAt(WINDOW_X + 13 + 19 * GLYPH_ADVANCE_PX, rowTop(row), 4);
}

// What the value column must show for `value` in `row`.
std::string formatted(int row, int value) {
    char text[16] = {};
    // Rows 0 to 2 are percentages and rows 3 to 6 signed offsets: 5 in row 0 gives two spaces, 5
    // and %, -7 in row 3 gives two spaces and -7, and 0 in row 4 gives two spaces and +0.
    std::snprintf(text, sizeof text, row < 3 ? "%3d%%" : "%+4d", value);
    return text;
}

// The row whose highlight frame is drawn, -1 for none, -2 for more than one.
int highlightedRow() {
    int found = -1;
    for (int row = 0; row < MODIFICATION_COUNT; ++row) {
        // The left edge of the frame, beside the row's text.
        if (headlessPixel(WINDOW_X + 12, rowTop(row) + 1) == 4) {
            found = found == -1 ? row : -2;
        }
    }
    return found;
}

std::vector<uint8_t> eventBytes(const std::vector<Record>& records, bool marker = true) {
    std::vector<uint8_t> bytes;
    // Each word goes low byte first, so 0x0105 becomes 0x05 then 0x01 and -1 becomes two bytes of
    // 0xFF.
    auto word = [&bytes](int16_t w) {
        const auto u = static_cast<uint16_t>(w);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (const Record& record : records) {
        for (int16_t w : record) {
            word(w);
        }
    }
    // marker = false leaves out the two -1 words that close the list.
    if (marker) {
        word(-1);
        word(-1);
    }
    return bytes;
}

// Two active events and an inactive one, with words whose two bytes differ so that a swapped
// byte shows. Statistics: word 1 in 0x0105..0x0207, word 3 in 0x0203..0x0304, word 0 (1600 and
// 3300) / 16, word 5 100..120, word 6 12..17, word 2 20..33, word 4 150..160.
const std::vector<Record> EVENTS = {
    {1600, 0x0105, 20, 0x0203, 150, 100, 12},
    {3300, 0x0207, 33, 0x0304, 160, 120, 17},
    {4000, 0, 39, 0x0405, 170, 190, 29},
};

class SectorEditorTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        // ScreenTest's own SetUp runs first, and a fatal failure there stops this one.
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        std::vector<std::string> texts = test::sampleTexts();
        texts[CATALOGUE_FILE_NOT_OPENED] = "O%s";
        texts[CATALOGUE_FILE_NOT_RENAMED] = "R%s";
        // The list is padded with empty texts to CATALOGUE_ENTRIES before the write-incomplete and
        // save-busy entries are set.
        texts.resize(CATALOGUE_ENTRIES, "");
        texts[CATALOGUE_WRITE_INCOMPLETE] = "W%s";
        texts[CATALOGUE_SAVE_BUSY] = "B%s";
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        // The dialog keeps its focus between runs, so each test starts on its first control.
        sectorDialog.focused = sectorDialog.first;
        game = folder.path + "/game";
        // The game's files may be in any letter case.
        std::filesystem::create_directories(game + "/S3");
        events = game + "/S3/Events.pc";
        test::writeFile(events, eventBytes(EVENTS));
    }

    int runEditor(int sector = SECTOR) {
        return runSectorEditor(sectorDialog, game.c_str(), table, sector, WINDOW_X, WINDOW_Y);
    }

    // EVENTS.OLD, found whatever its letter case.
    std::string oldEvents() const {
        std::string path;
        // findGameFile must find EVENTS.OLD, written by a save, whatever letter case it has on
        // disk.
        EXPECT_TRUE(findGameFile(game.c_str(), "s3\\EVENTS.OLD", path).ok());
        return path;
    }

    SectorModifications& row() { return table.rows[SECTOR]; }

    static void expectWindowBlack() {
        // Once the editor has left, its whole window must be black again.
        test::expectBlack(WINDOW_X, WINDOW_Y, WINDOW_X + SECTOR_WINDOW_WIDTH_PX,
                          WINDOW_Y + SECTOR_WINDOW_HEIGHT_PX);
    }

    std::string game;
    std::string events;
    SectorTable table{};
};

TEST_F(SectorEditorTest, StepsStayWithinTheLimitsAndAreNeverCutShort) {
    struct Case {
        const char* name;
        int row;
        int16_t start;
        std::vector<Key> keys;
        int16_t expected;
    };
    const Case cases[] = {
        {"+ on a percentage at 100", 0, 100, {PLUS}, 100},
        {"+ on a percentage at 99", 1, 99, {PLUS}, 100},
        {"- on a percentage at 0", 2, 0, {MINUS}, 0},
        {"Page Up at 91", 0, 91, {PAGE_UP}, 91},
        {"Page Up at 90", 0, 90, {PAGE_UP}, 100},
        {"Page Down at 9", 1, 9, {PAGE_DOWN}, 9},
        {"Page Down at 10", 1, 10, {PAGE_DOWN}, 0},
        {"+ on an offset at 100", 3, 100, {PLUS}, 100},
        {"- on an offset at -100", 4, -100, {MINUS}, -100},
        {"- on an offset at -99", 4, -99, {MINUS}, -100},
        {"Page Down on an offset at -95", 5, -95, {PAGE_DOWN}, -95},
        {"Page Down on an offset at -90", 5, -90, {PAGE_DOWN}, -100},
        {"Page Up on an offset at 95", 6, 95, {PAGE_UP}, 95},
        {"Page Up on an offset at -5", 6, -5, {PAGE_UP}, 5},
        {"'I' and 'Q' share the codes of Page Up and Page Down",
         3,
         0,
         {{false, 'I'}, {false, 'I'}, {false, 'Q'}},
         10},
        {"other keys do nothing", 3, 7, {{false, 'x'}, {true, KEY_HOME}, {false, '0'}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        // Each case starts from an all-zero table with only the tested row set.
        table = SectorTable{};
        row().values[c.row] = c.start;
        // Down moves the selection from row 0, where every opening starts, to the tested row.
        for (int i = 0; i < c.row; ++i) {
            push(DOWN);
        }
        for (const Key& key : c.keys) {
            push(key);
        }
        std::string shown;
        // The value column is read while the editor is still open, before Esc leaves it.
        headlessPushAction([&] { shown = valueText(c.row); });
        push(ESC);
        EXPECT_EQ(runEditor(), 1);

        EXPECT_EQ(shown, formatted(c.row, c.expected));
        SectorModifications expected{};
        expected.values[c.row] = c.expected;
        // Only the tested row may change.
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            EXPECT_EQ(row().values[i], expected.values[i]) << "row " << i;
        }
    }
}

TEST_F(SectorEditorTest, TheSelectionStopsAtTheFirstAndLastRowAndCarriesTheHighlight) {
    std::vector<int> highlights;
    // Each look queues an action that records the framed row at that point of the input.
    auto look = [&] { headlessPushAction([&] { highlights.push_back(highlightedRow()); }); };
    look();
    push(UP); // nothing above row 0
    push(PLUS);
    look();
    push(DOWN);
    look();
    push({false, 'H'}); // the code of Up
    look();
    for (int i = 0; i < 6; ++i) {
        push({false, 'P'}); // the code of Down
    }
    push(DOWN); // nothing below row 6
    push(MINUS);
    look();
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    // 0 at first, still 0 after Up on row 0, 1 after Down, 0 after H, and 6 after six P and a Down
    // that cannot pass the last row.
    EXPECT_EQ(highlights, (std::vector<int>{0, 0, 1, 0, 6}));
    SectorModifications expected{};
    // Plus landed on row 0 and minus on row 6, so the edits followed the highlight.
    expected.values[0] = 1;
    expected.values[6] = -1;
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        EXPECT_EQ(row().values[i], expected.values[i]) << "row " << i;
    }
}

TEST_F(SectorEditorTest, ShowsTheHeaderTheRowsAndTheStatistics) {
    // The values 5, 100, 0, -7, 0, 100, -100 are drawn in the formats that formatted() gives.
    table.rows[SECTOR] = SectorModifications{{5, 100, 0, -7, 0, 100, -100}};
    std::vector<std::string> lines;
    headlessPushAction([&] {
        lines.push_back(textAt(WINDOW_X + 13, WINDOW_Y + 13, 31));
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            lines.push_back(rowText(i));
        }
    });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    // Small letters are drawn as capitals; the labels are entries 3 to 9, cut or padded to 18.
    const std::vector<std::string> expected = {
        "SECTOR 3          MODIF MIN MAX", "E3                   5% 261 519",
        "E4                 100% 515 772", "E5                   0% 100 206",
        "E6                   -7 100 120", "E7                   +0  12  17",
        "E8                 +100  20  33", "E9                 -100 150 160",
    };
    // The minimum and maximum come from the active events only: 261 and 519 are 0x0105 and 0x0207,
    // 515 and 772 are 0x0203 and 0x0304, and 100 and 206 are 1600 / 16 and 3300 / 16 rounded down;
    // the inactive event's values appear nowhere.
    EXPECT_EQ(lines, expected);
}

TEST_F(SectorEditorTest, ValuesBeyondTheLimitsAreHeldAtOpeningAndStaySo) {
    // As a rovan.cfg written by another program could leave them.
    table.rows[SECTOR] = SectorModifications{{-5, 300, 101, 246, -101, -32768, 32767}};
    table.rows[0] = SectorModifications{{246, 0, 0, 0, 0, 0, 0}};
    std::string shown;
    headlessPushAction([&] {
        shown.clear();
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            shown += valueText(i);
        }
    });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    // Held at opening: -5 to 0, 300 and 101 to 100, 246 to +100, -101 and -32768 to -100, and
    // 32767 to +100.
    EXPECT_EQ(shown, "  0%100%100%+100-100-100+100");
    const SectorModifications held{{0, 100, 100, 100, -100, -100, 100}};
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        EXPECT_EQ(row().values[i], held.values[i]) << "row " << i;
    }
    EXPECT_EQ(table.rows[0].values[0], 246) << "other sectors are left alone";
}

TEST_F(SectorEditorTest, AMissingEventFileIsReportedNothingIsDrawnAndTheRowIsStillHeld) {
    std::filesystem::remove(events);
    table.rows[SECTOR].values[3] = 246;
    std::string text;
    uint8_t accent = 0;
    test::pushReadBox(accent, text);
    // Without EVENTS.PC the editor returns 0 after its error box.
    EXPECT_EQ(runEditor(), 0);

    EXPECT_EQ(accent, ACCENT_ERROR);
    ASSERT_FALSE(text.empty());
    // O is the letter that SetUp gave the file-not-opened entry.
    EXPECT_EQ(text[0], 'O');
    // The box names the file in capitals, though the file removed was Events.pc.
    EXPECT_NE(text.find("EVENTS.PC"), std::string::npos) << text;
    // The value is held at 100 even though nothing was drawn.
    EXPECT_EQ(row().values[3], 100);
    expectWindowBlack();
}

TEST_F(SectorEditorTest, LeavingKeepsTheChangesAndLeavesTheEventFileAlone) {
    const std::vector<uint8_t> before = test::readFile(events);
    // Down then Page Up sets row 1 to 10; three more Downs reach row 4, where minus gives -1.
    push(DOWN);
    push(PAGE_UP);
    push(DOWN);
    push(DOWN);
    push(DOWN);
    push(MINUS);
    push({false, 'S'}); // only the small s saves
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(row().values[1], 10);
    EXPECT_EQ(row().values[4], -1);
    EXPECT_EQ(test::readFile(events), before);
    // Leaving without a save makes no EVENTS.OLD.
    EXPECT_TRUE(isMissingFile(gameFileExists(game.c_str(), "s3\\EVENTS.OLD")));
    expectWindowBlack();

    // The next opening starts from the changed row, on row 0.
    push(PLUS);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(row().values[0], 1);
    EXPECT_EQ(row().values[1], 10);
}

TEST_F(SectorEditorTest, EachSaveRewritesTheFileAndConfirmsWhileTheStatisticsStay) {
    const std::vector<uint8_t> original = test::readFile(events);
    // Offsets only: percentages of 0 never change an event, whatever the draws.
    push(DOWN);
    push(DOWN);
    push(DOWN);
    push(PAGE_UP); // word 5 + 10
    push(DOWN);
    push(DOWN);
    push(PLUS); // word 2 + 1
    uint8_t firstAccent = 0;
    std::string firstText;
    // Each save shows a confirmation box that is read and closed; the file is read between the two
    // saves.
    test::pushKeyAndReadBox(SAVE, firstAccent, firstText);
    std::vector<uint8_t> afterFirst;
    headlessPushAction([&] { afterFirst = test::readFile(events); });
    uint8_t secondAccent = 0;
    std::string secondText;
    test::pushKeyAndReadBox(SAVE, secondAccent, secondText);
    std::vector<std::string> rows;
    headlessPushAction([&] {
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            rows.push_back(rowText(i));
        }
    });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(firstAccent, ACCENT_CONFIRMATION);
    // E10 is catalogue entry 10 as the sample texts give it.
    EXPECT_EQ(firstText, "E10");
    EXPECT_EQ(secondAccent, ACCENT_CONFIRMATION);
    // Each save adds the offsets to the file as it then is, so the first event's word 5 goes 100,
    // 110, 120 and its word 2 goes 20, 21, 22.
    const std::vector<Record> once = {
        {1600, 0x0105, 21, 0x0203, 150, 110, 12},
        {3300, 0x0207, 34, 0x0304, 160, 130, 17},
        EVENTS[2], // inactive: copied as it was
    };
    const std::vector<Record> twice = {
        {1600, 0x0105, 22, 0x0203, 150, 120, 12},
        {3300, 0x0207, 35, 0x0304, 160, 140, 17},
        EVENTS[2],
    };
    EXPECT_EQ(afterFirst, eventBytes(once));
    EXPECT_EQ(test::readFile(events), eventBytes(twice));
    // The second save moved the first save's result to EVENTS.OLD.
    EXPECT_EQ(test::readFile(oldEvents()), eventBytes(once));
    EXPECT_NE(afterFirst, original);
    // The minimum and maximum columns are those read at opening.
    ASSERT_EQ(rows.size(), 7u);
    // Word 5 in the file reached 140, yet the row still shows the 100..120 range read at opening.
    EXPECT_EQ(rows[3], "E6                  +10 100 120");
    EXPECT_EQ(rows[5], "E8                   +1  20  33");
}

// Another program (rovan-tool apply-events, a second editor) rewrites EVENTS.PC while the table
// is open: a save applies the modifications to the file as it is then, so nothing of that
// change is lost, and EVENTS.OLD holds that version.
TEST_F(SectorEditorTest, ASaveAppliesToTheEventsAsTheyAreThen) {
    std::vector<Record> other = EVENTS;
    other[0][2] = 5;
    // The first event's word 2 changes and a fourth active event is added, neither of which the
    // editor has seen.
    other.push_back({2000, 3, 7, 0x0101, 10, 11, 12});
    push(DOWN);
    push(DOWN);
    push(DOWN);
    push(PAGE_UP); // word 5 + 10
    // The rewrite happens after the editor opened and before s is pressed.
    headlessPushAction([&] { test::writeFile(events, eventBytes(other)); });
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(accent, ACCENT_CONFIRMATION);
    std::vector<Record> applied = other;
    // Only records whose word 1 is not 0 get the +10: the new one goes from 11 to 21 and the
    // inactive one keeps 190.
    for (Record& record : applied) {
        if (record[1] != 0) {
            record[5] = static_cast<int16_t>(record[5] + 10);
        }
    }
    EXPECT_EQ(test::readFile(events), eventBytes(applied));
    EXPECT_EQ(test::readFile(oldEvents()), eventBytes(other));
}

TEST_F(SectorEditorTest, EnterActsThroughTheFocusedButtonAndTheFocusIsKept) {
    const std::vector<uint8_t> before = test::readFile(events);
    push(ENTER); // the table area: nothing
    push(TAB);   // previous row
    push(TAB);   // next row
    // Three Enters on the next-row button move the selection from row 0 to row 3.
    push(ENTER);
    push(ENTER);
    push(ENTER); // row 3, an offset
    push(TAB);   // add 1
    // Add 1 twice, subtract 1 once and add 10 once leave row 3 at 11.
    push(ENTER);
    push(ENTER);
    push(TAB); // subtract 1
    push(ENTER);
    push(TAB); // add 10
    push(ENTER);
    push(TAB); // subtract 10
    push(TAB); // save
    std::vector<uint8_t> unsaved;
    // Moving the focus to save writes nothing; the file is read before Enter presses it.
    headlessPushAction([&] { unsaved = test::readFile(events); });
    push(ENTER);
    uint8_t accent = 0;
    headlessPushAction([&] { accent = headlessPixel(test::BOX_ACCENT_X, test::BOX_ACCENT_Y); });
    // Any key closes the confirmation box.
    push(ANY);
    push(TAB); // leave
    push(ENTER);
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(unsaved, before);
    EXPECT_EQ(accent, ACCENT_CONFIRMATION);
    EXPECT_EQ(row().values[3], 11);
    // Word 5 of each active event gains 11: 100 to 111 and 120 to 131.
    const std::vector<Record> saved = {
        {1600, 0x0105, 20, 0x0203, 150, 111, 12},
        {3300, 0x0207, 33, 0x0304, 160, 131, 17},
        EVENTS[2],
    };
    EXPECT_EQ(test::readFile(events), eventBytes(saved));
    EXPECT_EQ(test::readFile(oldEvents()), before);
    expectWindowBlack();

    // The focus stayed on the leave button.
    push(ENTER);
    // Enter on the kept focus leaves at once with 1.
    EXPECT_EQ(runEditor(), 1);
    row().values[0] = 20;
    // Two Shift-Tabs back from leave pass save and reach subtract 10, so row 0 goes from 20 to 10.
    push(SHIFT_TAB);
    push(SHIFT_TAB); // subtract 10
    push(ENTER);
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(row().values[0], 10);
}

// A save that fails shows the box that says what failed and names the file; the editor stays
// open and EVENTS.PC keeps its events.
TEST_F(SectorEditorTest, ASaveThatFailsShowsItsBox) {
    const std::vector<uint8_t> original = test::readFile(events);
    const std::string level = game + "/S3/";
    // A second lock on the game directory, held only during the first case.
    GameLock other;
    std::optional<test::ScopedWriteFault> fault;
    // before runs as a queued action once the editor is open and after once the box is closed; box
    // is the expected text, a catalogue letter followed by a path.
    const struct {
        const char* what;
        std::function<void()> before;
        std::function<void()> after;
        std::string box;
    } cases[] = {
        {"another save under way",
         [&] { ASSERT_TRUE(lockGameDirectory(game.c_str(), other).ok()); },
         [&] { unlockGameDirectory(other); }, "B" + game},
        {"EVENTS.NEW cannot be created",
         [&] { std::filesystem::create_directory(level + "Events.new"); },
         [&] { std::filesystem::remove(level + "Events.new"); }, "O" + level + "Events.new"},
        {"a write fails", [&] { fault.emplace(0, EIO); }, [&] { fault.reset(); },
         "W" + level + "Events.new"},
        {"EVENTS.OLD cannot be made",
         [&] { std::filesystem::create_directories(level + "Events.old/inside"); },
         [&] { std::filesystem::remove_all(level + "Events.old"); }, "R" + events},
    };
    // A directory named Events.new keeps the new file from being opened, and a non-empty directory
    // named Events.old makes the step that moves EVENTS.PC aside fail, which the box reports with
    // EVENTS.PC's own path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        // Each case starts on the first control again, as SetUp left it.
        sectorDialog.focused = sectorDialog.first;
        uint8_t accent = 0;
        std::string text;
        headlessPushAction(c.before);
        test::pushKeyAndReadBox(SAVE, accent, text);
        headlessPushAction(c.after);
        push(ESC);
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(text, c.box);
        // EVENTS.PC keeps its original bytes in every case.
        EXPECT_EQ(test::readFile(events), original);
        // Any Events.new left by a case is removed before the next one.
        std::filesystem::remove(level + "Events.new");
    }
}

TEST_F(SectorEditorTest, TheButtonsShowTheButtonIconsOfTheDataFile) {
    std::vector<int> shown;
    headlessPushAction([&] { shown = test::iconColours(sectorDialog); });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    // Icon i in colour 20 + i: previous and next row (6, 7), add and subtract 1 (0, 1) and 10
    // (2, 3), save (9), leave (8); the table has none.
    EXPECT_EQ(shown, (std::vector<int>{26, 27, 20, 21, 22, 23, 29, 28}));
}

} // namespace
} // namespace rovan
