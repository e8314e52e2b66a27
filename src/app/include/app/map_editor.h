// The map editor: ten rows of a sector's 300-row map in a window across the top of the screen,
// the sector's tiles in a picker below it, and a ring of buttons that offer the same commands as
// the keys. It reads map.cmp and mods.vga of the sector when it opens and writes map.cmp only
// when the user saves; leaving drops unsaved changes without asking.
#pragma once

#include "app/map_edits.h"
#include "formats/map_file.h"
#include "ui/dialog.h"

#include <cstdint>

namespace rovan {

// Commands of the editor. 1 to 10 are also the commands of the buttons of mapEditorDialog, and
// 0 that of the map window.
inline constexpr int CMD_MAP_PLACE = 0;
inline constexpr int CMD_MAP_PAGE_PREVIOUS = 1;
inline constexpr int CMD_MAP_PAGE_NEXT = 2;
inline constexpr int CMD_MAP_VIEW_UP = 3;
inline constexpr int CMD_MAP_VIEW_DOWN = 4;
inline constexpr int CMD_MAP_VIEW_UP_10 = 5;
inline constexpr int CMD_MAP_VIEW_DOWN_10 = 6;
inline constexpr int CMD_MAP_VIEW_TOP = 7;
inline constexpr int CMD_MAP_VIEW_BOTTOM = 8;
inline constexpr int CMD_MAP_SAVE = 9;
inline constexpr int CMD_MAP_LEAVE = 10;
inline constexpr int CMD_MAP_CLEAR = 11;
inline constexpr int CMD_MAP_TILE_NEXT = 12;
inline constexpr int CMD_MAP_TILE_PREVIOUS = 13;
inline constexpr int CMD_MAP_TILE_ROW_UP = 14;
inline constexpr int CMD_MAP_TILE_ROW_DOWN = 15;
inline constexpr int CMD_MAP_CURSOR_UP = 16;
inline constexpr int CMD_MAP_CURSOR_DOWN = 17;
inline constexpr int CMD_MAP_CURSOR_LEFT = 18;
inline constexpr int CMD_MAP_CURSOR_RIGHT = 19;
// Commands beyond the buttons' (20 to 22 are the dialog's own).
inline constexpr int CMD_MAP_UNDO = 30;
inline constexpr int CMD_MAP_REDO = 31;
inline constexpr int CMD_MAP_MARK_BLOCK = 32;
inline constexpr int CMD_MAP_COPY_BLOCK = 33;
inline constexpr int CMD_MAP_CUT_BLOCK = 34;
inline constexpr int CMD_MAP_FILL_BLOCK = 35;
inline constexpr int CMD_MAP_PASTE_BLOCK = 36;
inline constexpr int CMD_MAP_INSERT_ROW = 37;
inline constexpr int CMD_MAP_DELETE_ROW = 38;
inline constexpr int CMD_MAP_PICK_TILE = 39;
inline constexpr int CMD_MAP_OVERVIEW = 40;
inline constexpr int CMD_MAP_HELP = 41;
inline constexpr int CMD_MAP_TILE_PAGE = 50;
inline constexpr int CMD_MAP_FLOOD_FILL = 51;
inline constexpr int CMD_MAP_CELL_DETAILS = 52;
inline constexpr int CMD_MAP_GO_TO_ROW = 53;

// The map window shows this many rows of all MAP_COLUMNS columns, 16 x 16 pixels per cell.
inline constexpr int MAP_VIEW_ROWS = 10;
inline constexpr int MAP_VIEW_TOP_LAST = MAP_ROWS - MAP_VIEW_ROWS; // 290

// The picker shows two rows of ten tiles; it offers only tiles that a cell can name.
inline constexpr int PICKER_COLUMNS = 10;
inline constexpr int PICKER_PAGE_TILES = 2 * PICKER_COLUMNS;
inline constexpr int PICKER_SLOT_X = 23;
inline constexpr int PICKER_SLOT_Y = 164;
inline constexpr int PICKER_SLOT_STEP_PX = 17;

inline constexpr int MAP_CURSOR_COLOUR = 10;
inline constexpr int MAP_BLOCK_COLOUR = 14;
inline constexpr int PICKER_OUTLINE_COLOUR = 10;
inline constexpr int PICKER_EMPTY_SLOT_COLOUR = 8;
// With the cell details on, a cell that holds attribute bits shows a square of this many pixels
// in this colour in its top right corner, edged in colour 0.
inline constexpr int MAP_ATTRIBUTE_MARK_PX = 3;
inline constexpr int MAP_ATTRIBUTE_MARK_COLOUR = 15;

// Positions of the information box's lines; the fourth, the cursor's column and cell
// attributes ("C01 A00"), shows only while the cell details are on.
inline constexpr int MAP_INFO_TEXT_X = 197;
inline constexpr int MAP_SECTOR_LINE_Y = 166;
inline constexpr int MAP_LABEL_LINE_Y = 174;
inline constexpr int MAP_ROW_COUNTER_Y = 180;
inline constexpr int MAP_DETAILS_LINE_Y = 188;

inline constexpr int CATALOGUE_MAP_LABEL = 13;
inline constexpr int CATALOGUE_MAP_SAVED = 14; // "%s": the path of map.cmp

// The help box over the map window (F1).
inline constexpr int MAP_HELP_LEFT = 6;
inline constexpr int MAP_HELP_TOP = 4;
inline constexpr int MAP_HELP_RIGHT = 313;
inline constexpr int MAP_HELP_BOTTOM = 155;
inline constexpr int MAP_HELP_TEXT_X = 12;
inline constexpr int MAP_HELP_TEXT_Y = 9;
inline constexpr int MAP_HELP_WRAP_PX = 296;

// The command of a key. Characters and scan codes share one number space, so capital H, P, K,
// M, G, O, I, Q and S act as Up, Down, Left, Right, Home, End, Page Up, Page Down and Delete,
// Ctrl+O (15) as Shift-Tab and Ctrl+Left (115) as "s". With the focus on the tile picker the
// arrows move the selected tile instead of the map cursor.
//
// The keys beyond those are Ctrl+letters and F1, whose codes (control codes 1 to 26, and 59,
// which is ";") are none of the keys above in either letter case, so Caps Lock cannot make one
// of them out of another key: Ctrl+Z undo, Ctrl+Y redo, Ctrl+B start or end marking a block,
// Ctrl+C copy it, Ctrl+X cut it, Ctrl+F fill it with the selected tile, Ctrl+V paste at the
// cursor, Ctrl+N insert a row, Ctrl+D delete the cursor's row, Ctrl+P take the cursor's tile,
// Ctrl+L the overview, F1 the help, Ctrl+T the tile page, Ctrl+E fill the area of the cursor's
// cell, Ctrl+A the cell details on or off, Ctrl+G go to a row. (Ctrl+H, I, M and O are
// Backspace, Tab, Enter and Shift-Tab.)
//
// A second Ctrl+B fixes the block: it stays for Ctrl+C, Ctrl+X and Ctrl+F while the cursor moves
// on, until Esc or the next Ctrl+B, which starts a new marking. Esc with a block marked drops
// the block and does not leave.
int mapEditorCommandOfKey(int16_t key, bool pickerFocused);

// Draws the cells of the block of `widthCells` x `heightCells` cells whose top left cell is
// (`firstColumn`, `firstRow`) with the top left corner of the block at screen (x, y), using the
// tile set of the open editor (no tiles when none is open). Only the tile number of a cell
// (bits 15 to 6) is shown, and while the cell details are on, a mark on a cell whose attribute
// bits (5 to 0) are not 0; a cell whose tile the set lacks, or that lies outside the map, is
// not drawn and the screen keeps what was there. With `drawCursor`, then outlines the cell
// (cursorColumn, cursorRow) in colour 10 at its place relative to the block. Holds the screen
// lock while it draws. Returns 1.
int drawMapBlock(const LevelMap& map, int firstColumn, int firstRow, int x, int y, int widthCells,
                 int heightCells, int cursorColumn, int cursorRow, bool drawCursor);

// Opens the map editor for `sector` (0 to 4) of the game below `gameDirectory` with `dialog`
// (mapEditorDialog), whose focus is kept from one opening to the next. Returns 0 at once, with
// nothing drawn, when map.cmp or mods.vga cannot be loaded (a box has been shown where there
// was something to say). Otherwise takes the whole screen until the user leaves, then closes
// mods.vga, frees the tiles and returns 1; the caller redraws the screen. Every change to the
// map while it is open can be undone and redone (at least the last MAP_HISTORY_STEPS); a "*"
// after the sector's number shows while the map differs from the file. The buttons show the
// button icons of the loaded rovan.dat (none while it is not loaded).
int runMapEditor(Dialog& dialog, const char* gameDirectory, int sector);

// The same, with `work` kept from one opening to the next: the editor starts with its clipboard
// and with the sector's kept history when map.cmp is still what it was when the editor last left
// the sector (otherwise with a history of its own), and leaves both there when it closes. The
// history kept is that of the map as map.cmp holds it: changes dropped on leaving are undone
// first, and a history that cannot reach the file's map is not kept.
int runMapEditor(Dialog& dialog, const char* gameDirectory, int sector, MapEditorWork& work);

// The screen's dialog; it lives for the whole run, so it keeps its focus from one opening of
// the screen to the next.
extern Dialog mapEditorDialog;

} // namespace rovan
