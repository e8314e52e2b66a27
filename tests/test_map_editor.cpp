#include "app/backup_box.h"
#include "app/map_editor.h"
#include "app/map_edits.h"
#include "app/map_overview.h"
#include "app/messages.h"
#include "app/tile_page.h"
#include "base/file_io.h"
#include "formats/catalogue.h"
#include "formats/map_file.h"
#include "formats/tile_set.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#endif

namespace rovan {
namespace {

using test::Key;
using test::push;
using namespace test::keys;

constexpr Key SPACE{false, KEY_SPACE};
constexpr Key SAVE{false, KEY_SMALL_S};
constexpr Key DELETE_KEY{true, KEY_DELETE};
constexpr Key LEFT{true, KEY_LEFT};
constexpr Key RIGHT{true, KEY_RIGHT};
constexpr Key HOME{true, KEY_HOME};
constexpr Key END{true, KEY_END};
constexpr Key ANY{false, 'x'};
constexpr Key F1{true, KEY_F1};

constexpr Key ctrl(char letter) {
    return Key{false, controlKey(letter)};
}

constexpr int GLYPH_ADVANCE_PX = 4; // the 3 x 3 test font and one pixel of spacing

std::string textAt(int x, int y, int length) {
    return test::fontTextAt(x, y, length, GLYPH_ADVANCE_PX);
}
constexpr uint8_t MARKER = 77; // a colour that neither tiles nor the editor draw

// Tile pixels: row 0 spells the tile number in binary (column c is bit c: colour number 7,
// palette 15, for a 1; colour number 4, palette 9, for a 0); rows 1 to 15 are colour number 2,
// palette 12. No pixel is black, so the stars never touch a tile.
constexpr uint8_t BIT_SET = 15;
constexpr uint8_t BIT_CLEAR = 9;
constexpr uint8_t TILE_BODY = 12;

std::vector<uint8_t> tileRecord(int number) {
    std::vector<uint8_t> record(TILE_RECORD_BYTES);
    for (int row = 0; row < TILE_SIZE_PX; ++row) {
        uint16_t planes[4] = {};
        for (int x = 0; x < TILE_SIZE_PX; ++x) {
            int colour = 2;
            if (row == 0) {
                colour = ((number >> x) & 1) != 0 ? 7 : 4;
            }
            for (int p = 0; p < 4; ++p) {
                if (((colour >> p) & 1) != 0) {
                    planes[p] = static_cast<uint16_t>(planes[p] | (0x8000 >> x));
                }
            }
        }
        for (int p = 0; p < 4; ++p) {
            const size_t at = 8 * static_cast<size_t>(row) + 2 * static_cast<size_t>(p);
            record[at] = static_cast<uint8_t>(planes[p] >> 8);
            record[at + 1] = static_cast<uint8_t>(planes[p]);
        }
    }
    return record;
}

std::vector<uint8_t> tileFile(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> record = tileRecord(i);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The number of the tile drawn with its top left corner at (x, y), or -1 when no whole tile of
// the fixture is there.
int tileAt(int x, int y) {
    int number = 0;
    for (int c = 0; c < TILE_SIZE_PX; ++c) {
        const uint8_t pixel = headlessPixel(x + c, y);
        if (pixel == BIT_SET) {
            number |= 1 << c;
        } else if (pixel != BIT_CLEAR) {
            return -1;
        }
    }
    if (headlessPixel(x, y + 1) != TILE_BODY || headlessPixel(x + 15, y + 15) != TILE_BODY) {
        return -1;
    }
    return number;
}

int slotX(int slot) {
    return PICKER_SLOT_X + PICKER_SLOT_STEP_PX * (slot % PICKER_COLUMNS);
}
int slotY(int slot) {
    return PICKER_SLOT_Y + PICKER_SLOT_STEP_PX * (slot / PICKER_COLUMNS);
}
bool slotOutlined(int slot) {
    const int x = slotX(slot);
    const int y = slotY(slot);
    return headlessPixel(x + 1, y + 1) == PICKER_OUTLINE_COLOUR &&
           headlessPixel(x + 14, y + 14) == PICKER_OUTLINE_COLOUR &&
           headlessPixel(x + 2, y + 2) == TILE_BODY;
}
bool cursorFrameAt(int column, int viewRow) {
    const int x = TILE_SIZE_PX * column;
    const int y = TILE_SIZE_PX * viewRow;
    return headlessPixel(x + 2, y + 2) == MAP_CURSOR_COLOUR &&
           headlessPixel(x + 13, y + 13) == MAP_CURSOR_COLOUR &&
           headlessPixel(x + 1, y + 1) == TILE_BODY && headlessPixel(x + 3, y + 3) == TILE_BODY;
}

// What the picker shows: the tile in each slot (-1 for a slot filled in colour 8 or anything
// else) and the one outlined slot's tile (-1 when there is no single one).
struct Picker {
    std::vector<int> slots;
    int selected = -1;
};

Picker pickerNow() {
    Picker picker;
    int outlined = 0;
    for (int slot = 0; slot < PICKER_PAGE_TILES; ++slot) {
        const int x = slotX(slot);
        const int y = slotY(slot);
        const bool grey = headlessPixel(x, y) == PICKER_EMPTY_SLOT_COLOUR &&
                          headlessPixel(x + 15, y + 15) == PICKER_EMPTY_SLOT_COLOUR &&
                          headlessPixel(x + 7, y + 7) == PICKER_EMPTY_SLOT_COLOUR;
        picker.slots.push_back(grey ? -1 : tileAt(x, y));
        if (slotOutlined(slot)) {
            ++outlined;
            picker.selected = tileAt(x, y);
        }
    }
    if (outlined != 1) {
        picker.selected = -1;
    }
    return picker;
}

// The view as the screen shows it: the tile in column 0 of the window's top row, the row
// counter, and the cursor frame's place.
struct View {
    int topTile = -1;
    std::string counter;
    int cursorColumn = -1;
    int cursorViewRow = -1;
};

View viewNow() {
    View view;
    view.topTile = tileAt(0, 0);
    view.counter = textAt(MAP_INFO_TEXT_X, MAP_ROW_COUNTER_Y, 7);
    for (int r = 0; r < MAP_VIEW_ROWS; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            if (cursorFrameAt(c, r)) {
                view.cursorColumn = c;
                view.cursorViewRow = r;
            }
        }
    }
    return view;
}

std::string counterText(int row) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%03d/300", row + 1);
    return text;
}

// A map whose column 0 of row r holds tile r (with attribute bits that differ from row to
// row), and whose other cells hold tile (r + c) % 300.
LevelMap rowNumberedMap() {
    LevelMap map{};
    for (int r = 0; r < MAP_ROWS; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            const int tile = (r + c) % MAP_ROWS;
            mapCell(map, r, c) = static_cast<uint16_t>((tile << MAP_TILE_SHIFT) | (r & 0x3F));
        }
    }
    return map;
}

std::vector<uint8_t> mapBytes(const LevelMap& map) {
    std::vector<uint8_t> bytes;
    encodeMapFile(map, bytes);
    return bytes;
}

LevelMap readBack(const std::string& path) {
    const std::vector<uint8_t> bytes = test::readFile(path);
    LevelMap map{};
    decodeMapFile(bytes.data(), bytes.size(), map);
    return map;
}

// The files this process holds open: its descriptors. On Windows, whose system keeps no list of
// them for the process, the C runtime's descriptors, which every file of the program is.
int openFileCount() {
    int count = 0;
#ifdef _WIN32
    constexpr int DESCRIPTORS_MAX = 2048;
    for (int fd = 0; fd < DESCRIPTORS_MAX; ++fd) {
        count += _get_osfhandle(fd) != -1 ? 1 : 0;
    }
#else
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
#endif
    return count;
}

class MapEditorTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        std::vector<std::string> texts = test::sampleTexts();
        texts[CATALOGUE_FILE_NOT_OPENED] = "O%s";
        texts[CATALOGUE_MAP_LABEL] = "LB";
        texts[CATALOGUE_MAP_SAVED] = "K%s";
        texts.push_back("W%s");             // entry 104
        texts.push_back("X%s");             // entry 105
        texts.push_back("T%s");             // entry 106
        texts.push_back("D%s");             // entry 107
        texts.push_back("B%s");             // entry 108
        texts.push_back("C%s");             // entry 109
        texts.push_back("R");               // entry 110
        texts.push_back("HELP LINE\nNEXT"); // entry 111
        texts.push_back("F%s");             // entry 112
        texts.push_back("U");               // entry 113
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        mapEditorDialog.focused = mapEditorDialog.first;
        game = folder.path + "/game";
        // The game's files may be in any letter case.
        std::filesystem::create_directories(game + "/S2");
        mapPath = game + "/S2/Map.CMP";
        tilePath = game + "/S2/MODS.vga";
    }
    void TearDown() override {
        ScreenTest::TearDown();
        mapEditorDialog.focused = mapEditorDialog.first;
    }

    void writeFixture(const LevelMap& map, int tiles) {
        test::writeFile(mapPath, mapBytes(map));
        test::writeFile(tilePath, tileFile(tiles));
    }

    // Sector index 1: the level directory s2.
    int runEditor() { return runMapEditor(mapEditorDialog, game.c_str(), 1); }

    // The map that map.cmp holds after the editor opened `original` (and a full tile set), took
    // these keys, saved with S and was left.
    LevelMap savedAfter(const LevelMap& original, const std::vector<Key>& keys) {
        headlessReset();
        writeFixture(original, MAP_ROWS);
        for (const Key& key : keys) {
            push(key);
        }
        uint8_t accent = 0;
        std::string text;
        test::pushKeyAndReadBox(SAVE, accent, text);
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        return readBack(mapPath);
    }

    std::string game;
    std::string mapPath;
    std::string tilePath;
};

TEST_F(MapEditorTest, OpensOnTheLastTenRowsWithTheFirstPickerPage) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    std::vector<int> windowColumn0;
    int cellRow9Column7 = -1;
    View view;
    Picker picker;
    std::string sectorLine;
    std::string label;
    headlessPushAction([&] {
        for (int r = 0; r < MAP_VIEW_ROWS; ++r) {
            windowColumn0.push_back(tileAt(0, TILE_SIZE_PX * r));
        }
        cellRow9Column7 = tileAt(7 * TILE_SIZE_PX, 9 * TILE_SIZE_PX);
        view = viewNow();
        picker = pickerNow();
        sectorLine = textAt(MAP_INFO_TEXT_X, MAP_SECTOR_LINE_Y, 1) +
                     textAt(MAP_INFO_TEXT_X + 7 * GLYPH_ADVANCE_PX, MAP_SECTOR_LINE_Y, 1);
        label = textAt(MAP_INFO_TEXT_X, MAP_LABEL_LINE_Y, 2);
    });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    const std::vector<int> rows = {290, 291, 292, 293, 294, 295, 296, 297, 298, 299};
    EXPECT_EQ(windowColumn0, rows);
    EXPECT_EQ(cellRow9Column7, 299 + 7 - MAP_ROWS);
    EXPECT_EQ(view.cursorColumn, 0);
    EXPECT_EQ(view.cursorViewRow, 9);
    EXPECT_EQ(view.counter, "300/300");
    EXPECT_EQ(picker.selected, 0);
    for (int slot = 0; slot < PICKER_PAGE_TILES; ++slot) {
        EXPECT_EQ(picker.slots[static_cast<size_t>(slot)], slot);
    }
    EXPECT_EQ(sectorLine, "S2");
    EXPECT_EQ(label, "LB");
}

TEST_F(MapEditorTest, KeysAndButtonsMoveTheViewAndTheCursor) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    const Key H{false, 'H'}, P{false, 'P'}, K{false, 'K'}, M{false, 'M'}, G{false, 'G'},
        O{false, 'O'}, I{false, 'I'}, Q{false, 'Q'};
    const std::vector<Key> up14(14, UP);
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int viewTop;
        int cursorRow;
        int cursorColumn;
    };
    std::vector<Case> cases = {
        {"End: the top row of the last view", {END}, 290, 290, 0},
        {"Home: row 0", {HOME}, 0, 0, 0},
        {"G and O act as Home and End", {G, O}, 290, 290, 0},
        {"G", {G}, 0, 0, 0},
        {"Up inside the view does not scroll", {UP, UP}, 290, 297, 0},
        {"Up on the view's top row scrolls by one", std::vector<Key>(10, UP), 289, 289, 0},
        {"Up on row 0 does nothing", {HOME, UP}, 0, 0, 0},
        {"Down on the view's bottom row scrolls by one",
         {HOME, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN},
         1,
         10,
         0},
        {"Down on row 299 does nothing", {DOWN}, 290, 299, 0},
        {"H and P act as Up and Down", {H, H, P}, 290, 298, 0},
        {"Page Up steps ten rows", {PAGE_UP}, 280, 289, 0},
        {"I acts as Page Up, Q as Page Down", {I, I, Q}, 280, 289, 0},
        {"Page Down at view top 290 does nothing", {PAGE_DOWN}, 290, 299, 0},
        {"Left and Right move the cursor's column", {RIGHT, RIGHT, RIGHT, LEFT}, 290, 299, 2},
        {"K and M act as Left and Right", {M, M, K}, 290, 299, 1},
        {"Left at column 0 does nothing", {LEFT}, 290, 299, 0},
        {"Right stops at column 19", std::vector<Key>(25, RIGHT), 290, 299, 19},
        // Tab moves along the ring: 5 view one row up, 6 down, 7 ten up, 9 top, 10 bottom.
        {"the view-up button", {TAB, TAB, TAB, TAB, ENTER}, 289, 298, 0},
        {"the ten-rows-up button", {TAB, TAB, TAB, TAB, TAB, TAB, ENTER}, 280, 289, 0},
        {"the top button", {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, ENTER}, 0, 0, 0},
        {"the bottom button after Home",
         {HOME, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, ENTER},
         290,
         290,
         0},
        {"the view-down button after Home", {HOME, TAB, TAB, TAB, TAB, TAB, ENTER}, 1, 1, 0},
        {"Enter on the map window places and does not move", {ENTER}, 290, 299, 0},
    };
    // Page Up with the view top at 5 and Page Down at 285 do nothing.
    std::vector<Key> atFive = {HOME};
    atFive.insert(atFive.end(), 14, DOWN);
    cases.push_back({"view top 5", atFive, 5, 14, 0});
    atFive.push_back(PAGE_UP);
    cases.push_back({"view top 5, Page Up", atFive, 5, 14, 0});
    std::vector<Key> at285 = up14;
    cases.push_back({"view top 285", at285, 285, 285, 0});
    at285.push_back(PAGE_DOWN);
    cases.push_back({"view top 285, Page Down", at285, 285, 285, 0});
    at285.push_back(PAGE_UP);
    cases.push_back({"view top 285, Page Up", at285, 275, 275, 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        for (const Key& key : c.keys) {
            push(key);
        }
        View view;
        headlessPushAction([&] { view = viewNow(); });
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(view.topTile, c.viewTop);
        EXPECT_EQ(view.counter, counterText(c.cursorRow));
        EXPECT_EQ(view.cursorViewRow, c.cursorRow - c.viewTop);
        EXPECT_EQ(view.cursorColumn, c.cursorColumn);
    }
}

TEST_F(MapEditorTest, ThePickerPagesAndStepsWithinTheTiles) {
    writeFixture(LevelMap{}, 25);
    const Key K{false, 'K'}, M{false, 'M'};
    // From the map window: Tab, Enter is the previous page, Tab, Tab, Enter the next page;
    // three Tabs reach the picker.
    const std::vector<Key> nextPage = {TAB, TAB, ENTER};
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int selected;
    };
    const std::vector<Key> plus3 = {PLUS, PLUS, PLUS};
    std::vector<Case> cases = {
        {"+ and -", {PLUS, PLUS, PLUS, MINUS}, 2},
        {"- on tile 0 does nothing", {MINUS}, 0},
        {"+ on the last tile does nothing", std::vector<Key>(30, PLUS), 24},
        {"Down on the picker: ten on", {TAB, TAB, TAB, DOWN}, 10},
        {"Down on the picker stops at the last row", {TAB, TAB, TAB, DOWN, DOWN, DOWN}, 20},
        {"Up on the picker: ten back", {TAB, TAB, TAB, DOWN, UP}, 0},
        {"Right and Left on the picker", {TAB, TAB, TAB, RIGHT, RIGHT, LEFT}, 1},
        {"M and K on the picker", {TAB, TAB, TAB, M, M, K}, 1},
        {"Right on the picker at the last tile",
         {TAB, TAB, TAB, DOWN, DOWN, M, M, M, M, M, RIGHT},
         24},
        {"Enter on the picker does nothing", {TAB, TAB, TAB, ENTER}, 0},
    };
    std::vector<Key> from3 = plus3;
    from3.insert(from3.end(), nextPage.begin(), nextPage.end());
    cases.push_back({"next page from tile 3", from3, 23});
    std::vector<Key> from5 = {PLUS, PLUS, PLUS, PLUS, PLUS, TAB, TAB, ENTER};
    cases.push_back({"next page from tile 5 does nothing", from5, 5});
    std::vector<Key> back = from3;
    back.push_back(SHIFT_TAB);
    back.push_back(ENTER);
    cases.push_back({"previous page from 23", back, 3});
    cases.push_back({"previous page from 3 does nothing", {PLUS, PLUS, PLUS, TAB, ENTER}, 3});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        for (const Key& key : c.keys) {
            push(key);
        }
        Picker picker;
        headlessPushAction([&] { picker = pickerNow(); });
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(picker.selected, c.selected);
        const int first = c.selected / PICKER_PAGE_TILES * PICKER_PAGE_TILES;
        for (int slot = 0; slot < PICKER_PAGE_TILES; ++slot) {
            const int tile = first + slot;
            EXPECT_EQ(picker.slots[static_cast<size_t>(slot)], tile < 25 ? tile : -1)
                << "slot " << slot;
        }
    }
}

// A cell can name tiles 0 to 1023 only, so the picker stops at tile 1023 of a larger file.
TEST_F(MapEditorTest, ThePickerOffersNoTileACellCannotHold) {
    writeFixture(LevelMap{}, 1100);
    std::vector<Key> keys;
    for (int i = 0; i < 51; ++i) { // pages 1 to 51: tile 1020
        keys.insert(keys.end(), {TAB, TAB, ENTER, SHIFT_TAB, SHIFT_TAB});
    }
    keys.insert(keys.end(), {TAB, TAB, ENTER, PLUS, PLUS, PLUS, PLUS, PLUS, SPACE});
    for (const Key& key : keys) {
        push(key);
    }
    Picker picker;
    headlessPushAction([&] { picker = pickerNow(); });
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(picker.selected, 1023);
    EXPECT_EQ(picker.slots[3], 1023);
    for (int slot = 4; slot < PICKER_PAGE_TILES; ++slot) {
        EXPECT_EQ(picker.slots[static_cast<size_t>(slot)], -1) << slot;
    }
    EXPECT_EQ(accent, ACCENT_CONFIRMATION);
    EXPECT_EQ(mapCell(readBack(mapPath), 299, 0), 0xFFC0);
}

TEST_F(MapEditorTest, PlacingAndClearingChangeOnlyTheCellAndSavingWritesTheMap) {
    LevelMap original = rowNumberedMap();
    mapCell(original, 299, 1) = static_cast<uint16_t>((5 << MAP_TILE_SHIFT) | 0x2A);
    mapCell(original, 299, 2) = 0x0015; // tile 0 with attribute bits only
    writeFixture(original, MAP_ROWS);

    const Key S{false, 'S'};
    const Key ctrlLeft{true, 115};
    const Key ctrlO{false, 15};
    push(SPACE); // (299, 0): tile 0 placed, empty
    push(RIGHT);
    push(PLUS);
    push(PLUS);
    push(PLUS);
    push(SPACE); // (299, 1): tile 3, attribute bits gone
    push(RIGHT);
    push(DELETE_KEY); // (299, 2): empty
    push(UP);
    push(S); // (298, 2): capital S clears like Delete
    push(UP);
    push(TAB);
    push(ctrlO); // Ctrl+O: back to the map window
    push(ENTER); // (297, 2): tile 3 by Enter on the map window
    int shown = -1;
    headlessPushAction([&] { shown = tileAt(2 * TILE_SIZE_PX, 7 * TILE_SIZE_PX); });
    uint8_t firstAccent = 0;
    std::string firstText;
    test::pushKeyAndReadBox(SAVE, firstAccent, firstText);
    std::vector<uint8_t> afterFirst;
    headlessPushAction([&] {
        afterFirst = test::readFile(mapPath);
        test::writeFile(mapPath, {});
    });
    push(LEFT);
    push(SPACE); // (297, 1): tile 3
    // map.cmp emptied by another program since the first save: the save asks, Enter saves.
    uint8_t changedAccent = 0;
    std::string changedText;
    test::pushKeyAndReadBox(ctrlLeft, changedAccent, changedText, ENTER);
    uint8_t secondAccent = 0;
    std::string secondText;
    test::pushReadBox(secondAccent, secondText);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(changedText, "F" + mapPath);

    LevelMap expected = original;
    mapCell(expected, 299, 0) = 0;
    mapCell(expected, 299, 1) = 3 << MAP_TILE_SHIFT;
    mapCell(expected, 299, 2) = 0;
    mapCell(expected, 298, 2) = 0;
    mapCell(expected, 297, 2) = 3 << MAP_TILE_SHIFT;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(firstAccent, ACCENT_CONFIRMATION);
    EXPECT_EQ(firstText, "K" + mapPath);
    EXPECT_EQ(afterFirst, mapBytes(expected));
    mapCell(expected, 297, 1) = 3 << MAP_TILE_SHIFT;
    EXPECT_EQ(secondAccent, ACCENT_CONFIRMATION);
    EXPECT_EQ(test::readFile(mapPath), mapBytes(expected));
}

TEST_F(MapEditorTest, LeavingDropsChangesClosesTheTileFileAndKeepsTheFocus) {
    const LevelMap original = rowNumberedMap();
    writeFixture(original, MAP_ROWS);
    const std::vector<uint8_t> before = test::readFile(mapPath);
    const int filesBefore = openFileCount();

    push(DELETE_KEY);
    push(SHIFT_TAB); // the leave button
    uint8_t accent = 0;
    std::string question;
    test::pushKeyAndReadBox(ENTER, accent, question, NO);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(question, "U");
    EXPECT_EQ(test::readFile(mapPath), before);
    EXPECT_EQ(openFileCount(), filesBefore);

    // The next opening starts on the leave button, so Enter leaves at once.
    bool leaveFocused = false;
    headlessPushAction(
        [&] { leaveFocused = headlessPixel(307, 181) == 14 && headlessPixel(307, 197) == 4; });
    push(ENTER);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_TRUE(leaveFocused);
    EXPECT_EQ(openFileCount(), filesBefore);
}

// Leaving with changes not saved asks: s saves and leaves, n leaves without saving, Esc goes
// back to the map; both letter cases answer. Without changes (none made, all saved, or all
// undone) Esc leaves at once.
TEST_F(MapEditorTest, LeavingWithChangesNotSavedAsks) {
    const LevelMap original = rowNumberedMap();
    LevelMap cleared = original;
    mapCell(cleared, 299, 0) = 0;
    const Key ctrlZ{false, controlKey('Z')};
    const struct {
        const char* what;
        std::vector<Key> keys; // after which the editor must have closed
        int questions;         // boxes that asked
        const LevelMap& saved; // what map.cmp holds then
    } cases[] = {
        {"no change", {ESC}, 0, original},
        {"a change undone", {DELETE_KEY, ctrlZ, ESC}, 0, original},
        {"saved, then Esc", {DELETE_KEY, SAVE, SPACE, ESC}, 0, cleared},
        {"n", {DELETE_KEY, ESC, NO}, 1, original},
        {"N", {DELETE_KEY, ESC, {false, 'N'}}, 1, original},
        {"s", {DELETE_KEY, ESC, SAVE, SPACE}, 1, cleared},
        {"S, as Caps Lock gives it", {DELETE_KEY, ESC, {false, 'S'}, SPACE}, 1, cleared},
        {"Esc goes back, other keys do nothing",
         {DELETE_KEY, ESC, SPACE, ESC, UP, ESC, NO},
         2,
         original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        writeFixture(original, MAP_ROWS);
        int questions = 0;
        test::pushCountingQuestions(c.keys, questions);
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(test::readFile(mapPath), mapBytes(c.saved));
    }
}

// Another program (rovan-tool import-map) replaces map.cmp while the editor is open: a save
// names the file and asks. Esc goes back with nothing written; Enter saves over it, and the
// other program's map goes to the backups first. A map.cmp that is gone asks the same way.
TEST_F(MapEditorTest, AMapChangedMeanwhileIsSavedOverOnlyWhenAsked) {
    const LevelMap original = rowNumberedMap();
    LevelMap imported = original;
    mapCell(imported, 10, 10) = 7 << MAP_TILE_SHIFT;
    LevelMap mine = original;
    mapCell(mine, 299, 0) = 0;
    const struct {
        const char* what;
        std::function<void()> change;
        std::string box;
        std::vector<uint8_t> afterEsc;
    } cases[] = {
        {"replaced", [&] { test::writeFile(mapPath, mapBytes(imported)); }, "F" + mapPath,
         mapBytes(imported)},
        {"gone", [&] { std::filesystem::remove(mapPath); }, "F" + game + "/S2/map.cmp", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        std::filesystem::remove_all(BACKUP_FOLDER_NAME);
        startBackupRun();
        writeFixture(original, MAP_ROWS);
        push(DELETE_KEY);
        headlessPushAction(c.change);
        uint8_t accent = 0;
        std::string text;
        test::pushKeyAndReadBox(SAVE, accent, text, ESC);
        bool thereAfterEsc = false;
        std::vector<uint8_t> afterEsc;
        headlessPushAction([&] {
            thereAfterEsc =
                std::filesystem::exists(mapPath) || std::filesystem::exists(game + "/S2/map.cmp");
            afterEsc = thereAfterEsc ? test::readFile(mapPath) : std::vector<uint8_t>{};
        });
        std::string again;
        test::pushKeyAndReadBox(SAVE, accent, again, ENTER);
        uint8_t savedAccent = 0;
        std::string savedText;
        test::pushReadBox(savedAccent, savedText);
        push(ESC);
        EXPECT_EQ(runEditor(), 1);

        EXPECT_EQ(text, c.box);
        EXPECT_EQ(again, c.box);
        EXPECT_EQ(afterEsc, c.afterEsc);
        EXPECT_EQ(thereAfterEsc, !c.afterEsc.empty());
        EXPECT_EQ(savedAccent, ACCENT_CONFIRMATION) << savedText;
        const std::string saved = std::filesystem::exists(mapPath) ? mapPath : game + "/S2/map.cmp";
        EXPECT_EQ(test::readFile(saved), mapBytes(mine));
        // The other program's map is among the copies of the run.
        if (!c.afterEsc.empty()) {
            bool kept = false;
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(BACKUP_FOLDER_NAME)) {
                kept = kept || (entry.is_regular_file() &&
                                test::readFile(entry.path().string()) == c.afterEsc);
            }
            EXPECT_TRUE(kept);
        }
    }
}

// Whether the 16 x 16 pixels with their top left corner at (x, y) are the missing tile's look.
bool missingTileAt(int x, int y) {
    uint8_t pattern[TILE_PIXEL_BYTES] = {};
    missingTilePixels(pattern);
    for (int r = 0; r < TILE_SIZE_PX; ++r) {
        for (int c = 0; c < TILE_SIZE_PX; ++c) {
            if (headlessPixel(x + c, y + r) != pattern[r * TILE_SIZE_PX + c]) {
                return false;
            }
        }
    }
    return true;
}

// A cell naming a tile mods.vga lacks shows the missing tile's look, also under the cursor, whose
// frame leaves nothing behind when it moves on; the cell's value is saved as it was.
TEST_F(MapEditorTest, ACellNamingAMissingTileShowsThePatternAndIsSavedUnchanged) {
    LevelMap original{};
    mapCell(original, 299, 0) = static_cast<uint16_t>((200 << MAP_TILE_SHIFT) | 0x11); // cursor
    mapCell(original, 295, 4) = static_cast<uint16_t>(1023 << MAP_TILE_SHIFT);
    mapCell(original, 295, 5) = 7 << MAP_TILE_SHIFT;
    writeFixture(original, 200);
    displayClear(MARKER);

    bool farCell = false;
    bool cursorDrawn = false;
    int beside = -1;
    headlessPushAction([&] {
        farCell = missingTileAt(4 * TILE_SIZE_PX, 5 * TILE_SIZE_PX);
        beside = tileAt(5 * TILE_SIZE_PX, 5 * TILE_SIZE_PX);
        cursorDrawn = headlessPixel(2, 9 * TILE_SIZE_PX + 2) == MAP_CURSOR_COLOUR &&
                      headlessPixel(13, 9 * TILE_SIZE_PX + 13) == MAP_CURSOR_COLOUR;
    });
    push(RIGHT);
    bool leftBehind = false;
    headlessPushAction([&] { leftBehind = missingTileAt(0, 9 * TILE_SIZE_PX); });
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_TRUE(farCell);
    EXPECT_EQ(beside, 7);
    EXPECT_TRUE(cursorDrawn);
    EXPECT_TRUE(leftBehind);
    EXPECT_EQ(accent, ACCENT_CONFIRMATION);
    EXPECT_EQ(readBack(mapPath).cells, original.cells);
}

// A key that does not move the view redraws only the cursor's cell, and the picker is drawn
// only when the selection changes.
TEST_F(MapEditorTest, DrawsOnlyWhatAKeyChanged) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    const int cellX = 10 * TILE_SIZE_PX + 8; // (row 295, column 10), away from the cursor
    const int cellY = 5 * TILE_SIZE_PX + 8;
    const int slotPixelX = slotX(5) + 8;
    const int slotPixelY = slotY(5) + 8;
    headlessPushAction([&] {
        displaySetPixel(cellX, cellY, MARKER);
        displaySetPixel(slotPixelX, slotPixelY, MARKER);
    });
    push(RIGHT);
    push(UP);
    push(SPACE);
    push(DELETE_KEY);
    push(ANY);
    uint8_t cellAfterCursorKeys = 0;
    uint8_t slotAfterCursorKeys = 0;
    headlessPushAction([&] {
        cellAfterCursorKeys = headlessPixel(cellX, cellY);
        slotAfterCursorKeys = headlessPixel(slotPixelX, slotPixelY);
    });
    push(PLUS);
    uint8_t cellAfterPlus = 0;
    uint8_t slotAfterPlus = 0;
    headlessPushAction([&] {
        cellAfterPlus = headlessPixel(cellX, cellY);
        slotAfterPlus = headlessPixel(slotPixelX, slotPixelY);
    });
    push(PAGE_UP);
    push(PAGE_DOWN);
    uint8_t cellAfterScroll = 0;
    headlessPushAction([&] { cellAfterScroll = headlessPixel(cellX, cellY); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(cellAfterCursorKeys, MARKER);
    EXPECT_EQ(slotAfterCursorKeys, MARKER);
    EXPECT_EQ(cellAfterPlus, MARKER);
    EXPECT_EQ(slotAfterPlus, TILE_BODY);
    EXPECT_EQ(cellAfterScroll, TILE_BODY);
}

TEST_F(MapEditorTest, FilesThatCannotBeLoadedEndTheEditorWithNothingDrawn) {
    struct Case {
        const char* name;
        bool writeMap;
        int tileBytes; // -1: no mods.vga
        std::string message;
        bool readFails = false; // the read of map.cmp fails after its first bytes
    };
    const Case cases[] = {
        {"no map.cmp", false, 128, "O" + game + "/S2/map.cmp"},
        {"map.cmp that fails to read", true, 128, "O" + mapPath, true},
        {"no mods.vga", true, -1, "O" + game + "/S2/mods.vga"},
        {"mods.vga without a whole tile", true, 127, "T" + tilePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        std::filesystem::remove(mapPath);
        std::filesystem::remove(tilePath);
        if (c.writeMap) {
            test::writeFile(mapPath, mapBytes(rowNumberedMap()));
        }
        if (c.tileBytes >= 0) {
            test::writeFile(tilePath, std::vector<uint8_t>(static_cast<size_t>(c.tileBytes), 0xFF));
        }
        messageBuffer[0] = '\0';
        uint8_t accent = 0;
        if (!c.message.empty()) {
            headlessPushAction(
                [&] { accent = headlessPixel(test::BOX_ACCENT_X, test::BOX_ACCENT_Y); });
            push(ANY);
        }
        {
            std::optional<test::ScopedReadFault> fault;
            if (c.readFails) {
                fault.emplace(10);
            }
            EXPECT_EQ(runEditor(), 0);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(accent, ACCENT_ERROR);
        }
        EXPECT_EQ(std::string(messageBuffer), c.message);
        for (int i = 0; i < VIDEO_MEMORY_BYTES; ++i) {
            ASSERT_EQ(headlessFrame()[i], 0) << i;
        }
    }
}

// A save that fails shows the box that says what failed and names the file; the editor stays
// open and map.cmp keeps its map.
TEST_F(MapEditorTest, ASaveThatFailsShowsItsBox) {
    const LevelMap original = rowNumberedMap();
    GameLock other;
    std::optional<test::ScopedWriteFault> fault;
    const struct {
        const char* what;
        std::function<void()> before;
        std::function<void()> after;
        std::string box;
    } cases[] = {
        {"another save under way",
         [&] { ASSERT_TRUE(lockGameDirectory(game.c_str(), other).ok()); },
         [&] { unlockGameDirectory(other); }, "B" + game},
        {"read-only", [&] { test::makeReadOnly(mapPath); }, [&] { test::makeWritable(mapPath); },
         "O" + mapPath},
        {"a write fails", [&] { fault.emplace(10, ENOSPC); }, [&] { fault.reset(); },
         "W" + mapPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        writeFixture(original, MAP_ROWS);
        uint8_t accent = 0;
        std::string text;
        push(SPACE);
        headlessPushAction(c.before);
        test::pushKeyAndReadBox(SAVE, accent, text);
        headlessPushAction(c.after);
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(accent, ACCENT_ERROR);
        EXPECT_EQ(text, c.box);
        EXPECT_EQ(test::readFile(mapPath), mapBytes(original));
    }
}

// --- Beyond the original keys ---

// The "*" after "Sector 2" (8 characters of the 3 x 3 test font) while the map differs from
// the file.
bool unsavedMarkShown() {
    return headlessPixel(MAP_INFO_TEXT_X + 8 * GLYPH_ADVANCE_PX, MAP_SECTOR_LINE_Y) ==
           test::fontColourOf('*');
}

// Each kind of change is undone and redone byte for byte, saves in between included: the file
// after the keys, after undoing all their steps (the original), and after redoing them.
TEST_F(MapEditorTest, UndoAndRedoRestoreTheMapByteForByte) {
    LevelMap original = rowNumberedMap();
    // Rows can be inserted only while the last row is empty.
    fillCells(original, cellRectBetween(0, 299, 19, 299), MAP_EMPTY_CELL);
    mapCell(original, 298, 1) = static_cast<uint16_t>((7 << MAP_TILE_SHIFT) | 0x25);
    std::vector<Key> toTheRightEdge(19, RIGHT);
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int steps;
    };
    const Case cases[] = {
        {"place and clear", {UP, SPACE, RIGHT, DELETE_KEY, Key{false, 'S'}}, 3},
        {"cut a block", {UP, ctrl('B'), UP, RIGHT, RIGHT, ctrl('X')}, 1},
        {"fill a block", {PLUS, PLUS, ctrl('B'), UP, UP, UP, RIGHT, ctrl('F')}, 1},
        {"fill the cursor's cell without a block", {PLUS, ctrl('F')}, 1},
        {"copy a block, paste it over the right edge", {}, 1},
        {"delete and insert rows", {UP, UP, ctrl('D'), UP, ctrl('N'), ctrl('N')}, 3},
        {"one cell changed many times", {UP, SPACE, PLUS, SPACE, PLUS, SPACE}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        writeFixture(original, MAP_ROWS);
        std::vector<Key> keys = c.keys;
        if (keys.empty()) {
            keys = {UP, ctrl('B'), UP, RIGHT, ctrl('C')};
            keys.insert(keys.end(), toTheRightEdge.begin(), toTheRightEdge.end());
            keys.push_back(ctrl('V'));
        }
        for (const Key& key : keys) {
            push(key);
        }
        std::vector<uint8_t> edited;
        std::vector<uint8_t> undone;
        std::vector<uint8_t> redone;
        bool markAfterKeys = false;
        bool markAfterUndo = true;
        uint8_t accent = 0;
        std::string text;
        headlessPushAction([&] { markAfterKeys = unsavedMarkShown(); });
        test::pushKeyAndReadBox(SAVE, accent, text);
        headlessPushAction([&] { edited = test::readFile(mapPath); });
        // One undo more than there are steps does nothing.
        for (int i = 0; i <= c.steps; ++i) {
            push(ctrl('Z'));
        }
        headlessPushAction([&] { markAfterUndo = unsavedMarkShown(); });
        test::pushKeyAndReadBox(SAVE, accent, text);
        headlessPushAction([&] { undone = test::readFile(mapPath); });
        for (int i = 0; i <= c.steps; ++i) {
            push(ctrl('Y'));
        }
        test::pushKeyAndReadBox(SAVE, accent, text);
        headlessPushAction([&] { redone = test::readFile(mapPath); });
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);

        EXPECT_NE(edited, mapBytes(original));
        EXPECT_TRUE(markAfterKeys);
        EXPECT_EQ(undone, mapBytes(original));
        // The file holds the edited map, so the original differs from it.
        EXPECT_TRUE(markAfterUndo);
        EXPECT_EQ(redone, edited);
    }
}

TEST_F(MapEditorTest, TheMarkOfChangesFollowsTheFileThroughSavesAndUndo) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    std::vector<bool> marks;
    auto look = [&] { headlessPushAction([&] { marks.push_back(unsavedMarkShown()); }); };
    uint8_t accent = 0;
    std::string text;
    look();
    push(SPACE);
    look();
    push(ctrl('Z'));
    look();
    push(ctrl('Y'));
    test::pushKeyAndReadBox(SAVE, accent, text);
    look();
    push(ctrl('Z'));
    look();
    push(ctrl('Y'));
    look();
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, false, true, false}));
}

// A block is framed in colour 14 while it is marked; copying takes the frame away, and the
// paste at the bottom right corner keeps only the cell that fits.
TEST_F(MapEditorTest, ABlockIsFramedWhileMarkedAndAPasteIsClippedAtTheCorner) {
    const LevelMap original = rowNumberedMap();
    writeFixture(original, MAP_ROWS);
    // Rows 297 and 298, columns 0 and 1: view rows 7 and 8.
    const int left = 0;
    const int top = 7 * TILE_SIZE_PX;
    const int right = 2 * TILE_SIZE_PX - 1;
    const int bottom = 9 * TILE_SIZE_PX - 1;
    bool framed = false;
    bool frameGone = false;
    push(UP);
    push(ctrl('B'));
    push(UP);
    push(RIGHT);
    headlessPushAction([&] {
        framed = headlessPixel(left, top) == MAP_BLOCK_COLOUR &&
                 headlessPixel(right, bottom) == MAP_BLOCK_COLOUR &&
                 headlessPixel(right, top + 5) == MAP_BLOCK_COLOUR &&
                 headlessPixel(left + 5, bottom) == MAP_BLOCK_COLOUR &&
                 headlessPixel(right + 1, top) != MAP_BLOCK_COLOUR;
    });
    push(ctrl('C'));
    headlessPushAction([&] {
        frameGone = tileAt(0, top) == 297 && tileAt(TILE_SIZE_PX, 8 * TILE_SIZE_PX) == 299 &&
                    headlessPixel(left, bottom) == TILE_BODY;
    });
    for (int i = 0; i < 18; ++i) {
        push(RIGHT);
    }
    push(DOWN);
    push(DOWN);
    push(ctrl('V'));
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_TRUE(framed);
    EXPECT_TRUE(frameGone);
    LevelMap expected = original;
    mapCell(expected, 299, 19) = mapCell(original, 297, 0);
    EXPECT_EQ(readBack(mapPath).cells, expected.cells);
}

// The block and row edits change the cells they name and no others: a cut empties the whole
// marked block and hands it to the paste; a fill ends the marking, so the next fill takes the
// cursor's cell alone; rows go and come at the cursor's row.
TEST_F(MapEditorTest, BlockAndRowEditsChangeTheCellsTheyName) {
    LevelMap original = rowNumberedMap();
    // Rows can be inserted only while the last row is empty.
    fillCells(original, cellRectBetween(0, 299, 19, 299), MAP_EMPTY_CELL);
    const uint16_t tile2 = 2 << MAP_TILE_SHIFT;
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::function<void(LevelMap&)> expect;
    };
    const Case cases[] = {
        {"cut rows 297 and 298, columns 0 and 1, pasted at column 4",
         {UP, ctrl('B'), UP, RIGHT, ctrl('X'), RIGHT, RIGHT, RIGHT, ctrl('V')},
         [&](LevelMap& map) {
             for (int row = 297; row <= 298; ++row) {
                 for (int column = 0; column <= 1; ++column) {
                     mapCell(map, row, column + 4) = mapCell(original, row, column);
                     mapCell(map, row, column) = MAP_EMPTY_CELL;
                 }
             }
         }},
        {"fill rows 298 and 299, columns 0 and 1, then the cursor's cell",
         {PLUS, PLUS, ctrl('B'), UP, RIGHT, ctrl('F'), RIGHT, ctrl('F')},
         [&](LevelMap& map) {
             fillCells(map, cellRectBetween(0, 298, 1, 299), tile2);
             mapCell(map, 298, 2) = tile2;
         }},
        {"delete row 297", {UP, UP, ctrl('D')}, [](LevelMap& map) { deleteMapRow(map, 297); }},
        {"insert at row 297",
         {UP, UP, ctrl('N')},
         [](LevelMap& map) { EXPECT_TRUE(insertMapRow(map, 297)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMap expected = original;
        c.expect(expected);
        EXPECT_EQ(savedAfter(original, c.keys).cells, expected.cells);
    }
}

TEST_F(MapEditorTest, AnInsertThatWouldLoseTheLastRowIsRefusedWithABox) {
    const LevelMap original = rowNumberedMap();
    writeFixture(original, MAP_ROWS);
    uint8_t refusedAccent = 0;
    std::string refusedText;
    push(UP);
    test::pushKeyAndReadBox(ctrl('N'), refusedAccent, refusedText);
    bool mark = true;
    headlessPushAction([&] { mark = unsavedMarkShown(); });
    // Nothing to undo: the next undo takes back the placing only.
    push(SPACE);
    push(ctrl('Z'));
    push(ctrl('Z'));
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(refusedAccent, ACCENT_ERROR);
    EXPECT_EQ(refusedText, "R");
    EXPECT_FALSE(mark);
    EXPECT_EQ(test::readFile(mapPath), mapBytes(original));
}

TEST_F(MapEditorTest, CtrlPSelectsTheTileUnderTheCursorWhenThePickerOffersIt) {
    LevelMap map = rowNumberedMap();
    mapCell(map, 299, 1) = static_cast<uint16_t>((250 << MAP_TILE_SHIFT) | 3);
    mapCell(map, 298, 0) = static_cast<uint16_t>((45 << MAP_TILE_SHIFT) | 9);
    writeFixture(map, 200);
    std::vector<int> selected;
    auto look = [&] { headlessPushAction([&] { selected.push_back(pickerNow().selected); }); };
    push(UP);
    push(ctrl('P'));
    look();
    push(DOWN);
    push(RIGHT);
    push(ctrl('P')); // tile 250: the picker offers 200, so the selection stays
    look();
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(selected, (std::vector<int>{45, 45}));
}

// The overview at the map's top and bottom: the cells 4 x 4 pixels from x = 120, a missing tile
// black, the row numbers to the left, the normal view's rows and the cursor framed. Esc brings
// back the normal view at the cursor and does not leave the editor.
TEST_F(MapEditorTest, TheOverviewShowsFortyRowsAroundTheViewAtTheMapsEnds) {
    LevelMap map = rowNumberedMap();
    const uint16_t missing = 1000 << MAP_TILE_SHIFT;
    mapCell(map, 0, 19) = missing;
    mapCell(map, 260, 0) = missing;
    writeFixture(map, MAP_ROWS);
    const int x0 = MAP_OVERVIEW_X;
    auto cellPixel = [&](int column, int overviewRow) {
        return headlessPixel(x0 + 4 * column + 1, 4 * overviewRow + 1);
    };
    struct Look {
        bool cellsRight = false;
        std::string firstLabel;
        std::string lastLabel;
        bool viewFramed = false;
        bool cursorFramed = false;
    };
    Look top;
    Look bottom;
    View back;
    push(HOME);
    push(ctrl('L'));
    headlessPushAction([&] {
        // A cell naming a tile the set lacks shows the missing tile's checker in small: its
        // second part of the second row is a light grey square of the checker (VGA 7).
        top.cellsRight = cellPixel(19, 0) == 7 && cellPixel(18, 0) == TILE_BODY &&
                         cellPixel(0, 39) == TILE_BODY && headlessPixel(x0 - 2, 20) == 0;
        top.firstLabel = textAt(x0 - 4 - 12 + 1, 4 * 9, 3);
        top.lastLabel = textAt(x0 - 4 - 12 + 1, 4 * 39, 3);
        // Rows 0 to 9: no top side (above the window), the bottom side at y = 40.
        top.viewFramed = headlessPixel(x0 - 1, 0) == MAP_OVERVIEW_VIEW_COLOUR &&
                         headlessPixel(x0 + 80, 40) == MAP_OVERVIEW_VIEW_COLOUR &&
                         headlessPixel(x0 + 40, 40) == MAP_OVERVIEW_VIEW_COLOUR &&
                         headlessPixel(x0 + 40, 0) == TILE_BODY;
        top.cursorFramed = headlessPixel(x0, 0) == MAP_OVERVIEW_CURSOR_COLOUR &&
                           headlessPixel(x0 + 3, 3) == MAP_OVERVIEW_CURSOR_COLOUR &&
                           headlessPixel(x0 + 1, 1) == TILE_BODY;
    });
    push(END);
    headlessPushAction([&] {
        // Rows 260 to 299; the view's rows 290 to 299 and the cursor on row 290.
        bottom.cellsRight =
            cellPixel(0, 0) == 7 && cellPixel(0, 1) == TILE_BODY && cellPixel(19, 39) == TILE_BODY;
        bottom.firstLabel = textAt(x0 - 4 - 12 + 1, 0, 3);
        bottom.lastLabel = textAt(x0 - 4 - 12 + 1, 4 * 39, 3);
        bottom.viewFramed = headlessPixel(x0 + 40, 119) == MAP_OVERVIEW_VIEW_COLOUR &&
                            headlessPixel(x0 + 80, 159) == MAP_OVERVIEW_VIEW_COLOUR &&
                            headlessPixel(x0 + 40, 159) == TILE_BODY;
        bottom.cursorFramed = headlessPixel(x0, 120) == MAP_OVERVIEW_CURSOR_COLOUR;
    });
    push(ESC);
    headlessPushAction([&] { back = viewNow(); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    EXPECT_TRUE(top.cellsRight);
    EXPECT_EQ(top.firstLabel, "010");
    EXPECT_EQ(top.lastLabel, "040");
    EXPECT_TRUE(top.viewFramed);
    EXPECT_TRUE(top.cursorFramed);
    EXPECT_TRUE(bottom.cellsRight);
    EXPECT_EQ(bottom.firstLabel, "???"); // row 261 has no number
    EXPECT_EQ(bottom.lastLabel, "300");
    EXPECT_TRUE(bottom.viewFramed);
    EXPECT_TRUE(bottom.cursorFramed);
    EXPECT_EQ(back.topTile, 290);
    EXPECT_EQ(back.counter, counterText(290));
    EXPECT_EQ(back.cursorColumn, 0);
    EXPECT_EQ(back.cursorViewRow, 0);
}

TEST_F(MapEditorTest, F1ShowsTheKeysOverTheMapUntilAKeyWhichIsConsumed) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    std::string firstLine;
    std::string secondLine;
    View after;
    push(F1);
    headlessPushAction([&] {
        firstLine = textAt(MAP_HELP_TEXT_X, MAP_HELP_TEXT_Y, 9);
        secondLine = textAt(MAP_HELP_TEXT_X, MAP_HELP_TEXT_Y + 4, 4);
    });
    push(RIGHT); // closes the box, and moves nothing
    headlessPushAction([&] { after = viewNow(); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(firstLine, "HELP LINE");
    EXPECT_EQ(secondLine, "NEXT");
    EXPECT_EQ(after.topTile, 290);
    EXPECT_EQ(after.cursorColumn, 0);
    EXPECT_EQ(after.cursorViewRow, 9);
}

// Undo, redo and a fill of the cursor's cell redraw only the cells they change.
TEST_F(MapEditorTest, NewEditsThatKeepTheViewDrawOnlyTheCellsTheyChange) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    const int cellX = 10 * TILE_SIZE_PX + 8; // (row 295, column 10), away from the changes
    const int cellY = 5 * TILE_SIZE_PX + 8;
    headlessPushAction([&] { displaySetPixel(cellX, cellY, MARKER); });
    push(SPACE);
    push(ctrl('Z'));
    push(ctrl('Y'));
    push(RIGHT);
    push(ctrl('F'));
    int changed = -1;
    uint8_t marker = 0;
    headlessPushAction([&] {
        marker = headlessPixel(cellX, cellY);
        changed = tileAt(0, 9 * TILE_SIZE_PX);
    });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(marker, MARKER);
    EXPECT_EQ(changed, 0);
}

// A second Ctrl+B fixes the block: the cursor moves on without stretching it, the frame stays,
// and Ctrl+C, Ctrl+X and Ctrl+F take the whole block from anywhere, the block staying for the
// next command. A Ctrl+B with a fixed block shown starts a new marking at the cursor.
TEST_F(MapEditorTest, ASecondCtrlBFixesTheBlockForTheBlockCommands) {
    const LevelMap original = rowNumberedMap();
    const uint16_t tile1 = 1 << MAP_TILE_SHIFT;
    const uint16_t tile2 = 2 << MAP_TILE_SHIFT;
    // Rows 297 and 298, columns 0 and 1, fixed; the cursor then at (296, 3).
    const std::vector<Key> fixed = {UP, ctrl('B'), UP, RIGHT, ctrl('B'), RIGHT, RIGHT, UP};
    const CellRect block = cellRectBetween(0, 297, 1, 298);
    // Esc at the end drops the block, so that the Esc of leaving leaves.
    auto with = [&](std::vector<Key> keys) {
        keys.insert(keys.begin(), fixed.begin(), fixed.end());
        keys.push_back(ESC);
        return keys;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::function<void(LevelMap&)> expect;
    };
    const Case cases[] = {
        {"copied, then pasted at row 0, column 5", with({ctrl('C'), HOME, RIGHT, RIGHT, ctrl('V')}),
         [&](LevelMap& map) { pasteCells(map, copyCells(original, block), 5, 0); }},
        {"cut, then pasted twice", with({ctrl('X'), RIGHT, ctrl('V'), HOME, ctrl('V')}),
         [&](LevelMap& map) {
             fillCells(map, block, MAP_EMPTY_CELL);
             pasteCells(map, copyCells(original, block), 4, 296);
             pasteCells(map, copyCells(original, block), 4, 0);
         }},
        {"filled twice, the cursor's cell untouched", with({PLUS, ctrl('F'), PLUS, ctrl('F')}),
         [&](LevelMap& map) { fillCells(map, block, tile2); }},
        {"a new marking at the cursor", with({PLUS, ctrl('B'), DOWN, ctrl('F'), RIGHT, ctrl('F')}),
         [&](LevelMap& map) {
             fillCells(map, cellRectBetween(3, 296, 3, 297), tile1);
             mapCell(map, 297, 4) = tile1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMap expected = original;
        c.expect(expected);
        EXPECT_EQ(savedAfter(original, c.keys).cells, expected.cells);
    }

    // On the screen: the frame stays where the block was fixed while the cursor is elsewhere.
    headlessReset();
    writeFixture(original, MAP_ROWS);
    for (const Key& key : fixed) {
        push(key);
    }
    bool framed = false;
    View view;
    headlessPushAction([&] {
        framed = headlessPixel(0, 7 * TILE_SIZE_PX) == MAP_BLOCK_COLOUR &&
                 headlessPixel(2 * TILE_SIZE_PX - 1, 9 * TILE_SIZE_PX - 1) == MAP_BLOCK_COLOUR &&
                 headlessPixel(2 * TILE_SIZE_PX, 6 * TILE_SIZE_PX) != MAP_BLOCK_COLOUR;
        view = viewNow();
    });
    test::pushLeave();
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_TRUE(framed);
    EXPECT_EQ(view.cursorColumn, 3);
    EXPECT_EQ(view.cursorViewRow, 6);
}

// Esc with a block marked, being marked or fixed, drops the block and stays; the next Esc
// leaves. The leave button leaves at once.
TEST_F(MapEditorTest, EscDropsAMarkedBlockBeforeItLeaves) {
    const LevelMap original = rowNumberedMap();
    const struct {
        const char* name;
        std::vector<Key> keys;
        int cursorColumn; // on row 297
    } cases[] = {
        {"being marked", {UP, ctrl('B'), UP, RIGHT}, 1},
        {"fixed", {UP, ctrl('B'), UP, RIGHT, ctrl('B'), RIGHT}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        writeFixture(original, MAP_ROWS);
        for (const Key& key : c.keys) {
            push(key);
        }
        push(ESC);
        bool looked = false;
        bool frameGone = false;
        headlessPushAction([&] {
            looked = true;
            frameGone = tileAt(0, 7 * TILE_SIZE_PX) == 297 &&
                        headlessPixel(2 * TILE_SIZE_PX - 1, 9 * TILE_SIZE_PX - 1) == TILE_BODY;
        });
        // Without a block, a cut takes the cursor's cell alone.
        push(ctrl('X'));
        uint8_t accent = 0;
        std::string text;
        test::pushKeyAndReadBox(SAVE, accent, text);
        push(ESC);
        EXPECT_EQ(runEditor(), 1);
        EXPECT_TRUE(looked);
        EXPECT_TRUE(frameGone);
        LevelMap expected = original;
        mapCell(expected, 297, c.cursorColumn) = MAP_EMPTY_CELL;
        EXPECT_EQ(readBack(mapPath).cells, expected.cells);
    }

    // The leave button, with a block fixed.
    headlessReset();
    mapEditorDialog.focused = mapEditorDialog.first;
    for (const Key& key : {UP, ctrl('B'), UP, ctrl('B'), SHIFT_TAB, ENTER}) {
        push(key);
    }
    bool stayed = false;
    headlessPushAction([&] { stayed = true; });
    push(ESC);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_FALSE(stayed);
}

// The map of the cell details' tests: the tiles of rowNumberedMap without attribute bits, but
// in (299, 0), (298, 3) and (290, 19).
LevelMap mapWithSomeAttributeBits() {
    LevelMap map = rowNumberedMap();
    for (uint16_t& cell : map.cells) {
        cell = static_cast<uint16_t>(cell & ~MAP_ATTRIBUTE_MASK);
    }
    mapCell(map, 299, 0) |= 42;
    mapCell(map, 298, 3) |= 1;
    mapCell(map, 290, 19) |= 63;
    return map;
}

// The mark of a cell with attribute bits in the map window: colour 15 in the cell's top right
// corner, colour 0 beside and below it (a tile of the fixture has no black pixel).
bool attributeMarkAt(int column, int viewRow) {
    const int x = TILE_SIZE_PX * column;
    const int y = TILE_SIZE_PX * viewRow;
    return headlessPixel(x + 13, y + 1) == MAP_ATTRIBUTE_MARK_COLOUR &&
           headlessPixel(x + 15, y + 2) == MAP_ATTRIBUTE_MARK_COLOUR &&
           headlessPixel(x + 12, y) == 0 && headlessPixel(x + 12, y + 3) == 0 &&
           headlessPixel(x + 15, y + 3) == 0;
}
// The tile's own pixels where the mark would be.
bool tileCornerAt(int column, int viewRow) {
    const int x = TILE_SIZE_PX * column;
    const int y = TILE_SIZE_PX * viewRow;
    return headlessPixel(x + 13, y + 1) == TILE_BODY && headlessPixel(x + 12, y + 3) == TILE_BODY &&
           headlessPixel(x + 15, y + 3) == TILE_BODY;
}

std::vector<uint8_t> pixelsOf(int x1, int y1, int x2, int y2) {
    std::vector<uint8_t> pixels;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            pixels.push_back(headlessPixel(x, y));
        }
    }
    return pixels;
}

// The map window and the information box.
std::vector<uint8_t> editorPixels() {
    std::vector<uint8_t> pixels = pixelsOf(0, 0, 319, 159);
    const std::vector<uint8_t> box = pixelsOf(194, 163, 243, 197);
    pixels.insert(pixels.end(), box.begin(), box.end());
    return pixels;
}

// Ctrl+A marks the cells with attribute bits, in the map window and in the overview, and shows
// the cursor's column and cell attributes below the row counter, kept current as the cursor
// moves and the cell changes; off again, the screen is as it was before.
TEST_F(MapEditorTest, CellDetailsShowTheAttributeBitsOnlyWhileOn) {
    writeFixture(mapWithSomeAttributeBits(), MAP_ROWS);
    auto detailsLine = [] { return textAt(MAP_INFO_TEXT_X, MAP_DETAILS_LINE_Y, 7); };
    std::vector<uint8_t> opened;
    std::vector<uint8_t> onAndOff;
    bool plainAtOpening = false;
    headlessPushAction([&] {
        opened = editorPixels();
        plainAtOpening = tileCornerAt(0, 9) && tileCornerAt(3, 8) && tileCornerAt(19, 0);
    });
    push(ctrl('A'));
    bool marked = false;
    bool unmarkedPlain = false;
    std::vector<std::string> lines;
    auto look = [&] { headlessPushAction([&] { lines.push_back(detailsLine()); }); };
    headlessPushAction([&] {
        marked = attributeMarkAt(0, 9) && attributeMarkAt(3, 8) && attributeMarkAt(19, 0);
        unmarkedPlain = tileCornerAt(1, 9) && tileCornerAt(3, 9) && tileCornerAt(18, 0);
        lines.push_back(detailsLine());
    });
    push(RIGHT);
    push(RIGHT);
    push(RIGHT);
    push(UP);
    look(); // (298, 3)
    push(SPACE);
    bool markGone = false;
    headlessPushAction([&] {
        markGone = tileCornerAt(3, 8);
        lines.push_back(detailsLine());
    });
    push(ctrl('Z'));
    bool markBack = false;
    headlessPushAction([&] {
        markBack = attributeMarkAt(3, 8);
        lines.push_back(detailsLine());
    });
    // The overview from row 260: (290, 19) is its row 30, its top right pixel at (199, 120);
    // (299, 0) is row 39, its top right pixel at (123, 156). The cursor's frame covers the
    // edge of its own cell's mark.
    push(ctrl('L'));
    bool overviewMarked = false;
    headlessPushAction([&] {
        overviewMarked = headlessPixel(199, 120) == MAP_OVERVIEW_MARK_COLOUR &&
                         headlessPixel(198, 120) == 0 && headlessPixel(198, 121) == 0 &&
                         headlessPixel(199, 121) == 0 && headlessPixel(195, 120) == TILE_BODY &&
                         headlessPixel(123, 156) == MAP_OVERVIEW_MARK_COLOUR &&
                         headlessPixel(122, 157) == 0 && headlessPixel(134, 153) == 0;
        lines.push_back(detailsLine());
    });
    push(ctrl('A'));
    bool overviewPlain = false;
    bool lineErased = false;
    headlessPushAction([&] {
        overviewPlain = headlessPixel(199, 120) == TILE_BODY &&
                        headlessPixel(198, 121) == TILE_BODY &&
                        headlessPixel(123, 156) == TILE_BODY;
        lineErased = detailsLine() == "???????";
    });
    push(ctrl('L'));
    bool windowPlain = false;
    headlessPushAction([&] { windowPlain = tileCornerAt(0, 9) && tileCornerAt(3, 8); });
    // Back to the cell of the opening, on and off again: the screen as at the opening.
    push(DOWN);
    push(LEFT);
    push(LEFT);
    push(LEFT);
    push(ctrl('A'));
    push(ctrl('A'));
    headlessPushAction([&] { onAndOff = editorPixels(); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    EXPECT_TRUE(plainAtOpening);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(unmarkedPlain);
    EXPECT_TRUE(markGone);
    EXPECT_TRUE(markBack);
    EXPECT_TRUE(overviewMarked);
    EXPECT_TRUE(overviewPlain);
    EXPECT_TRUE(lineErased);
    EXPECT_TRUE(windowPlain);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"C01 A42", "C04 A01", "C04 A00", "C04 A01", "C04 A01"}));
    EXPECT_EQ(onAndOff, opened);
}

// Ctrl+G asks for a row as the row counter numbers it and shows it at the top of the view (in
// the last view for the last ten rows), the cursor on it; a number outside the map is refused
// in the box, which stays open; Esc changes nothing.
TEST_F(MapEditorTest, CtrlGGoesToTheRowAskedFor) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    const Key BACKSPACE{false, KEY_BACKSPACE};
    auto digits = [](const char* number) {
        std::vector<Key> keys;
        for (const char* p = number; *p != '\0'; ++p) {
            keys.push_back({false, *p});
        }
        return keys;
    };
    auto then = [](std::vector<Key> keys, std::initializer_list<Key> more) {
        keys.insert(keys.end(), more);
        return keys;
    };
    struct Case {
        const char* name;
        std::vector<Key> typed; // after Ctrl+G
        int refusals;           // Enters refused before the last key
        int viewTop;
        int cursorRow;
        int cursorColumn;
    };
    const Case cases[] = {
        {"row 1", then(digits("1"), {ENTER}), 0, 0, 0, 0},
        {"row 150", then(digits("150"), {ENTER}), 0, 149, 149, 0},
        {"row 300", then(digits("300"), {ENTER}), 0, 290, 299, 0},
        {"row 291", then(digits("291"), {ENTER}), 0, 290, 290, 0},
        {"a fourth digit is not taken, Backspace erases", then(digits("3015"), {BACKSPACE, ENTER}),
         0, 29, 29, 0},
        {"0 refused, then Esc", then(digits("0"), {ENTER, ESC}), 1, 290, 299, 0},
        {"301 refused, then Esc", then(digits("301"), {ENTER, ESC}), 1, 290, 299, 0},
        {"nothing typed refused, then Esc", {ENTER, ESC}, 1, 290, 299, 0},
        {"Esc", then(digits("12"), {ESC}), 0, 290, 299, 0},
        {"refused, then mended", then(digits("0"), {ENTER, BACKSPACE, {false, '7'}, ENTER}), 1, 6,
         6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        push(RIGHT); // the column stays
        push(ctrl('G'));
        std::vector<std::string> texts;
        std::vector<uint8_t> accents;
        for (const Key& key : c.typed) {
            headlessPushAction([&] {
                texts.push_back(messageBuffer);
                accents.push_back(headlessPixel(test::BOX_ACCENT_X, test::BOX_ACCENT_Y));
            });
            push(key);
        }
        View view;
        headlessPushAction([&] { view = viewNow(); });
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(view.topTile, c.viewTop);
        EXPECT_EQ(view.counter, counterText(c.cursorRow));
        EXPECT_EQ(view.cursorViewRow, c.cursorRow - c.viewTop);
        EXPECT_EQ(view.cursorColumn, 1);
        ASSERT_EQ(texts.size(), c.typed.size());
        EXPECT_EQ(texts.front(), "GO TO ROW (1 TO 300)\nENTER: GO. ESC: STAY.\n_");
        EXPECT_EQ(accents.front(), ACCENT_CONFIRMATION);
        int refused = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            const bool saysNoSuchRow = texts[i].find("\nNO SUCH ROW") != std::string::npos;
            EXPECT_EQ(saysNoSuchRow, accents[i] == ACCENT_ERROR) << i;
            refused +=
                saysNoSuchRow && (i == 0 || texts[i - 1].find("\nNO SUCH ROW") == std::string::npos)
                    ? 1
                    : 0;
        }
        EXPECT_EQ(refused, c.refusals);
    }
}

// Ctrl+N over a last row that is not empty asks first, giving how many of its cells are not
// empty: Esc (or any key but Enter) keeps the map, Enter inserts; one undo brings back all of
// it, the row that dropped off the map included.
TEST_F(MapEditorTest, AnInsertOverAFilledLastRowAsksAndIsUndoneWhole) {
    std::vector<std::string> texts;
    for (const char* text : programCatalogue().entries) {
        texts.push_back(text);
    }
    texts[CATALOGUE_ROW_NOT_INSERTED] = "R%s";
    ASSERT_NO_FATAL_FAILURE(useTexts(texts));
    LevelMap original = rowNumberedMap();
    fillCells(original, cellRectBetween(0, 299, 4, 299), MAP_EMPTY_CELL);
    writeFixture(original, MAP_ROWS);

    uint8_t keptAccent = 0;
    std::string keptText;
    push(UP);
    push(UP);
    test::pushKeyAndReadBox(ctrl('N'), keptAccent, keptText, ESC);
    bool markAfterEsc = true;
    headlessPushAction([&] { markAfterEsc = unsavedMarkShown(); });
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(ctrl('N'), accent, text, ENTER);
    std::vector<uint8_t> inserted;
    std::vector<uint8_t> undone;
    std::vector<uint8_t> redone;
    test::pushKeyAndReadBox(SAVE, accent, text);
    headlessPushAction([&] { inserted = test::readFile(mapPath); });
    push(ctrl('Z'));
    test::pushKeyAndReadBox(SAVE, accent, text);
    headlessPushAction([&] { undone = test::readFile(mapPath); });
    push(ctrl('Z')); // nothing more to undo: the Esc above changed nothing
    push(ctrl('Y'));
    test::pushKeyAndReadBox(SAVE, accent, text);
    headlessPushAction([&] { redone = test::readFile(mapPath); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    EXPECT_EQ(keptAccent, ACCENT_ERROR);
    EXPECT_EQ(keptText, "R15");
    EXPECT_FALSE(markAfterEsc);
    LevelMap expected = original;
    insertMapRowDroppingLast(expected, 297);
    EXPECT_EQ(inserted, mapBytes(expected));
    EXPECT_EQ(undone, mapBytes(original));
    EXPECT_EQ(redone, mapBytes(expected));
}

// --- The tile page ---

int pageSlotX(int slot) {
    return TILE_SIZE_PX * (slot % TILE_PAGE_COLUMNS);
}
int pageSlotY(int slot) {
    return TILE_SIZE_PX * (slot / TILE_PAGE_COLUMNS);
}

// What the tile page shows: the tile in each of its 180 squares (-1 where none), the squares
// outlined, and the number on its line.
struct Page {
    std::vector<int> slots;
    std::vector<int> outlined;
    std::string number;
};

Page pageNow() {
    Page page;
    for (int slot = 0; slot < TILE_PAGE_TILES; ++slot) {
        const int x = pageSlotX(slot);
        const int y = pageSlotY(slot);
        page.slots.push_back(tileAt(x, y));
        if (headlessPixel(x + 1, y + 1) == TILE_PAGE_OUTLINE_COLOUR &&
            headlessPixel(x + 14, y + 14) == TILE_PAGE_OUTLINE_COLOUR &&
            headlessPixel(x + 2, y + 2) == TILE_BODY) {
            page.outlined.push_back(slot);
        }
    }
    page.number = textAt(TILE_PAGE_LINE_X, TILE_PAGE_LINE_Y, 3);
    return page;
}

// The map window's pixels, rows 0 to 159.
std::vector<uint8_t> windowPixels() {
    const uint8_t* frame = headlessFrame();
    return {frame, frame + SCREEN_WIDTH_PX * MAP_VIEW_ROWS * TILE_SIZE_PX};
}

// Ctrl+T with the focus on the picker shows every tile, the selected one outlined; Enter takes
// the one the arrows moved to, which the picker then shows as + and - would, and Space places.
TEST_F(MapEditorTest, TheTilePageShowsTheTilesAndEnterTakesTheOneItOutlines) {
    const LevelMap original = rowNumberedMap();
    writeFixture(original, MAP_ROWS);
    Page opened;
    Page moved;
    Picker picker;
    View view;
    push(PLUS);
    push(TAB);
    push(TAB);
    push(TAB); // the picker
    push(ctrl('T'));
    headlessPushAction([&] { opened = pageNow(); });
    for (const Key& key : {RIGHT, RIGHT, RIGHT, DOWN, LEFT}) {
        push(key);
    }
    headlessPushAction([&] { moved = pageNow(); });
    push(ENTER);
    headlessPushAction([&] {
        picker = pickerNow();
        view = viewNow();
    });
    push(SHIFT_TAB);
    push(SHIFT_TAB);
    push(SHIFT_TAB); // the map window
    push(SPACE);
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);

    for (int slot = 0; slot < TILE_PAGE_TILES; ++slot) {
        ASSERT_EQ(opened.slots[static_cast<size_t>(slot)], slot) << slot;
    }
    EXPECT_EQ(opened.outlined, std::vector<int>{1});
    EXPECT_EQ(opened.number, "001");
    EXPECT_EQ(moved.outlined, std::vector<int>{23});
    EXPECT_EQ(moved.number, "023");
    EXPECT_EQ(picker.selected, 23);
    EXPECT_EQ(picker.slots[0], 20);
    // The map window is drawn again, with the cursor.
    EXPECT_EQ(view.topTile, 290);
    EXPECT_EQ(view.cursorColumn, 0);
    EXPECT_EQ(view.cursorViewRow, 9);
    LevelMap expected = original;
    mapCell(expected, 299, 0) = 23 << MAP_TILE_SHIFT;
    EXPECT_EQ(test::readFile(mapPath), mapBytes(expected));
}

// Esc leaves the page with the selection, the map window and the map as they were.
TEST_F(MapEditorTest, EscOnTheTilePageChangesNothing) {
    const LevelMap original = rowNumberedMap();
    writeFixture(original, 200);
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    Picker picker;
    bool mark = true;
    push(PLUS);
    headlessPushAction([&] { before = windowPixels(); });
    push(ctrl('T'));
    for (const Key& key : {RIGHT, DOWN, PAGE_DOWN, ESC}) {
        push(key);
    }
    headlessPushAction([&] {
        after = windowPixels();
        picker = pickerNow();
        mark = unsavedMarkShown();
    });
    int questions = 0;
    test::pushCountingQuestions({ESC}, questions);
    EXPECT_EQ(runEditor(), 1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(picker.selected, 1);
    EXPECT_FALSE(mark);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(test::readFile(mapPath), mapBytes(original));
}

// The keys of the page, on a set of 25 tiles, one of 400 that takes more than a page, and one
// of 1100 of which a cell can name only the first 1024; the tile chosen is the picker's after
// Enter.
TEST_F(MapEditorTest, TheTilePageStopsAtTheTilesEndsAndScrollsALargeSet) {
    const std::vector<Key> downNine(9, DOWN);
    struct Case {
        const char* name;
        int tiles;
        std::vector<Key> keys;
        int chosen;
        int firstShown; // the tile in the page's first square
    };
    const Case cases[] = {
        {"Right past the last tile", 25, {END, RIGHT}, 24, 0},
        {"Down past the last tile", 25, {END, DOWN}, 24, 0},
        {"Down onto the last row, then past it", 25, {RIGHT, DOWN, DOWN}, 21, 0},
        {"Left, Up and Page Up before the first tile", 25, {LEFT, UP, PAGE_UP}, 0, 0},
        {"Page Down past the last tile", 25, {PAGE_DOWN}, 0, 0},
        {"Home", 25, {END, HOME}, 0, 0},
        {"Down to the tenth row scrolls by one row", 400, downNine, 180, 20},
        {"Page Down scrolls by a page", 400, {PAGE_DOWN}, 180, 180},
        {"a second Page Down stops at the last rows", 400, {PAGE_DOWN, PAGE_DOWN}, 360, 220},
        {"End", 400, {END}, 399, 220},
        {"End, Page Up", 400, {END, PAGE_UP}, 219, 40},
        {"End of 1100 is tile 1023", 1100, {END, RIGHT}, 1023, 860},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        writeFixture(LevelMap{}, c.tiles);
        push(ctrl('T'));
        for (const Key& key : c.keys) {
            push(key);
        }
        char number[8] = {};
        std::snprintf(number, sizeof number, "%03d", c.chosen);
        Page page;
        std::string numberShown;
        headlessPushAction([&] {
            page = pageNow();
            numberShown = textAt(TILE_PAGE_LINE_X, TILE_PAGE_LINE_Y,
                                 static_cast<int>(std::strlen(number)) + 1);
        });
        push(ENTER);
        Picker picker;
        headlessPushAction([&] { picker = pickerNow(); });
        test::pushLeave();
        EXPECT_EQ(runEditor(), 1);
        EXPECT_EQ(page.slots[0], c.firstShown);
        EXPECT_EQ(page.outlined, std::vector<int>{c.chosen - c.firstShown});
        EXPECT_EQ(numberShown, std::string(number) + "?");
        // No square after the last tile offered shows a tile.
        for (int slot = 0; slot < TILE_PAGE_TILES; ++slot) {
            const int tile = c.firstShown + slot;
            ASSERT_EQ(page.slots[static_cast<size_t>(slot)],
                      tile < std::min(c.tiles, MAP_TILE_LIMIT) ? tile : -1)
                << slot;
        }
        EXPECT_EQ(picker.selected, c.chosen);
    }
}

// --- The fill of an area ---

// Tile 1 everywhere but for a wall of tile 3 at row 296, columns 0 to 4, and column 5, rows 297
// to 299: a pocket of 15 cells around the cursor's first place, (299, 0).
LevelMap pocketAtTheBottom() {
    LevelMap map{};
    map.cells.fill(1 << MAP_TILE_SHIFT);
    fillCells(map, cellRectBetween(0, 296, 4, 296), 3 << MAP_TILE_SHIFT);
    fillCells(map, cellRectBetween(5, 297, 5, 299), 3 << MAP_TILE_SHIFT);
    return map;
}

// Ctrl+E fills the cursor's area with the selected tile as one step, within the block while
// one is marked; filling with the value the cells already hold is no step at all.
TEST_F(MapEditorTest, CtrlEFillsTheCursorsAreaAsOneStep) {
    const uint16_t tile2 = 2 << MAP_TILE_SHIFT;
    const LevelMap pocket = pocketAtTheBottom();
    struct Case {
        const char* name;
        LevelMap original;
        std::vector<Key> keys;
        std::function<void(LevelMap&)> expect;
    };
    const Case cases[] = {
        {"up to the cells of other values",
         pocket,
         {PLUS, PLUS, ctrl('E')},
         [&](LevelMap& map) { fillCells(map, cellRectBetween(0, 297, 4, 299), tile2); }},
        {"within the marked block",
         pocket,
         {PLUS, PLUS, ctrl('B'), UP, RIGHT, ctrl('E'), ESC},
         [&](LevelMap& map) { fillCells(map, cellRectBetween(0, 298, 1, 299), tile2); }},
        {"the whole map",
         LevelMap{},
         {PLUS, PLUS, ctrl('E')},
         [&](LevelMap& map) { map.cells.fill(tile2); }},
        {"with the same tile: nothing, and the undo takes the step before",
         pocket,
         {UP, UP, UP, UP, SPACE, DOWN, DOWN, DOWN, DOWN, PLUS, ctrl('E'), ctrl('Z')},
         [](LevelMap&) {}},
        {"undone", pocket, {PLUS, PLUS, ctrl('E'), ctrl('Z')}, [](LevelMap&) {}},
        {"undone and redone",
         pocket,
         {PLUS, PLUS, ctrl('E'), ctrl('Z'), ctrl('Y')},
         [&](LevelMap& map) { fillCells(map, cellRectBetween(0, 297, 4, 299), tile2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMap expected = c.original;
        c.expect(expected);
        EXPECT_EQ(savedAfter(c.original, c.keys).cells, expected.cells);
    }
}

// A fill of all 6000 cells shows in the whole window at once, and so does its undo.
TEST_F(MapEditorTest, AFillOfTheWholeMapShowsAtOnce) {
    writeFixture(LevelMap{}, MAP_ROWS);
    auto windowTiles = [] {
        std::vector<int> tiles;
        for (int r = 0; r < MAP_VIEW_ROWS; ++r) {
            for (int c = 0; c < MAP_COLUMNS; ++c) {
                tiles.push_back(tileAt(TILE_SIZE_PX * c, TILE_SIZE_PX * r));
            }
        }
        return tiles;
    };
    std::vector<int> filled;
    std::vector<int> undone;
    View view;
    push(HOME);
    push(PLUS);
    push(ctrl('E'));
    headlessPushAction([&] {
        filled = windowTiles();
        view = viewNow();
    });
    push(ctrl('Z'));
    headlessPushAction([&] { undone = windowTiles(); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    const size_t cells = static_cast<size_t>(MAP_VIEW_ROWS) * MAP_COLUMNS;
    EXPECT_EQ(filled, std::vector<int>(cells, 1));
    EXPECT_EQ(view.cursorColumn, 0);
    EXPECT_EQ(view.cursorViewRow, 0);
    EXPECT_EQ(undone, std::vector<int>(cells, 0));
}

// --- Work kept from one opening to the next ---

class MapEditorWorkTest : public MapEditorTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MapEditorTest::SetUp());
        std::filesystem::create_directories(game + "/s4");
        sector4Map = game + "/s4/map.cmp";
        test::writeFile(sector4Map, mapBytes(LevelMap{}));
        test::writeFile(game + "/s4/mods.vga", tileFile(MAP_ROWS));
        writeFixture(rowNumberedMap(), MAP_ROWS);
    }

    // Runs the editor of sector index `sector` on the keys, saving and leaving after them.
    void run(int sector, const std::vector<Key>& keys) {
        headlessReset();
        mapEditorDialog.focused = mapEditorDialog.first;
        for (const Key& key : keys) {
            push(key);
        }
        test::pushLeave();
        EXPECT_EQ(runMapEditor(mapEditorDialog, game.c_str(), sector, work), 1);
    }

    std::string sector4Map;
    MapEditorWork work;
};

TEST_F(MapEditorWorkTest, ABlockCopiedInOneSectorIsPastedInAnother) {
    const LevelMap sector2 = rowNumberedMap();
    // Rows 297 and 298, columns 0 and 1 of sector 2.
    run(1, {UP, ctrl('B'), UP, RIGHT, ctrl('C')});
    run(3, {RIGHT, RIGHT, RIGHT, UP, UP, UP, ctrl('V'), SAVE, SPACE});
    LevelMap expected{};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            mapCell(expected, 296 + r, 3 + c) = mapCell(sector2, 297 + r, c);
        }
    }
    EXPECT_EQ(test::readFile(sector4Map), mapBytes(expected));
    EXPECT_EQ(test::readFile(mapPath), mapBytes(sector2));
}

// The history of a sector goes on after leaving and opening it again, changes dropped on
// leaving excepted; when map.cmp has changed in between, the history starts afresh.
TEST_F(MapEditorWorkTest, TheHistoryOfASectorOutlastsLeavingWhileMapCmpStaysAsItWas) {
    const LevelMap original = rowNumberedMap();
    LevelMap placed = original;
    mapCell(placed, 299, 0) = 3 << MAP_TILE_SHIFT;
    LevelMap other = original;
    mapCell(other, 10, 10) = 7 << MAP_TILE_SHIFT;
    const std::vector<Key> placeAndSave = {PLUS, PLUS, PLUS, SPACE, SAVE, SPACE};
    {
        SCOPED_TRACE("saved, left, undone");
        run(1, placeAndSave);
        run(1, {ctrl('Z'), SAVE, SPACE});
        EXPECT_EQ(test::readFile(mapPath), mapBytes(original));
    }
    {
        SCOPED_TRACE("a change dropped on leaving: the saved one is undone, the dropped one "
                     "cannot be redone");
        writeFixture(original, MAP_ROWS);
        std::vector<Key> keys = placeAndSave;
        keys.insert(keys.end(), {RIGHT, DELETE_KEY}); // dropped by pushLeave's n
        run(1, keys);
        EXPECT_EQ(test::readFile(mapPath), mapBytes(placed));
        run(1, {ctrl('Z'), SAVE, SPACE});
        EXPECT_EQ(test::readFile(mapPath), mapBytes(original));
        run(1, {ctrl('Y'), ctrl('Y'), SAVE, SPACE});
        EXPECT_EQ(test::readFile(mapPath), mapBytes(placed));
    }
    {
        SCOPED_TRACE("map.cmp changed between the openings");
        writeFixture(original, MAP_ROWS);
        run(1, placeAndSave);
        test::writeFile(mapPath, mapBytes(other));
        bool mark = true;
        int questions = 0;
        headlessReset();
        push(ctrl('Z'));
        headlessPushAction([&] { mark = unsavedMarkShown(); });
        test::pushCountingQuestions({ESC}, questions);
        EXPECT_EQ(runMapEditor(mapEditorDialog, game.c_str(), 1, work), 1);
        EXPECT_FALSE(mark);
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(test::readFile(mapPath), mapBytes(other));
    }
}

// The new keys are control codes and F1: no letter, in either case, gives one of their
// commands, so Caps Lock cannot turn a typed letter into them; and each gives its command with
// the focus anywhere.
TEST(MapEditorKeys, NewCommandsHaveKeysOfTheirOwn) {
    const struct {
        int16_t key;
        int command;
    } keys[] = {
        {controlKey('Z'), CMD_MAP_UNDO},         {controlKey('Y'), CMD_MAP_REDO},
        {controlKey('B'), CMD_MAP_MARK_BLOCK},   {controlKey('C'), CMD_MAP_COPY_BLOCK},
        {controlKey('X'), CMD_MAP_CUT_BLOCK},    {controlKey('F'), CMD_MAP_FILL_BLOCK},
        {controlKey('V'), CMD_MAP_PASTE_BLOCK},  {controlKey('N'), CMD_MAP_INSERT_ROW},
        {controlKey('D'), CMD_MAP_DELETE_ROW},   {controlKey('P'), CMD_MAP_PICK_TILE},
        {controlKey('L'), CMD_MAP_OVERVIEW},     {KEY_F1, CMD_MAP_HELP},
        {controlKey('A'), CMD_MAP_CELL_DETAILS}, {controlKey('G'), CMD_MAP_GO_TO_ROW},
        {controlKey('T'), CMD_MAP_TILE_PAGE},    {controlKey('E'), CMD_MAP_FLOOD_FILL},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(mapEditorCommandOfKey(k.key, false), k.command) << k.key;
        EXPECT_EQ(mapEditorCommandOfKey(k.key, true), k.command) << k.key;
    }
    for (int letter = 0; letter < 26; ++letter) {
        for (const int code : {'a' + letter, 'A' + letter}) {
            for (const bool picker : {false, true}) {
                const int command = mapEditorCommandOfKey(static_cast<int16_t>(code), picker);
                for (const auto& k : keys) {
                    EXPECT_NE(command, k.command) << static_cast<char>(code);
                }
            }
        }
    }
    // The control codes the editor already reads stay as they were.
    EXPECT_EQ(mapEditorCommandOfKey(controlKey('I'), false), CMD_FOCUS_NEXT);
    EXPECT_EQ(mapEditorCommandOfKey(controlKey('M'), false), CMD_ACTIVATE);
    EXPECT_EQ(mapEditorCommandOfKey(controlKey('O'), false), CMD_FOCUS_PREVIOUS);
}

TEST_F(MapEditorTest, TheButtonsShowTheButtonIconsOfTheDataFile) {
    writeFixture(rowNumberedMap(), MAP_ROWS);
    std::vector<int> shown;
    headlessPushAction([&] { shown = test::iconColours(mapEditorDialog); });
    test::pushLeave();
    EXPECT_EQ(runEditor(), 1);
    // Icon i in colour 20 + i: previous and next page (6, 7), one row up and down (0, 1), ten
    // rows (2, 3), first and last rows (4, 5), save (9), leave (8); the map window and the
    // picker have none.
    EXPECT_EQ(shown, (std::vector<int>{26, 27, 20, 21, 22, 23, 24, 25, 29, 28}));
}

} // namespace
} // namespace rovan
