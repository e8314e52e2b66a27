/*
 * Edits a LevelMap grid of uint16_t cells: rectangles are ordered and clamped, copied into a
 * CellBlock, filled, flood-filled or pasted back, and whole rows are shifted in or out. Undo works
 * by diffing a before and after map into a list of CellChange records held in a MapHistory, whose
 * `done` count splits applied steps from steps that can be redone. A history can be trimmed to a
 * change budget and parked per sector in MapEditorWork with a FileStamp. It is handed back only
 * when both stamps are present and sameContent matches them. mapEditorWorkBytes sums reserved
 * capacities to estimate the memory all of this holds.
 */
#include "app/map_edits.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rovan {

// Orders each pair so first is never past last, then clamps into the map; clamping keeps that
// order, so the result is never inverted. For example, columns 12 and -3 give firstColumn 0 and
// lastColumn 12 when the map is wide enough.
CellRect cellRectBetween(int columnA, int rowA, int columnB, int rowB) {
    CellRect rect;
    rect.firstColumn = std::clamp(std::min(columnA, columnB), 0, MAP_COLUMNS - 1);
    rect.lastColumn = std::clamp(std::max(columnA, columnB), 0, MAP_COLUMNS - 1);
    rect.firstRow = std::clamp(std::min(rowA, rowB), 0, MAP_ROWS - 1);
    rect.lastRow = std::clamp(std::max(rowA, rowB), 0, MAP_ROWS - 1);
    return rect;
}

// Copies row by row, left to right, so map cell (r, c) lands at index (r - firstRow) * columns +
// (c - firstColumn), the layout that pasteCells reads. An inverted rect yields a block with no
// cells and zero sizes.
CellBlock copyCells(const LevelMap& map, const CellRect& rect) {
    CellBlock block;
    block.columns = rect.lastColumn - rect.firstColumn + 1;
    block.rows = rect.lastRow - rect.firstRow + 1;
    if (block.columns <= 0 || block.rows <= 0) {
        return {};
    }
    block.cells.reserve(static_cast<size_t>(block.columns) * static_cast<size_t>(block.rows));
    for (int row = rect.firstRow; row <= rect.lastRow; ++row) {
        for (int column = rect.firstColumn; column <= rect.lastColumn; ++column) {
            block.cells.push_back(mapCell(map, row, column));
        }
    }
    return block;
}

void fillCells(LevelMap& map, const CellRect& rect, uint16_t cell) {
    // The loop bounds clamp the rect, so any part of it outside the map is skipped, and an
    // inverted rect writes nothing.
    for (int row = std::max(rect.firstRow, 0); row <= std::min(rect.lastRow, MAP_ROWS - 1); ++row) {
        for (int column = std::max(rect.firstColumn, 0);
             column <= std::min(rect.lastColumn, MAP_COLUMNS - 1); ++column) {
            mapCell(map, row, column) = cell;
        }
    }
}

// Four-way fill from (column, row) that stays inside bounds after they are ordered and clamped.
// Returns the map indices it changed in ascending order. The result is empty when the start lies
// outside the area or already holds `cell`.
std::vector<uint16_t> floodFillCells(LevelMap& map, int column, int row, const CellRect& bounds,
                                     uint16_t cell) {
    const CellRect area =
        cellRectBetween(bounds.firstColumn, bounds.firstRow, bounds.lastColumn, bounds.lastRow);
    std::vector<uint16_t> changed;
    if (column < area.firstColumn || column > area.lastColumn || row < area.firstRow ||
        row > area.lastRow) {
        return changed;
    }
    const uint16_t value = mapCell(map, row, column);
    if (value == cell) {
        return changed;
    }
    // Each cell is set when it is put on the stack, so it no longer holds `value` and is never
    // put there twice; the stack holds at most every cell of the map once.
    std::array<bool, MAP_CELL_COUNT> taken{};
    std::vector<uint16_t> stack;
    stack.reserve(MAP_CELL_COUNT);
    size_t count = 0;
    auto take = [&](int c, int r) {
        // Row-major index, matching the r and c recovered from it below.
        const auto index = static_cast<uint16_t>(r * MAP_COLUMNS + c);
        if (map.cells[index] == value) {
            map.cells[index] = cell;
            taken[index] = true;
            ++count;
            stack.push_back(index);
        }
    };
    take(column, row);
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        const int r = index / MAP_COLUMNS;
        const int c = index % MAP_COLUMNS;
        if (c > area.firstColumn) {
            take(c - 1, r);
        }
        if (c < area.lastColumn) {
            take(c + 1, r);
        }
        if (r > area.firstRow) {
            take(c, r - 1);
        }
        if (r < area.lastRow) {
            take(c, r + 1);
        }
    }
    changed.reserve(count);
    // Walking `taken` in index order, rather than keeping the order of the stack, is what makes
    // the result ascending.
    for (size_t i = 0; i < taken.size(); ++i) {
        if (taken[i]) {
            changed.push_back(static_cast<uint16_t>(i));
        }
    }
    return changed;
}

// The block's top-left may lie off the map; only the overlapping part is written and returned. A
// 3x2 block at column -1 writes map columns 0 and 1 from block columns 1 and 2, through c -
// column.
CellRect pasteCells(LevelMap& map, const CellBlock& block, int column, int row) {
    CellRect written;
    written.firstColumn = std::max(column, 0);
    written.firstRow = std::max(row, 0);
    written.lastColumn = std::min(column + block.columns - 1, MAP_COLUMNS - 1);
    written.lastRow = std::min(row + block.rows - 1, MAP_ROWS - 1);
    // A block whose cell count disagrees with its sizes writes nothing and returns an inverted
    // rect.
    if (block.cells.size() != static_cast<size_t>(std::max(block.columns, 0)) *
                                  static_cast<size_t>(std::max(block.rows, 0))) {
        return {0, 0, -1, -1};
    }
    for (int r = written.firstRow; r <= written.lastRow; ++r) {
        for (int c = written.firstColumn; c <= written.lastColumn; ++c) {
            mapCell(map, r, c) =
                block.cells[static_cast<size_t>(r - row) * static_cast<size_t>(block.columns) +
                            static_cast<size_t>(c - column)];
        }
    }
    return written;
}

bool insertMapRow(LevelMap& map, int row) {
    // Refuses when the last row holds any non-empty cell, so an insert never loses content.
    if (row < 0 || row >= MAP_ROWS || filledCellsOfRow(map, MAP_ROWS - 1) != 0) {
        return false;
    }
    insertMapRowDroppingLast(map, row);
    return true;
}

int filledCellsOfRow(const LevelMap& map, int row) {
    if (row < 0 || row >= MAP_ROWS) {
        return 0;
    }
    int filled = 0;
    for (int column = 0; column < MAP_COLUMNS; ++column) {
        filled += mapCell(map, row, column) != MAP_EMPTY_CELL ? 1 : 0;
    }
    return filled;
}

void insertMapRowDroppingLast(LevelMap& map, int row) {
    if (row < 0 || row >= MAP_ROWS) {
        return;
    }
    uint16_t* cells = map.cells.data();
    const size_t at = static_cast<size_t>(row) * MAP_COLUMNS;
    // memmove because source and destination overlap. Rows row through MAP_ROWS-2 move down one
    // and the last row drops off. With row = MAP_ROWS-1 the length is zero and only that row is
    // cleared.
    std::memmove(cells + at + MAP_COLUMNS, cells + at,
                 (static_cast<size_t>(MAP_CELL_COUNT) - at - MAP_COLUMNS) * sizeof *cells);
    std::fill(cells + at, cells + at + MAP_COLUMNS, MAP_EMPTY_CELL);
}

void deleteMapRow(LevelMap& map, int row) {
    if (row < 0 || row >= MAP_ROWS) {
        return;
    }
    uint16_t* cells = map.cells.data();
    const size_t at = static_cast<size_t>(row) * MAP_COLUMNS;
    // Rows below `row` move up one, then the freed last row is cleared.
    std::memmove(cells + at, cells + at + MAP_COLUMNS,
                 (static_cast<size_t>(MAP_CELL_COUNT) - at - MAP_COLUMNS) * sizeof *cells);
    std::fill(cells + MAP_CELL_COUNT - MAP_COLUMNS, cells + MAP_CELL_COUNT, MAP_EMPTY_CELL);
}

bool recordMapStep(MapHistory& history, const LevelMap& before, const LevelMap& after) {
    std::vector<CellChange> step;
    for (size_t i = 0; i < before.cells.size(); ++i) {
        if (before.cells[i] != after.cells[i]) {
            step.push_back({static_cast<uint16_t>(i), before.cells[i], after.cells[i]});
        }
    }
    // An edit that changes nothing leaves the history, including its redo steps, untouched.
    if (step.empty()) {
        return false;
    }
    // Cutting to `done` drops every undone step, so a new edit ends the redo branch.
    history.steps.resize(history.done);
    // At capacity the oldest step is lost, and that edit can no longer be undone.
    if (history.steps.size() == MAP_HISTORY_STEPS) {
        history.steps.erase(history.steps.begin());
    }
    history.steps.push_back(std::move(step));
    history.done = history.steps.size();
    return true;
}

const std::vector<CellChange>* undoMapStep(MapHistory& history, LevelMap& map) {
    if (history.done == 0) {
        return nullptr;
    }
    // Pre-decrement picks the last applied step. The returned pointer points into history.steps
    // and is valid only until the history next changes.
    const std::vector<CellChange>& step = history.steps[--history.done];
    for (const CellChange& change : step) {
        map.cells[change.index] = change.before;
    }
    return &step;
}

const std::vector<CellChange>* redoMapStep(MapHistory& history, LevelMap& map) {
    if (history.done == history.steps.size()) {
        return nullptr;
    }
    // Post-increment picks the first undone step and marks it applied again.
    const std::vector<CellChange>& step = history.steps[history.done++];
    for (const CellChange& change : step) {
        map.cells[change.index] = change.after;
    }
    return &step;
}

size_t mapHistoryChanges(const MapHistory& history) {
    size_t changes = 0;
    for (const std::vector<CellChange>& step : history.steps) {
        changes += step.size();
    }
    return changes;
}

// For step sizes 5, 3 and 4 with done = 2 and maxChanges 6: the total 12 drops to 7, then to 4.
// Both applied steps go, done becomes 0, and the undone step of 4 stays.
void trimMapHistory(MapHistory& history, size_t maxChanges) {
    size_t changes = mapHistoryChanges(history);
    // The oldest step in effect goes first; a step undone can go only from the end, or the steps
    // before it could no longer be redone in order.
    size_t dropped = 0;
    while (changes > maxChanges && dropped < history.done) {
        changes -= history.steps[dropped].size();
        ++dropped;
    }
    history.steps.erase(history.steps.begin(),
                        history.steps.begin() + static_cast<std::ptrdiff_t>(dropped));
    history.done -= dropped;
    // Only once no applied step is left does it remove undone steps, newest first.
    while (changes > maxChanges && history.steps.size() > history.done) {
        changes -= history.steps.back().size();
        history.steps.pop_back();
    }
}

// Takes the history by value and replaces whatever the sector held before. An out-of-range sector
// drops it.
void keepMapHistory(MapEditorWork& work, int sector, MapHistory history, const FileStamp& stamp) {
    if (sector < 0 || sector >= SECTOR_COUNT) {
        return;
    }
    trimMapHistory(history, MAP_KEPT_HISTORY_CHANGES);
    // A step grows as it is recorded; kept, it holds no more than its changes.
    for (std::vector<CellChange>& step : history.steps) {
        step.shrink_to_fit();
    }
    history.steps.shrink_to_fit();
    KeptMapHistory& kept = work.sectors[sector];
    kept.history = std::move(history);
    kept.stamp = stamp;
}

// The slot is always cleared, so a history whose stamp no longer matches is discarded rather than
// kept. The caller gets an empty history then, or when the sector is out of range.
MapHistory takeMapHistory(MapEditorWork& work, int sector, const FileStamp& stamp) {
    if (sector < 0 || sector >= SECTOR_COUNT) {
        return {};
    }
    KeptMapHistory& kept = work.sectors[sector];
    MapHistory history;
    if (kept.stamp.present && stamp.present && sameContent(kept.stamp, stamp)) {
        history = std::move(kept.history);
    }
    kept = KeptMapHistory{};
    return history;
}

size_t mapEditorWorkBytes(const MapEditorWork& work) {
    // Counts capacity, not size, so reserved but unused space is included. The sector slots and
    // FileStamps themselves are not counted.
    size_t bytes = work.clipboard.cells.capacity() * sizeof(uint16_t);
    for (const KeptMapHistory& kept : work.sectors) {
        bytes += kept.history.steps.capacity() * sizeof(std::vector<CellChange>);
        for (const std::vector<CellChange>& step : kept.history.steps) {
            bytes += step.capacity() * sizeof(CellChange);
        }
    }
    return bytes;
}

} // namespace rovan
