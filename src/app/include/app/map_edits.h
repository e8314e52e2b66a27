// Changes to a level map in memory beyond placing and clearing one cell: blocks of cells copied,
// cleared, filled and pasted, rows inserted and deleted, and the history of changes that undo
// and redo walk. Plain functions on LevelMap; nothing here draws or reads a key.
#pragma once

#include "base/file_io.h"
#include "formats/map_file.h"
#include "formats/sector_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovan {

// A rectangle of cells, both corners included, in map rows and columns.
struct CellRect {
    int firstColumn = 0;
    int firstRow = 0;
    int lastColumn = 0;
    int lastRow = 0;
};

// The rectangle with corners (columnA, rowA) and (columnB, rowB), in either order, clipped to
// the map.
CellRect cellRectBetween(int columnA, int rowA, int columnB, int rowB);

// Cells copied from a map, row after row, attribute bits included.
struct CellBlock {
    int columns = 0;
    int rows = 0;
    std::vector<uint16_t> cells;
};

CellBlock copyCells(const LevelMap& map, const CellRect& rect);

// Sets every cell of `rect` to `cell`.
void fillCells(LevelMap& map, const CellRect& rect, uint16_t cell);

// Sets to `cell` the area of (column, row): the cells of `bounds` that hold the value that cell
// holds and reach it through such cells across their sides (not their corners). Returns the
// indices (row * MAP_COLUMNS + column) of the cells changed, in cell order: none when (column,
// row) lies outside `bounds` or already holds `cell`.
std::vector<uint16_t> floodFillCells(LevelMap& map, int column, int row, const CellRect& bounds,
                                     uint16_t cell);

// Writes `block` with its top left cell at (column, row); the cells that would fall outside the
// map are left out. Returns the rectangle written (its last row or column below its first when
// nothing was).
CellRect pasteCells(LevelMap& map, const CellBlock& block, int column, int row);

// Moves rows `row` to 298 one row down and empties `row`. Refused (false, the map unchanged)
// when the last row holds a cell that is not empty, which the move would lose.
bool insertMapRow(LevelMap& map, int row);

// The cells of `row` that are not empty (0 for a row outside the map).
int filledCellsOfRow(const LevelMap& map, int row);

// Moves rows `row` to 298 one row down and empties `row` whatever the last row holds: its cells
// drop off the map. Does nothing for a row outside the map.
void insertMapRowDroppingLast(LevelMap& map, int row);

// Moves the rows below `row` one row up over it and empties the last row.
void deleteMapRow(LevelMap& map, int row);

// One cell's value before and after a change.
struct CellChange {
    uint16_t index = 0; // row * MAP_COLUMNS + column
    uint16_t before = 0;
    uint16_t after = 0;
};

// The history of an open map: the steps taken, oldest first, and how many of them are in
// effect (the rest can be redone). A new step drops the steps that could be redone.
struct MapHistory {
    std::vector<std::vector<CellChange>> steps;
    size_t done = 0;
};

// The steps a history keeps; the oldest go first.
inline constexpr size_t MAP_HISTORY_STEPS = 1000;

// Records the step that turned `before` into `after`, the cells that differ. Returns false, and
// records nothing, when no cell differs.
bool recordMapStep(MapHistory& history, const LevelMap& before, const LevelMap& after);

// Undoes the last step in effect, or redoes the first one undone, and returns that step
// (nullptr, the map unchanged, when there was none to take). A step's changes are in cell order.
const std::vector<CellChange>* undoMapStep(MapHistory& history, LevelMap& map);
const std::vector<CellChange>* redoMapStep(MapHistory& history, LevelMap& map);

// The cell changes of all the steps of a history.
size_t mapHistoryChanges(const MapHistory& history);

// Drops the oldest steps in effect, then the last steps undone, until the history holds no more
// than `maxChanges` cell changes; what is left undoes and redoes as before.
void trimMapHistory(MapHistory& history, size_t maxChanges);

// What the map editor keeps from one opening to the next within a run of the program: the cells
// last copied or cut, and the history of each sector with what its map.cmp was when the editor
// last closed on it. A history belongs to the map it was left at, and is taken up again only
// while map.cmp still holds that map.
struct KeptMapHistory {
    MapHistory history;
    FileStamp stamp;
};

struct MapEditorWork {
    CellBlock clipboard;
    KeptMapHistory sectors[SECTOR_COUNT];
};

// A history kept for a closed editor holds at most this many cell changes, ten maps' worth; so
// the five sectors' histories and the clipboard (a map at most) stay below about 2 MB.
inline constexpr size_t MAP_KEPT_HISTORY_CHANGES = size_t{10} * MAP_CELL_COUNT;

// Keeps `history`, trimmed to MAP_KEPT_HISTORY_CHANGES, as that of `sector` (0 to 4), whose
// map.cmp `stamp` describes and holds the map the history was left at.
void keepMapHistory(MapEditorWork& work, int sector, MapHistory history, const FileStamp& stamp);

// The history kept for `sector` when map.cmp is still what it was when it was kept (`stamp` is
// what it is now), else an empty one; either way nothing stays kept for the sector.
MapHistory takeMapHistory(MapEditorWork& work, int sector, const FileStamp& stamp);

// The bytes of memory `work` holds: the cells of the clipboard and of every kept step, and the
// records of the steps, as allocated.
size_t mapEditorWorkBytes(const MapEditorWork& work);

} // namespace rovan
