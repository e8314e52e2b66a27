// Changes to a level map in memory beyond placing and clearing one cell: blocks of cells copied,
// cleared, filled and pasted, rows inserted and deleted, and the history of changes that undo
// and redo walk. Plain functions on LevelMap; nothing here draws or reads a key.
#pragma once

#include "formats/map_file.h"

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

} // namespace rovan
