#include "app/map_editor.h"
#include "app/backup_box.h"
#include "app/fault_box.h"
#include "app/map_edits.h"
#include "app/map_overview.h"
#include "app/messages.h"
#include "app/program_data.h"
#include "app/tile_page.h"
#include "base/game_path.h"
#include "formats/tile_set.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/platform.h"
#include "ui/starfield.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr int INFO_WRAP_PX = 45;
constexpr int WINDOW_BOTTOM_Y = MAP_VIEW_ROWS * TILE_SIZE_PX; // 160, where the bottom panel starts

// The tiles of the open editor, which drawMapBlock draws from; nullptr while it is closed.
const ImageSet* openTiles = nullptr;
// The cell details (Ctrl+A) of the open editor: drawMapBlock and the overview mark each cell that
// holds attribute bits, and the information box shows the cursor's column and cell attributes.
bool markAttributeCells = false;

// With the focus on the tile picker the arrows move the selected tile; every other key means
// the same wherever the focus is.
constexpr KeyCommand PICKER_KEYS[] = {
    {KEY_UP, CMD_MAP_TILE_ROW_UP},
    {KEY_DOWN, CMD_MAP_TILE_ROW_DOWN},
    {KEY_LEFT, CMD_MAP_TILE_PREVIOUS},
    {KEY_RIGHT, CMD_MAP_TILE_NEXT},
};

constexpr KeyCommand MAP_KEYS[] = {
    {KEY_TAB, CMD_FOCUS_NEXT},
    {KEY_SHIFT_TAB, CMD_FOCUS_PREVIOUS},
    {KEY_ENTER, CMD_ACTIVATE},
    {KEY_SPACE, CMD_MAP_PLACE},
    {KEY_ESC, CMD_MAP_LEAVE},
    {KEY_SMALL_S, CMD_MAP_SAVE},
    {KEY_DELETE, CMD_MAP_CLEAR},
    {KEY_PLUS, CMD_MAP_TILE_NEXT},
    {KEY_MINUS, CMD_MAP_TILE_PREVIOUS},
    {KEY_UP, CMD_MAP_CURSOR_UP},
    {KEY_DOWN, CMD_MAP_CURSOR_DOWN},
    {KEY_LEFT, CMD_MAP_CURSOR_LEFT},
    {KEY_RIGHT, CMD_MAP_CURSOR_RIGHT},
    {KEY_PAGE_UP, CMD_MAP_VIEW_UP_10},
    {KEY_PAGE_DOWN, CMD_MAP_VIEW_DOWN_10},
    {KEY_HOME, CMD_MAP_VIEW_TOP},
    {KEY_END, CMD_MAP_VIEW_BOTTOM},
    {controlKey('Z'), CMD_MAP_UNDO},
    {controlKey('Y'), CMD_MAP_REDO},
    {controlKey('B'), CMD_MAP_MARK_BLOCK},
    {controlKey('C'), CMD_MAP_COPY_BLOCK},
    {controlKey('X'), CMD_MAP_CUT_BLOCK},
    {controlKey('F'), CMD_MAP_FILL_BLOCK},
    {controlKey('V'), CMD_MAP_PASTE_BLOCK},
    {controlKey('N'), CMD_MAP_INSERT_ROW},
    {controlKey('D'), CMD_MAP_DELETE_ROW},
    {controlKey('P'), CMD_MAP_PICK_TILE},
    {controlKey('L'), CMD_MAP_OVERVIEW},
    {KEY_F1, CMD_MAP_HELP},
    {controlKey('T'), CMD_MAP_TILE_PAGE},
    {controlKey('E'), CMD_MAP_FLOOD_FILL},
    {controlKey('A'), CMD_MAP_CELL_DETAILS},
    {controlKey('G'), CMD_MAP_GO_TO_ROW},
};

struct EditorState {
    int viewTop = MAP_VIEW_TOP_LAST;
    // Differs from the view top, so the first pass draws the whole window.
    int drawnTop = MAP_VIEW_TOP_LAST + 1;
    int cursorColumn = 0;
    int cursorRow = MAP_ROWS - 1;
    int selectedTile = 0;
    // Differs from the selected tile, so the first pass draws the picker.
    int drawnSelection = 1;
    // Tiles the picker offers: those of the set, but no more than a cell can name.
    int offeredTiles = 0;

    // The map as the file holds it (as read, or as last saved), and whether the "*" that says
    // the map differs from it is on the screen.
    LevelMap saved{};
    bool unsavedShown = false;
    // What map.cmp was when the editor read or last saved it, so that a save can tell whether
    // another program has changed it since.
    FileStamp fileStamp;
    MapHistory history;
    // Cells a command changed in the view, to be drawn anew (the view not having moved).
    std::vector<uint16_t> changedCells;

    // A block being marked: from the anchor cell to the cursor.
    bool marking = false;
    int anchorColumn = 0;
    int anchorRow = 0;
    CellBlock copied;

    // The overview in place of the normal view, and its first row.
    bool overview = false;
    int overviewTop = 0;
    std::vector<uint8_t> thumbnails;

    // A block fixed by the Ctrl+B that ends its marking: it stays framed for the block commands
    // while the cursor moves on, until Esc or the next Ctrl+B.
    bool blockFixed = false;
    CellRect fixedBlock;
};

bool isNavigation(int command) {
    switch (command) {
    case CMD_MAP_VIEW_UP_10:
    case CMD_MAP_VIEW_DOWN_10:
    case CMD_MAP_VIEW_TOP:
    case CMD_MAP_VIEW_BOTTOM:
    case CMD_MAP_CURSOR_UP:
    case CMD_MAP_CURSOR_DOWN:
    case CMD_MAP_CURSOR_LEFT:
    case CMD_MAP_CURSOR_RIGHT:
    case CMD_MAP_GO_TO_ROW:
        return true;
    default:
        return false;
    }
}

// The first line of the information panel; returns its length.
int formatSectorLine(char (&line)[32], int sector) {
    return std::snprintf(line, sizeof line, "Sector %d", sector + 1);
}

void drawScreen(Dialog& dialog, int sector) {
    drawPanel(0, WINDOW_BOTTOM_Y, SCREEN_WIDTH_PX - 1, SCREEN_HEIGHT_PX - 1, 7, 15, 8);
    displayBox(22, 163, 192, 197, 0, 1);
    drawPanel(194, 163, 243, 197, 0, 15, 8);
    drawDialog(dialog);
    char line[32] = {};
    formatSectorLine(line, sector);
    drawText(textFont, line, MAP_INFO_TEXT_X, MAP_SECTOR_LINE_Y, INFO_WRAP_PX);
    drawText(textFont, programText(CATALOGUE_MAP_LABEL), MAP_INFO_TEXT_X, MAP_LABEL_LINE_Y,
             INFO_WRAP_PX);
}

void drawRowCounter(int cursorRow) {
    char counter[32] = {};
    std::snprintf(counter, sizeof counter, "%03d/%03d", cursorRow + 1, MAP_ROWS);
    drawText(textFont, counter, MAP_INFO_TEXT_X, MAP_ROW_COUNTER_Y, INFO_WRAP_PX);
}

void drawPickerPage(const ImageSet* tiles, int selectedTile, int offeredTiles) {
    const int first = selectedTile / PICKER_PAGE_TILES * PICKER_PAGE_TILES;
    for (int slot = 0; slot < PICKER_PAGE_TILES; ++slot) {
        const int tile = first + slot;
        const int x = PICKER_SLOT_X + PICKER_SLOT_STEP_PX * (slot % PICKER_COLUMNS);
        const int y = PICKER_SLOT_Y + PICKER_SLOT_STEP_PX * (slot / PICKER_COLUMNS);
        if (tile < offeredTiles) {
            drawImage(tiles, static_cast<uint16_t>(tile), x, y);
            if (tile == selectedTile) {
                displayBox(x + 1, y + 1, x + 14, y + 14, PICKER_OUTLINE_COLOUR, 0);
            }
        } else {
            displayBox(x, y, x + TILE_SIZE_PX - 1, y + TILE_SIZE_PX - 1, PICKER_EMPTY_SLOT_COLOUR,
                       1);
        }
    }
}

// The cursor's cell, with or without its frame.
void drawCursorCell(const LevelMap& map, const EditorState& s, bool withCursor) {
    drawMapBlock(map, s.cursorColumn, s.cursorRow, TILE_SIZE_PX * s.cursorColumn,
                 TILE_SIZE_PX * (s.cursorRow - s.viewTop), 1, 1, s.cursorColumn, s.cursorRow,
                 withCursor);
}

int16_t waitForKey() {
    return waitKeyWithStars(0, WINDOW_BOTTOM_Y, SCREEN_WIDTH_PX - 1, SCREEN_HEIGHT_PX - 1);
}

// True when map.cmp now holds `map`; `stamp` is then what the file is. A map.cmp that another
// program changed since `stamp` is saved over only when the user says so; its other version
// then goes to the backups first.
bool saveMap(const char* gameDirectory, int sector, const LevelMap& map, FileStamp& stamp) {
    GameDirectory directory = programGameDirectory(gameDirectory);
    FileStamp written;
    FileResult saved = saveMapFile(directory, sector, map, &stamp, &written);
    if (saved.fault == FileFault::Changed) {
        if (!askToSaveOverChange(saved.path.c_str())) {
            return false;
        }
        saved = saveMapFile(directory, sector, map, nullptr, &written);
    }
    if (!saved.ok()) {
        showSaveFault(saved, CATALOGUE_WRITE_INCOMPLETE);
        return false;
    }
    stamp = written;
    formatBoxMessage(programText(CATALOGUE_MAP_SAVED), saved.path.c_str());
    messageBox(messageBuffer, ACCENT_CONFIRMATION, MESSAGE_BOX_X, MESSAGE_BOX_Y);
    return true;
}

// The "*" after "Sector N" while the map differs from the file; drawn or taken away only when
// that changes.
void drawUnsavedMark(EditorState& s, const LevelMap& map, int sector) {
    const bool unsaved = map.cells != s.saved.cells;
    if (unsaved == s.unsavedShown || textFont == nullptr) {
        return;
    }
    char line[32] = {};
    const int length = formatSectorLine(line, sector);
    const int x = MAP_INFO_TEXT_X + length * (textFont->width + 1);
    if (unsaved) {
        drawChar(textFont, '*', x, MAP_SECTOR_LINE_Y);
    } else {
        displayBox(x, MAP_SECTOR_LINE_Y, x + textFont->width - 1,
                   MAP_SECTOR_LINE_Y + textFont->height - 1, 0, 1);
    }
    s.unsavedShown = unsaved;
}

// Whether a block is marked: being marked, or fixed.
bool blockMarked(const EditorState& s) {
    return s.marking || s.blockFixed;
}

// The block being marked or fixed, or the cursor's cell when there is none.
CellRect markedCells(const EditorState& s) {
    if (s.blockFixed && !s.marking) {
        return s.fixedBlock;
    }
    return s.marking ? cellRectBetween(s.anchorColumn, s.anchorRow, s.cursorColumn, s.cursorRow)
                     : cellRectBetween(s.cursorColumn, s.cursorRow, s.cursorColumn, s.cursorRow);
}

// Draws the cells of `rect` that lie in the view, without frames.
void drawViewCells(const LevelMap& map, const EditorState& s, const CellRect& rect) {
    const int first = std::max(rect.firstRow, s.viewTop);
    const int last = std::min(rect.lastRow, s.viewTop + MAP_VIEW_ROWS - 1);
    if (first > last) {
        return;
    }
    drawMapBlock(map, rect.firstColumn, first, TILE_SIZE_PX * rect.firstColumn,
                 TILE_SIZE_PX * (first - s.viewTop), rect.lastColumn - rect.firstColumn + 1,
                 last - first + 1, 0, 0, false);
}

// The frame around the marked block, on the outer pixels of its cells in the view; a side
// beyond the view is left out.
void drawBlockFrame(const EditorState& s) {
    const CellRect rect = markedCells(s);
    const int x1 = TILE_SIZE_PX * rect.firstColumn;
    const int x2 = TILE_SIZE_PX * (rect.lastColumn + 1) - 1;
    const int y1 = TILE_SIZE_PX * (rect.firstRow - s.viewTop);
    const int y2 = TILE_SIZE_PX * (rect.lastRow + 1 - s.viewTop) - 1;
    const int top = std::max(y1, 0);
    const int bottom = std::min(y2, WINDOW_BOTTOM_Y - 1);
    if (top > bottom) {
        return;
    }
    displayLock();
    displayVLine(x1, top, bottom, MAP_BLOCK_COLOUR);
    displayVLine(x2, top, bottom, MAP_BLOCK_COLOUR);
    if (y1 == top) {
        displayHLine(y1, x1, x2, MAP_BLOCK_COLOUR);
    }
    if (y2 == bottom) {
        displayHLine(y2, x1, x2, MAP_BLOCK_COLOUR);
    }
    displayUnlock();
}

// The keys of the editor in a box over the map window, until a key (which is consumed).
void showHelp() {
    displayLock();
    drawPanel(MAP_HELP_LEFT, MAP_HELP_TOP, MAP_HELP_RIGHT, MAP_HELP_BOTTOM, 0, 15, 8);
    drawText(textFont, programText(CATALOGUE_MAP_HELP), MAP_HELP_TEXT_X, MAP_HELP_TEXT_Y,
             MAP_HELP_WRAP_PX);
    displayUnlock();
    waitKey();
}

// The cursor's column (1 to 20) and its cell's attribute bits (0 to 63) on the information
// box's fourth line, while the cell details are on.
void drawCellDetailsLine(const LevelMap& map, const EditorState& s) {
    if (!markAttributeCells) {
        return;
    }
    char line[32] = {};
    std::snprintf(line, sizeof line, "C%02d A%02d", s.cursorColumn + 1,
                  mapCell(map, s.cursorRow, s.cursorColumn) & MAP_ATTRIBUTE_MASK);
    drawText(textFont, line, MAP_INFO_TEXT_X, MAP_DETAILS_LINE_Y, INFO_WRAP_PX);
}

void eraseCellDetailsLine() {
    if (textFont != nullptr) {
        displayBox(MAP_INFO_TEXT_X, MAP_DETAILS_LINE_Y, MAP_INFO_TEXT_X + INFO_WRAP_PX - 1,
                   MAP_DETAILS_LINE_Y + textFont->height - 1, 0, 1);
    }
}

// Asks for a row number, 1 to 300 as the row counter numbers them, in a box that takes digits,
// Backspace, Enter and Esc; a number outside the map is refused with the box kept open. Returns
// the row (0 to 299), or -1 after Esc.
int askForRow() {
    char digits[4] = {};
    size_t length = 0;
    bool refused = false;
    for (;;) {
        std::snprintf(messageBuffer, sizeof messageBuffer, "%s\n%s_%s%s",
                      programText(CATALOGUE_GO_TO_ROW), digits, refused ? "\n" : "",
                      refused ? programText(CATALOGUE_NO_SUCH_ROW) : "");
        const int16_t key = keyBox(messageBuffer, refused ? ACCENT_ERROR : ACCENT_CONFIRMATION,
                                   MESSAGE_BOX_X, MESSAGE_BOX_Y);
        if (key == KEY_ESC) {
            return -1;
        }
        if (key == KEY_ENTER) {
            const int number = length > 0 ? std::atoi(digits) : 0;
            if (number >= 1 && number <= MAP_ROWS) {
                return number - 1;
            }
            refused = true;
        } else if (key == KEY_BACKSPACE && length > 0) {
            digits[--length] = '\0';
            refused = false;
        } else if (key >= '0' && key <= '9' && length < sizeof digits - 1) {
            digits[length++] = static_cast<char>(key);
            refused = false;
        }
    }
}

// Asks whether to insert a row although the last row's filled cells drop off the map: true
// for Enter, false for any other key.
bool askToDropLastRow(const LevelMap& map) {
    char filled[8] = {};
    std::snprintf(filled, sizeof filled, "%d", filledCellsOfRow(map, MAP_ROWS - 1));
    formatMessage(messageBuffer, sizeof messageBuffer, programText(CATALOGUE_ROW_NOT_INSERTED),
                  filled);
    return keyBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y) == KEY_ENTER;
}

// Moves the view just far enough to show the cursor's row.
void keepCursorInView(EditorState& s) {
    if (s.cursorRow < s.viewTop) {
        s.viewTop = s.cursorRow;
    } else if (s.cursorRow >= s.viewTop + MAP_VIEW_ROWS) {
        s.viewTop = s.cursorRow - (MAP_VIEW_ROWS - 1);
    }
}

// The cells a step changed, to be drawn anew where they are in the view.
void noteChangedCells(EditorState& s, const std::vector<CellChange>& step) {
    for (const CellChange& change : step) {
        s.changedCells.push_back(change.index);
    }
}

// After an undo or redo: the cursor goes to the first cell the step changed, and the view moves
// just far enough to show it; the changed cells in the view are drawn anew.
void showStep(EditorState& s, const std::vector<CellChange>& step) {
    const int first = step.front().index;
    s.cursorRow = first / MAP_COLUMNS;
    s.cursorColumn = first % MAP_COLUMNS;
    keepCursorInView(s);
    noteChangedCells(s, step);
}

// Sets the cursor's cell, drawn at once, as one step of the history.
void setCursorCell(EditorState& s, LevelMap& map, uint16_t cell) {
    const LevelMap before = map;
    mapCell(map, s.cursorRow, s.cursorColumn) = cell;
    drawCursorCell(map, s, true);
    recordMapStep(s.history, before, map);
}

// The tiles of the sector, or nullptr after the box that says why not.
ImageSet* loadTiles(const char* path) {
    ImageSet* tiles = nullptr;
    const FileResult loaded = loadTileSet(path, tiles);
    if (loaded.fault == FileFault::Damaged) {
        showFileError(CATALOGUE_NO_TILES, loaded.path.c_str());
    } else if (loaded.fault == FileFault::NoMemory) {
        showImageSetFault(imageSetFaultOf(loaded));
    } else if (!loaded.ok()) {
        showReadFault(loaded);
    }
    return tiles;
}

// Whether the editor may close: at once when the map is as saved; else as the user answers
// (saved, or dropped on purpose).
bool mayLeave(EditorState& s, const LevelMap& map, const char* gameDirectory, int sector) {
    if (map.cells == s.saved.cells) {
        return true;
    }
    switch (askBeforeLeaving()) {
    case LeaveAnswer::Save:
        if (!saveMap(gameDirectory, sector, map, s.fileStamp)) {
            return false;
        }
        s.saved = map;
        return true;
    case LeaveAnswer::Discard:
        return true;
    case LeaveAnswer::Stay:
        break;
    }
    return false;
}

// Leaves the clipboard and the history in `work` for the next opening. The history goes back to
// the map the file holds (changes dropped on leaving are undone, and can no longer be redone);
// one that cannot get there is not kept.
void keepWork(EditorState& s, LevelMap& map, int sector, MapEditorWork& work) {
    if (map.cells != s.saved.cells) {
        while (map.cells != s.saved.cells && undoMapStep(s.history, map) != nullptr) {
        }
        s.history.steps.resize(s.history.done);
        if (map.cells != s.saved.cells) {
            s.history = MapHistory{};
        }
    }
    keepMapHistory(work, sector, std::move(s.history), s.fileStamp);
    work.clipboard = std::move(s.copied);
}

// A command's work on the open editor: its state, the map, and where the map is saved.
using CommandFunction = void (*)(EditorState& s, LevelMap& map, const char* gameDirectory,
                                 int sector);

// Records the change from `before` to `map` as one step of the history; the cells it changed
// are drawn anew.
void recordEdit(EditorState& s, const LevelMap& before, const LevelMap& map) {
    if (recordMapStep(s.history, before, map)) {
        noteChangedCells(s, s.history.steps.back());
    }
}

void placeSelectedTile(EditorState& s, LevelMap& map, const char*, int) {
    // The selected tile is below 1024, so it fills bits 15 to 6 and the attributes are 0.
    setCursorCell(s, map, static_cast<uint16_t>(s.selectedTile << MAP_TILE_SHIFT));
}

void showPreviousTilePage(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile > PICKER_PAGE_TILES - 1) {
        s.selectedTile -= PICKER_PAGE_TILES;
    }
}

void showNextTilePage(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile + PICKER_PAGE_TILES < s.offeredTiles) {
        s.selectedTile += PICKER_PAGE_TILES;
    }
}

void scrollViewUp(EditorState& s, LevelMap&, const char*, int) {
    if (s.viewTop > 0) {
        --s.viewTop;
        --s.cursorRow;
    }
}

void scrollViewDown(EditorState& s, LevelMap&, const char*, int) {
    if (s.viewTop <= MAP_VIEW_TOP_LAST - 1) {
        ++s.viewTop;
        ++s.cursorRow;
    }
}

void scrollViewUpTen(EditorState& s, LevelMap&, const char*, int) {
    if (s.viewTop > MAP_VIEW_ROWS - 1) {
        s.viewTop -= MAP_VIEW_ROWS;
        s.cursorRow -= MAP_VIEW_ROWS;
    }
}

void scrollViewDownTen(EditorState& s, LevelMap&, const char*, int) {
    if (s.viewTop <= MAP_VIEW_TOP_LAST - MAP_VIEW_ROWS) {
        s.viewTop += MAP_VIEW_ROWS;
        s.cursorRow += MAP_VIEW_ROWS;
    }
}

void goToFirstRows(EditorState& s, LevelMap&, const char*, int) {
    s.viewTop = 0;
    s.cursorRow = 0;
}

void goToLastRows(EditorState& s, LevelMap&, const char*, int) {
    s.viewTop = MAP_VIEW_TOP_LAST;
    s.cursorRow = MAP_VIEW_TOP_LAST;
}

void saveEditedMap(EditorState& s, LevelMap& map, const char* gameDirectory, int sector) {
    if (saveMap(gameDirectory, sector, map, s.fileStamp)) {
        s.saved = map;
    }
}

void clearCursorCell(EditorState& s, LevelMap& map, const char*, int) {
    setCursorCell(s, map, MAP_EMPTY_CELL);
}

void selectNextTile(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile < s.offeredTiles - 1) {
        ++s.selectedTile;
    }
}

void selectPreviousTile(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile > 0) {
        --s.selectedTile;
    }
}

void selectTileRowUp(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile > PICKER_COLUMNS - 1) {
        s.selectedTile -= PICKER_COLUMNS;
    }
}

void selectTileRowDown(EditorState& s, LevelMap&, const char*, int) {
    if (s.selectedTile < s.offeredTiles - PICKER_COLUMNS) {
        s.selectedTile += PICKER_COLUMNS;
    }
}

void moveCursorUp(EditorState& s, LevelMap&, const char*, int) {
    if (s.cursorRow > 0) {
        --s.cursorRow;
    }
    keepCursorInView(s);
}

void moveCursorDown(EditorState& s, LevelMap&, const char*, int) {
    if (s.cursorRow <= MAP_ROWS - 2) {
        ++s.cursorRow;
    }
    keepCursorInView(s);
}

void moveCursorLeft(EditorState& s, LevelMap&, const char*, int) {
    if (s.cursorColumn > 0) {
        --s.cursorColumn;
    }
}

void moveCursorRight(EditorState& s, LevelMap&, const char*, int) {
    if (s.cursorColumn <= MAP_COLUMNS - 2) {
        ++s.cursorColumn;
    }
}

void undoStep(EditorState& s, LevelMap& map, const char*, int) {
    const std::vector<CellChange>* step = undoMapStep(s.history, map);
    if (step != nullptr) {
        showStep(s, *step);
    }
}

void redoStep(EditorState& s, LevelMap& map, const char*, int) {
    const std::vector<CellChange>* step = redoMapStep(s.history, map);
    if (step != nullptr) {
        showStep(s, *step);
    }
}

// Ends a marking by fixing its block; otherwise (no block, or a fixed one) starts a new marking
// at the cursor.
void toggleBlockMark(EditorState& s, LevelMap&, const char*, int) {
    if (s.marking) {
        s.fixedBlock = markedCells(s);
        s.blockFixed = true;
        s.marking = false;
        return;
    }
    s.blockFixed = false;
    s.marking = true;
    s.anchorColumn = s.cursorColumn;
    s.anchorRow = s.cursorRow;
}

void copyBlock(EditorState& s, LevelMap& map, const char*, int) {
    s.copied = copyCells(map, markedCells(s));
    s.marking = false;
}

void cutBlock(EditorState& s, LevelMap& map, const char*, int) {
    const LevelMap before = map;
    const CellRect block = markedCells(s);
    s.copied = copyCells(map, block);
    fillCells(map, block, MAP_EMPTY_CELL);
    s.marking = false;
    recordEdit(s, before, map);
}

void fillBlock(EditorState& s, LevelMap& map, const char*, int) {
    const LevelMap before = map;
    const CellRect block = markedCells(s);
    fillCells(map, block, static_cast<uint16_t>(s.selectedTile << MAP_TILE_SHIFT));
    s.marking = false;
    recordEdit(s, before, map);
}

void pasteBlock(EditorState& s, LevelMap& map, const char*, int) {
    const LevelMap before = map;
    pasteCells(map, s.copied, s.cursorColumn, s.cursorRow);
    recordEdit(s, before, map);
}

void insertRowAtCursor(EditorState& s, LevelMap& map, const char*, int) {
    const LevelMap before = map;
    if (!insertMapRow(map, s.cursorRow) && askToDropLastRow(map)) {
        insertMapRowDroppingLast(map, s.cursorRow);
    }
    recordEdit(s, before, map);
}

void deleteRowAtCursor(EditorState& s, LevelMap& map, const char*, int) {
    const LevelMap before = map;
    deleteMapRow(map, s.cursorRow);
    recordEdit(s, before, map);
}

void pickTileAtCursor(EditorState& s, LevelMap& map, const char*, int) {
    const int tile = mapCell(map, s.cursorRow, s.cursorColumn) >> MAP_TILE_SHIFT;
    if (tile < s.offeredTiles) {
        s.selectedTile = tile;
    }
}

void openOverview(EditorState& s, LevelMap&, const char*, int) {
    s.overview = true;
    s.overviewTop = overviewTopShowing(s.viewTop - (MAP_OVERVIEW_ROWS - MAP_VIEW_ROWS) / 2,
                                       s.viewTop, MAP_VIEW_ROWS);
}

void showHelpOverTheMap(EditorState& s, LevelMap&, const char*, int) {
    showHelp();
    // The whole window is drawn anew.
    s.drawnTop = -1;
}

// The tile page over the map window until Enter takes the tile it outlines (as the picker's
// selection) or Esc goes back; the map window is drawn anew after it.
void chooseTileOnPage(EditorState& s, LevelMap&, const char*, int) {
    TilePage page = openTilePage(s.offeredTiles, s.selectedTile);
    for (;;) {
        drawTilePage(openTiles, page);
        const TilePageAnswer answer = tilePageKey(page, waitForKey());
        if (answer == TilePageAnswer::Choose) {
            s.selectedTile = page.chosen;
        }
        if (answer != TilePageAnswer::Stay) {
            break;
        }
    }
    s.drawnTop = -1;
}

// Fills the area of the cursor's cell (within the marked block, when there is one) with the
// selected tile as placing puts it; one step of the history, its cells drawn in one pass.
void floodFillAtCursor(EditorState& s, LevelMap& map, const char*, int) {
    CellRect bounds = cellRectBetween(0, 0, MAP_COLUMNS - 1, MAP_ROWS - 1);
    if (blockMarked(s)) {
        bounds = markedCells(s);
    }
    const LevelMap before = map;
    const std::vector<uint16_t> changed =
        floodFillCells(map, s.cursorColumn, s.cursorRow, bounds,
                       static_cast<uint16_t>(s.selectedTile << MAP_TILE_SHIFT));
    if (changed.empty()) {
        return;
    }
    recordMapStep(s.history, before, map);
    CellRect drawn = {MAP_COLUMNS, MAP_ROWS, -1, -1};
    for (const uint16_t index : changed) {
        drawn.firstColumn = std::min(drawn.firstColumn, index % MAP_COLUMNS);
        drawn.lastColumn = std::max(drawn.lastColumn, index % MAP_COLUMNS);
        drawn.firstRow = std::min(drawn.firstRow, index / MAP_COLUMNS);
        drawn.lastRow = std::max(drawn.lastRow, index / MAP_COLUMNS);
    }
    drawViewCells(map, s, drawn);
}

void toggleCellDetails(EditorState& s, LevelMap&, const char*, int) {
    markAttributeCells = !markAttributeCells;
    if (!markAttributeCells) {
        eraseCellDetailsLine();
    }
    // The whole window is drawn anew, with the marks or without them.
    s.drawnTop = -1;
}

// The asked row at the top of the view (in the last view for the last ten rows), the cursor on
// it in its column.
void goToRowAsked(EditorState& s, LevelMap&, const char*, int) {
    const int row = askForRow();
    if (row >= 0) {
        s.cursorRow = row;
        s.viewTop = std::min(row, MAP_VIEW_TOP_LAST);
    }
}

// The editor's commands, each with the function that carries it out.
struct MapCommand {
    int command = CMD_NONE;
    CommandFunction perform = nullptr;
};

constexpr MapCommand MAP_COMMANDS[] = {
    {CMD_MAP_PLACE, placeSelectedTile},
    {CMD_MAP_PAGE_PREVIOUS, showPreviousTilePage},
    {CMD_MAP_PAGE_NEXT, showNextTilePage},
    {CMD_MAP_VIEW_UP, scrollViewUp},
    {CMD_MAP_VIEW_DOWN, scrollViewDown},
    {CMD_MAP_VIEW_UP_10, scrollViewUpTen},
    {CMD_MAP_VIEW_DOWN_10, scrollViewDownTen},
    {CMD_MAP_VIEW_TOP, goToFirstRows},
    {CMD_MAP_VIEW_BOTTOM, goToLastRows},
    {CMD_MAP_SAVE, saveEditedMap},
    {CMD_MAP_CLEAR, clearCursorCell},
    {CMD_MAP_TILE_NEXT, selectNextTile},
    {CMD_MAP_TILE_PREVIOUS, selectPreviousTile},
    {CMD_MAP_TILE_ROW_UP, selectTileRowUp},
    {CMD_MAP_TILE_ROW_DOWN, selectTileRowDown},
    {CMD_MAP_CURSOR_UP, moveCursorUp},
    {CMD_MAP_CURSOR_DOWN, moveCursorDown},
    {CMD_MAP_CURSOR_LEFT, moveCursorLeft},
    {CMD_MAP_CURSOR_RIGHT, moveCursorRight},
    {CMD_MAP_UNDO, undoStep},
    {CMD_MAP_REDO, redoStep},
    {CMD_MAP_MARK_BLOCK, toggleBlockMark},
    {CMD_MAP_COPY_BLOCK, copyBlock},
    {CMD_MAP_CUT_BLOCK, cutBlock},
    {CMD_MAP_FILL_BLOCK, fillBlock},
    {CMD_MAP_PASTE_BLOCK, pasteBlock},
    {CMD_MAP_INSERT_ROW, insertRowAtCursor},
    {CMD_MAP_DELETE_ROW, deleteRowAtCursor},
    {CMD_MAP_PICK_TILE, pickTileAtCursor},
    {CMD_MAP_OVERVIEW, openOverview},
    {CMD_MAP_HELP, showHelpOverTheMap},
    {CMD_MAP_TILE_PAGE, chooseTileOnPage},
    {CMD_MAP_FLOOD_FILL, floodFillAtCursor},
    {CMD_MAP_CELL_DETAILS, toggleCellDetails},
    {CMD_MAP_GO_TO_ROW, goToRowAsked},
};

// Carries out a command of MAP_COMMANDS; any other (leaving among them) does nothing.
void performCommand(int command, EditorState& s, LevelMap& map, const char* gameDirectory,
                    int sector) {
    for (const MapCommand& entry : MAP_COMMANDS) {
        if (entry.command == command) {
            entry.perform(s, map, gameDirectory, sector);
            return;
        }
    }
}

// The buttons of this screen, in ring order. The ring is closed: the last control's next is
// the first, the first one's previous the last, so the focus moves around without end.
Control mapEditorControls[12] = {
    // the map window
    {.left = 0,
     .top = 0,
     .right = 320,
     .bottom = 160,
     .framed = false,
     .icon = NO_ICON,
     .command = static_cast<uint16_t>(CMD_MAP_PLACE)},
    // previous page of tiles
    {.left = 3,
     .top = 163,
     .right = 19,
     .bottom = 179,
     .framed = true,
     .icon = 6,
     .command = static_cast<uint16_t>(CMD_MAP_PAGE_PREVIOUS)},
    // next page of tiles
    {.left = 3,
     .top = 181,
     .right = 19,
     .bottom = 197,
     .framed = true,
     .icon = 7,
     .command = static_cast<uint16_t>(CMD_MAP_PAGE_NEXT)},
    // the tile picker
    {.left = 22,
     .top = 163,
     .right = 192,
     .bottom = 197,
     .framed = true,
     .icon = NO_ICON,
     .command = NO_COMMAND},
    // one row up
    {.left = 245,
     .top = 163,
     .right = 261,
     .bottom = 179,
     .framed = true,
     .icon = 0,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_UP)},
    // one row down
    {.left = 245,
     .top = 181,
     .right = 261,
     .bottom = 197,
     .framed = true,
     .icon = 1,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_DOWN)},
    // ten rows up
    {.left = 263,
     .top = 163,
     .right = 279,
     .bottom = 179,
     .framed = true,
     .icon = 2,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_UP_10)},
    // ten rows down
    {.left = 263,
     .top = 181,
     .right = 279,
     .bottom = 197,
     .framed = true,
     .icon = 3,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_DOWN_10)},
    // to the first rows
    {.left = 281,
     .top = 163,
     .right = 297,
     .bottom = 179,
     .framed = true,
     .icon = 4,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_TOP)},
    // to the last rows
    {.left = 281,
     .top = 181,
     .right = 297,
     .bottom = 197,
     .framed = true,
     .icon = 5,
     .command = static_cast<uint16_t>(CMD_MAP_VIEW_BOTTOM)},
    // save
    {.left = 299,
     .top = 163,
     .right = 315,
     .bottom = 179,
     .framed = true,
     .icon = 9,
     .command = static_cast<uint16_t>(CMD_MAP_SAVE)},
    // leave
    {.left = 299,
     .top = 181,
     .right = 315,
     .bottom = 197,
     .framed = true,
     .icon = 8,
     .command = static_cast<uint16_t>(CMD_MAP_LEAVE)},
};

} // namespace

Dialog mapEditorDialog = {.originX = 0,
                          .originY = 0,
                          .first = linkControlRing(mapEditorControls),
                          .focused = &mapEditorControls[0],
                          .icons = nullptr};

int mapEditorCommandOfKey(int16_t key, bool pickerFocused) {
    const int pickerCommand = pickerFocused ? commandOfKey(PICKER_KEYS, key) : CMD_NONE;
    return pickerCommand != CMD_NONE ? pickerCommand : commandOfKey(MAP_KEYS, key);
}

namespace {

// The mark of a cell that holds attribute bits: a square of colour 15 in the cell's top right
// corner, edged in colour 0 on its open sides, so that it shows on every tile.
void drawAttributeMark(int cellX, int cellY) {
    const int left = cellX + TILE_SIZE_PX - MAP_ATTRIBUTE_MARK_PX - 1;
    const int bottom = cellY + MAP_ATTRIBUTE_MARK_PX;
    displayBox(left, cellY, cellX + TILE_SIZE_PX - 1, bottom, 0, 1);
    displayBox(left + 1, cellY, cellX + TILE_SIZE_PX - 1, bottom - 1, MAP_ATTRIBUTE_MARK_COLOUR, 1);
}

} // namespace

int drawMapBlock(const LevelMap& map, int firstColumn, int firstRow, int x, int y, int widthCells,
                 int heightCells, int cursorColumn, int cursorRow, bool drawCursor) {
    displayLock();
    for (int i = 0; i < heightCells; ++i) {
        for (int j = 0; j < widthCells; ++j) {
            const int row = firstRow + i;
            const int column = firstColumn + j;
            if (openTiles == nullptr || row < 0 || row >= MAP_ROWS || column < 0 ||
                column >= MAP_COLUMNS) {
                continue;
            }
            const uint16_t cell = mapCell(map, row, column);
            const int tile = cell >> MAP_TILE_SHIFT;
            const int cellX = x + TILE_SIZE_PX * j;
            const int cellY = y + TILE_SIZE_PX * i;
            if (tile < openTiles->count) {
                drawImage(openTiles, static_cast<uint16_t>(tile), cellX, cellY);
            } else {
                // A number mods.vga lacks: drawn all the same, so that the cell shows the fault
                // and the cursor's frame is drawn over when the cell is drawn again.
                static const auto missing = [] {
                    std::array<uint8_t, TILE_PIXEL_BYTES> pixels{};
                    missingTilePixels(pixels.data());
                    return pixels;
                }();
                drawPixelBlock(missing.data(), TILE_SIZE_PX, TILE_SIZE_PX, cellX, cellY);
            }
            if (markAttributeCells && (cell & MAP_ATTRIBUTE_MASK) != 0) {
                drawAttributeMark(cellX, cellY);
            }
        }
    }
    if (drawCursor) {
        const int cellX = x + TILE_SIZE_PX * (cursorColumn - firstColumn);
        const int cellY = y + TILE_SIZE_PX * (cursorRow - firstRow);
        displayBox(cellX + 2, cellY + 2, cellX + 13, cellY + 13, MAP_CURSOR_COLOUR, 0);
    }
    displayUnlock();
    return 1;
}

int runMapEditor(Dialog& dialog, const char* gameDirectory, int sector) {
    MapEditorWork work;
    return runMapEditor(dialog, gameDirectory, sector, work);
}

int runMapEditor(Dialog& dialog, const char* gameDirectory, int sector, MapEditorWork& work) {
    dialog.icons = dataFile().buttonIcons;
    EditorState s;
    LevelMap map{};
    clearLevelMap(map);

    const FileResult mapRead = loadLevelMap(gameDirectory, sector, map, &s.fileStamp);
    if (!mapRead.ok()) {
        showReadFault(mapRead);
        return 0;
    }
    std::string tilePath;
    const FileResult tilesFound =
        findGameFile(gameDirectory, levelFileName(sector, TILE_FILE_NAME).c_str(), tilePath);
    if (!tilesFound.ok() && !isMissingFile(tilesFound)) {
        showReadFault(tilesFound);
        return 0;
    }
    ImageSet* tiles = loadTiles(tilePath.c_str());
    if (tiles == nullptr) {
        return 0;
    }
    openTiles = tiles;
    s.offeredTiles = std::min<int>(tiles->count, MAP_TILE_LIMIT);
    s.saved = map;
    s.thumbnails = makeTileThumbnails(tiles);
    s.history = takeMapHistory(work, sector, s.fileStamp);
    s.copied = work.clipboard;

    drawScreen(dialog, sector);

    for (;;) {
        if (s.overview) {
            s.cursorRow = std::clamp(s.cursorRow, s.viewTop, s.viewTop + MAP_VIEW_ROWS - 1);
            s.overviewTop = overviewTopShowing(s.overviewTop, s.viewTop, MAP_VIEW_ROWS);
            drawMapOverview(map, s.thumbnails, s.overviewTop, s.viewTop, MAP_VIEW_ROWS,
                            s.cursorColumn, s.cursorRow, markAttributeCells);
        } else if (s.viewTop != s.drawnTop) {
            s.cursorRow = std::clamp(s.cursorRow, s.viewTop, s.viewTop + MAP_VIEW_ROWS - 1);
            drawMapBlock(map, 0, s.viewTop, 0, 0, MAP_COLUMNS, MAP_VIEW_ROWS, s.cursorColumn,
                         s.cursorRow, true);
            s.drawnTop = s.viewTop;
        } else {
            for (const uint16_t index : s.changedCells) {
                const int row = index / MAP_COLUMNS;
                const int column = index % MAP_COLUMNS;
                drawViewCells(map, s, cellRectBetween(column, row, column, row));
            }
            drawCursorCell(map, s, true);
        }
        s.changedCells.clear();
        if (blockMarked(s) && !s.overview) {
            drawBlockFrame(s);
        }
        drawRowCounter(s.cursorRow);
        drawCellDetailsLine(map, s);
        drawUnsavedMark(s, map, sector);
        if (s.selectedTile != s.drawnSelection) {
            drawPickerPage(tiles, s.selectedTile, s.offeredTiles);
            s.drawnSelection = s.selectedTile;
        }

        const int16_t key = waitForKey();
        if (s.overview) {
            // Only moving about, the help, and leaving the overview (its key or Esc), which
            // brings back the normal view at the cursor.
            const int command = mapEditorCommandOfKey(key, false);
            if (command == CMD_MAP_OVERVIEW || command == CMD_MAP_LEAVE) {
                s.overview = false;
                s.drawnTop = -1;
            } else if (command == CMD_MAP_HELP) {
                showHelp();
            } else if (isNavigation(command) || command == CMD_MAP_CELL_DETAILS) {
                performCommand(command, s, map, gameDirectory, sector);
            }
            continue;
        }
        drawCursorCell(map, s, false);
        if (blockMarked(s)) {
            drawViewCells(map, s, markedCells(s));
        }

        const int command = dialogCommand(
            dialog, mapEditorCommandOfKey(key, dialog.focused != nullptr &&
                                                   dialog.focused->command == NO_COMMAND));
        if (command == CMD_MAP_LEAVE && key == KEY_ESC && blockMarked(s)) {
            // Esc drops a marked block first; only then does it leave.
            s.marking = false;
            s.blockFixed = false;
            continue;
        }
        if (command == CMD_MAP_LEAVE && mayLeave(s, map, gameDirectory, sector)) {
            break;
        }
        performCommand(command, s, map, gameDirectory, sector);
    }

    keepWork(s, map, sector, work);
    openTiles = nullptr;
    markAttributeCells = false;
    freeImageSet(tiles);
    return 1;
}

} // namespace rovan
