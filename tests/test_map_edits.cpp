// Blocks, rows and the history of a map in memory.
#include "app/map_edits.h"
#include "formats/map_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rovan {
namespace {

// Every cell different: tile (row * 20 + column) % 1024 and attribute bits row % 64.
LevelMap numberedMap() {
    LevelMap map{};
    for (int r = 0; r < MAP_ROWS; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            // With MAP_COLUMNS at 20, cell (10, 4) gets tile (10 * 20 + 4) % 1024 = 204 in the
            // tile bits and attribute bits 10 % 64 = 10, so no two cells of the map hold the same
            // value.
            mapCell(map, r, c) = static_cast<uint16_t>(
                (((r * MAP_COLUMNS + c) % 1024) << MAP_TILE_SHIFT) | (r % 64));
        }
    }
    return map;
}

TEST(MapEdits, APastedBlockKeepsItsAttributeBitsAndIsClippedAtTheMapsEdges) {
    const LevelMap source = numberedMap();
    // A 3 x 2 block from rows 10-11, columns 4-6.
    const CellBlock block = copyCells(source, cellRectBetween(6, 11, 4, 10));
    // The corners are given as (6, 11) and then (4, 10), and the block still spans columns 4 to 6
    // and rows 10 to 11, so cellRectBetween puts the corners in order itself.
    ASSERT_EQ(block.columns, 3);
    ASSERT_EQ(block.rows, 2);
    ASSERT_EQ(block.cells.size(), 6U);
    EXPECT_EQ(block.cells[0], mapCell(source, 10, 4));
    // Block cells run row by row: cell 5 is row 1, column 2 of the block (1 * 3 + 2), which is map
    // row 11, column 6.
    EXPECT_EQ(block.cells[5], mapCell(source, 11, 6));

    struct Case {
        const char* name;
        int column;
        int row;
        CellRect written;
    };
    // The expected written rectangle is the block's place clipped to the map. At column 18 the
    // 3-wide block would reach column 20 and is cut at 19. At (-2, -1) only map cell (0, 0) stays,
    // and it takes the block's last cell.
    const Case cases[] = {
        {"inside", 0, 0, {0, 0, 2, 1}},
        {"past the right edge", 18, 5, {18, 5, 19, 6}},
        {"past the last row", 2, 299, {2, 299, 4, 299}},
        {"at the bottom right corner", 19, 299, {19, 299, 19, 299}},
        {"left of and above the map", -2, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh default map for each case: every cell outside the written rectangle is expected
        // to read MAP_EMPTY_CELL.
        LevelMap map{};
        const CellRect written = pasteCells(map, block, c.column, c.row);
        EXPECT_EQ(written.firstColumn, c.written.firstColumn);
        EXPECT_EQ(written.firstRow, c.written.firstRow);
        EXPECT_EQ(written.lastColumn, c.written.lastColumn);
        EXPECT_EQ(written.lastRow, c.written.lastRow);
        for (int r = 0; r < MAP_ROWS; ++r) {
            for (int col = 0; col < MAP_COLUMNS; ++col) {
                const bool inside = r >= written.firstRow && r <= written.lastRow &&
                                    col >= written.firstColumn && col <= written.lastColumn;
                // Each written map cell maps back to the source by its offset from the paste
                // point: at paste (18, 5), map cell (6, 19) expects source row 10 + 1 = 11, column
                // 4 + 1 = 5.
                const uint16_t expected =
                    inside ? mapCell(source, 10 + r - c.row, 4 + col - c.column) : MAP_EMPTY_CELL;
                ASSERT_EQ(mapCell(map, r, col), expected) << r << "," << col;
            }
        }
    }
}

TEST(MapEdits, RowsMoveDownOnInsertAndUpOnDeleteAndAFullLastRowRefusesTheInsert) {
    LevelMap map = numberedMap();
    // Refused while the last row holds anything, even attribute bits alone.
    fillCells(map, cellRectBetween(0, 299, 19, 299), MAP_EMPTY_CELL);
    mapCell(map, 299, 19) = 0x0001;
    const LevelMap full = map;
    EXPECT_FALSE(insertMapRow(map, 5));
    // A refused insert leaves every cell as it was, not just the last row.
    EXPECT_EQ(map.cells, full.cells);

    mapCell(map, 299, 19) = MAP_EMPTY_CELL;
    const LevelMap before = map;
    // Row 299 is empty now, so the insert goes through: row 5 becomes empty, old rows 5 to 298
    // move down one, and the empty old row 299 falls off.
    ASSERT_TRUE(insertMapRow(map, 5));
    for (int c = 0; c < MAP_COLUMNS; ++c) {
        EXPECT_EQ(mapCell(map, 4, c), mapCell(before, 4, c));
        EXPECT_EQ(mapCell(map, 5, c), MAP_EMPTY_CELL);
        EXPECT_EQ(mapCell(map, 6, c), mapCell(before, 5, c));
        EXPECT_EQ(mapCell(map, 299, c), mapCell(before, 298, c));
    }
    deleteMapRow(map, 5);
    // Deleting the inserted row moves rows 6 to 299 back up and empties row 299, which was empty
    // before the insert, so the whole map matches again.
    EXPECT_EQ(map.cells, before.cells);

    // Deleting the last row empties it; the first row takes the second's cells.
    deleteMapRow(map, 299);
    // After both deletes every row moves up one, old row 299 (empty) lands on 298, and row 299 is
    // emptied.
    deleteMapRow(map, 0);
    for (int c = 0; c < MAP_COLUMNS; ++c) {
        EXPECT_EQ(mapCell(map, 0, c), mapCell(before, 1, c));
        EXPECT_EQ(mapCell(map, 297, c), mapCell(before, 298, c));
        EXPECT_EQ(mapCell(map, 298, c), MAP_EMPTY_CELL);
        EXPECT_EQ(mapCell(map, 299, c), MAP_EMPTY_CELL);
    }
}

// The insert that drops the last row: the rows from the insert on move down, the last row's
// cells (attribute bits alone count as filled) are gone, and rows outside the map change nothing.
TEST(MapEdits, AnInsertOverAFilledLastRowDropsItAndTheFilledCellsAreCounted) {
    LevelMap map = numberedMap();
    // Row 299 starts with 20 non-empty cells of attribute bits 43 (299 % 64). Column 3 is emptied,
    // column 4 keeps only a bit and column 5 only a tile.
    mapCell(map, 299, 3) = MAP_EMPTY_CELL;
    mapCell(map, 299, 4) = 0x0001;
    mapCell(map, 299, 5) = 1 << MAP_TILE_SHIFT;
    // Of the 20 cells only column 3 is empty, so 19 count as filled; the bit-only and tile-only
    // cells both count.
    EXPECT_EQ(filledCellsOfRow(map, 299), 19);
    EXPECT_EQ(filledCellsOfRow(map, 0), 19); // (0, 0) is tile 0 with no bits
    // Rows outside the map count as holding no filled cells rather than failing.
    EXPECT_EQ(filledCellsOfRow(map, -1), 0);
    EXPECT_EQ(filledCellsOfRow(map, MAP_ROWS), 0);
    // With (298, 0) empty, the inserts at rows 0, 150 and 298 carry an empty cell down into row
    // 299, column 0, and the cell-by-cell check covers it.
    mapCell(map, 298, 0) = MAP_EMPTY_CELL;
    const LevelMap before = map;

    // An insert at a row outside the map changes no cell.
    for (const int row : {-1, MAP_ROWS}) {
        insertMapRowDroppingLast(map, row);
        EXPECT_EQ(map.cells, before.cells) << row;
    }
    for (const int row : {0, 150, 298, 299}) {
        SCOPED_TRACE(row);
        map = before;
        insertMapRowDroppingLast(map, row);
        for (int r = 0; r < MAP_ROWS; ++r) {
            for (int c = 0; c < MAP_COLUMNS; ++c) {
                // For row 150, rows 0 to 149 stay, row 150 is empty, and rows 151 to 299 hold old
                // rows 150 to 298; at row 299 only row 299 is emptied and nothing moves.
                const uint16_t expected = r < row    ? mapCell(before, r, c)
                                          : r == row ? MAP_EMPTY_CELL
                                                     : mapCell(before, r - 1, c);
                ASSERT_EQ(mapCell(map, r, c), expected) << r << "," << c;
            }
        }
    }
    EXPECT_EQ(filledCellsOfRow(map, 299), 0); // row 299 emptied by the last case
}

TEST(MapEdits, UndoAndRedoWalkTheStepsAndANewStepDropsWhatCouldBeRedone) {
    LevelMap map{};
    MapHistory history;
    std::vector<LevelMap> states = {map};
    for (int i = 1; i <= 3; ++i) {
        const LevelMap before = map;
        // Step i fills columns 0 to i of rows i to i + 2 with tile i, so each step overwrites part
        // of the one before it.
        fillCells(map, cellRectBetween(0, i, i, i + 2), static_cast<uint16_t>(i << MAP_TILE_SHIFT));
        ASSERT_TRUE(recordMapStep(history, before, map));
        states.push_back(map);
    }
    // No cell changed: no step.
    EXPECT_FALSE(recordMapStep(history, map, map));

    const std::vector<CellChange>* step = undoMapStep(history, map);
    ASSERT_NE(step, nullptr);
    // Step 3 changes only rows 3 to 5, columns 0 to 3; its first change is the first of those
    // cells in row order, 3 * 20 + 0 = 60.
    EXPECT_EQ(step->front().index, 3 * MAP_COLUMNS); // row 3, column 0
    EXPECT_EQ(map.cells, states[2].cells);
    ASSERT_NE(undoMapStep(history, map), nullptr);
    ASSERT_NE(undoMapStep(history, map), nullptr);
    EXPECT_EQ(map.cells, states[0].cells);
    // Undoing past the first step returns nullptr and leaves the map alone.
    EXPECT_EQ(undoMapStep(history, map), nullptr);
    EXPECT_EQ(map.cells, states[0].cells);

    ASSERT_NE(redoMapStep(history, map), nullptr);
    ASSERT_NE(redoMapStep(history, map), nullptr);
    EXPECT_EQ(map.cells, states[2].cells);

    const LevelMap before = map;
    mapCell(map, 200, 7) = 9 << MAP_TILE_SHIFT;
    ASSERT_TRUE(recordMapStep(history, before, map));
    // Two redos left step 3 undone; recording a new step discards it, so nothing can be redone and
    // one undo returns to the state after step 2.
    EXPECT_EQ(redoMapStep(history, map), nullptr);
    ASSERT_NE(undoMapStep(history, map), nullptr);
    EXPECT_EQ(map.cells, states[2].cells);
}

TEST(MapEdits, TheHistoryKeepsTheNewestThousandSteps) {
    LevelMap map{};
    MapHistory history;
    const size_t steps = MAP_HISTORY_STEPS + 5;
    LevelMap afterFifth{};
    for (size_t i = 0; i < steps; ++i) {
        const LevelMap before = map;
        // Step i sets cell i alone, so each step changes exactly one cell that no other step
        // touches.
        map.cells[i] = static_cast<uint16_t>(1 << MAP_TILE_SHIFT);
        ASSERT_TRUE(recordMapStep(history, before, map));
        if (i == 4) {
            afterFifth = map;
        }
    }
    EXPECT_EQ(history.steps.size(), MAP_HISTORY_STEPS);
    size_t undone = 0;
    while (undoMapStep(history, map) != nullptr) {
        ++undone;
    }
    EXPECT_EQ(undone, MAP_HISTORY_STEPS);
    // The five oldest steps are gone: the map is as after them.
    EXPECT_EQ(map.cells, afterFifth.cells);
}

// A map of tile 1 with a wall of tile 3 around a pocket of rows 0 to 9, columns 0 to 4: row 10
// columns 0 to 4 and column 5 rows 0 to 9. The wall's corner (10, 5) is tile 1, so the pocket
// touches the rest of the map only at a corner. Cell (4, 2) in the pocket is tile 1 with
// attribute bits, a value of its own.
LevelMap pocketMap() {
    LevelMap map{};
    map.cells.fill(1 << MAP_TILE_SHIFT);
    fillCells(map, cellRectBetween(0, 10, 4, 10), 3 << MAP_TILE_SHIFT);
    fillCells(map, cellRectBetween(5, 0, 5, 9), 3 << MAP_TILE_SHIFT);
    mapCell(map, 4, 2) = (1 << MAP_TILE_SHIFT) | 0x01;
    return map;
}

TEST(MapEdits, AFloodFillTakesTheCellsOfTheSameValueThatTouchSideBySideWithinItsBounds) {
    const CellRect wholeMap = cellRectBetween(0, 0, MAP_COLUMNS - 1, MAP_ROWS - 1);
    const uint16_t tile2 = 2 << MAP_TILE_SHIFT;
    // The attribute-bit cell (4, 2) lies in the pocket but holds another value, so a fill from (0,
    // 0) skips it.
    const auto inPocket = [](int row, int column) {
        return row <= 9 && column <= 4 && !(row == 4 && column == 2);
    };
    // Each case gives the start column and row, the bounds, the new value and a test for which
    // cells the fill should reach.
    const struct {
        const char* name;
        int column;
        int row;
        CellRect bounds;
        uint16_t cell;
        std::function<bool(int, int)> filled;
    } cases[] = {
        {"the pocket, not through its corner", 0, 0, wholeMap, tile2, inPocket},
        {"the rest of the map", 19, 299, wholeMap, tile2,
         [&](int row, int column) {
             // Cell (10, 5) is tile 1 outside the pocket, so it is part of the rest of the map;
             // the pocket is not, as it meets (10, 5) only at a corner.
             return !inPocket(row, column) && !(row == 4 && column == 2) &&
                    mapCell(pocketMap(), row, column) == 1 << MAP_TILE_SHIFT;
         }},
        {"a cell whose attribute bits differ is an area of its own", 2, 4, wholeMap, tile2,
         [](int row, int column) { return row == 4 && column == 2; }},
        {"within a block", 1, 1, cellRectBetween(3, 2, 0, 0), tile2,
         [](int row, int column) { return row <= 2 && column <= 3; }},
        {"the same value changes nothing", 0, 0, wholeMap, 1 << MAP_TILE_SHIFT,
         [](int, int) { return false; }},
        {"a start outside the block changes nothing", 10, 10, cellRectBetween(0, 0, 2, 2), tile2,
         [](int, int) { return false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelMap original = pocketMap();
        LevelMap map = original;
        // The returned cell indices are compared with a list built in row order, so the fill must
        // report them in ascending index order.
        const std::vector<uint16_t> changed =
            floodFillCells(map, c.column, c.row, c.bounds, c.cell);
        std::vector<uint16_t> expected;
        for (int r = 0; r < MAP_ROWS; ++r) {
            for (int col = 0; col < MAP_COLUMNS; ++col) {
                const bool filled = c.filled(r, col);
                if (filled) {
                    // Index r * MAP_COLUMNS + col is the cell's position in map.cells.
                    expected.push_back(static_cast<uint16_t>(r * MAP_COLUMNS + col));
                }
                ASSERT_EQ(mapCell(map, r, col), filled ? c.cell : mapCell(original, r, col))
                    << r << ", " << col;
            }
        }
        EXPECT_EQ(changed, expected);
    }

    // A map of one value: all 6000 cells, without running out of stack.
    LevelMap empty{};
    // Column 7, row 150 of an all-default map: the fill reaches every cell and reports each of
    // them.
    EXPECT_EQ(floodFillCells(empty, 7, 150, wholeMap, tile2).size(),
              static_cast<size_t>(MAP_CELL_COUNT));
    for (const uint16_t cell : empty.cells) {
        ASSERT_EQ(cell, tile2);
    }
}

// Five steps that change 1, 2, 3, 4 and 5 cells, and the maps before and after each.
void fiveSteps(LevelMap& map, MapHistory& history, std::vector<LevelMap>& states) {
    states = {map};
    for (int i = 1; i <= 5; ++i) {
        const LevelMap before = map;
        // Step i fills columns 0 to i - 1 of row i with tile i, i cells on a row of its own, so
        // the five steps change 15 cells in all.
        fillCells(map, cellRectBetween(0, i, i - 1, i), static_cast<uint16_t>(i << MAP_TILE_SHIFT));
        ASSERT_TRUE(recordMapStep(history, before, map));
        states.push_back(map);
    }
}

TEST(MapEdits, ATrimmedHistoryDropsTheOldestStepsThenTheLastUndoneAndStillWalks) {
    {
        SCOPED_TRACE("three steps in effect, two undone: the two oldest go");
        LevelMap map{};
        MapHistory history;
        std::vector<LevelMap> states;
        // A fatal assertion inside fiveSteps only leaves that helper; this wrapper stops the test
        // too.
        ASSERT_NO_FATAL_FAILURE(fiveSteps(map, history, states));
        undoMapStep(history, map);
        undoMapStep(history, map);
        // Steps 1 to 3 are in effect. Dropping step 1 leaves 14 changes and dropping step 2 leaves
        // 12, which fits, so steps 3 to 5 remain with step 3 the one to undo.
        trimMapHistory(history, 12);
        EXPECT_EQ(mapHistoryChanges(history), 12U);
        EXPECT_EQ(history.steps.size(), 3U);
        ASSERT_NE(undoMapStep(history, map), nullptr);
        EXPECT_EQ(map.cells, states[2].cells);
        EXPECT_EQ(undoMapStep(history, map), nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(redoMapStep(history, map), nullptr);
        }
        EXPECT_EQ(map.cells, states[5].cells);
    }
    {
        SCOPED_TRACE("one step in effect: it goes, then the last undone");
        LevelMap map{};
        MapHistory history;
        std::vector<LevelMap> states;
        ASSERT_NO_FATAL_FAILURE(fiveSteps(map, history, states));
        for (int i = 0; i < 4; ++i) {
            undoMapStep(history, map);
        }
        // Only step 1 is in effect. Dropping it leaves 14 changes, still over 10, so the last
        // undone step 5 goes too, leaving steps 2 to 4 (9 changes), none in effect.
        trimMapHistory(history, 10);
        EXPECT_EQ(mapHistoryChanges(history), 9U);
        EXPECT_EQ(history.done, 0U);
        EXPECT_EQ(undoMapStep(history, map), nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(redoMapStep(history, map), nullptr);
        }
        EXPECT_EQ(redoMapStep(history, map), nullptr);
        EXPECT_EQ(map.cells, states[4].cells);
    }
}

TEST(MapEdits, AKeptHistoryIsTakenUpOnlyWhileTheFileHoldsWhatItWasAndOnlyOnce) {
    FileStamp stamp;
    stamp.present = true;
    stamp.size = 12008;
    stamp.digestLow = 1;
    stamp.digestHigh = 2;
    // Only modifiedNs and inode differ from stamp; size and digest match.
    FileStamp touched = stamp; // the same content, written anew
    touched.modifiedNs = 99;
    touched.inode = 7;
    FileStamp changed = stamp;
    changed.digestLow = 3;

    LevelMap map{};
    MapHistory history;
    std::vector<LevelMap> states;
    ASSERT_NO_FATAL_FAILURE(fiveSteps(map, history, states));
    MapEditorWork work;
    keepMapHistory(work, 3, history, stamp);
    // A take for another sector returns nothing and leaves sector 3's history kept, as the next
    // take shows.
    EXPECT_TRUE(takeMapHistory(work, 2, stamp).steps.empty()) << "another sector's";
    // The touched stamp is accepted: all five steps come back with all five in effect.
    const MapHistory taken = takeMapHistory(work, 3, touched);
    EXPECT_EQ(taken.steps.size(), 5U);
    EXPECT_EQ(taken.done, 5U);
    // Taking removes the kept history, so a second take gets nothing even with the original stamp.
    EXPECT_TRUE(takeMapHistory(work, 3, stamp).steps.empty()) << "taken twice";

    keepMapHistory(work, 3, history, stamp);
    EXPECT_TRUE(takeMapHistory(work, 3, changed).steps.empty());
    // A take whose stamp does not match drops the kept history as well as refusing it.
    EXPECT_TRUE(takeMapHistory(work, 3, stamp).steps.empty()) << "dropped with the change";

    // A sector out of range keeps nothing.
    keepMapHistory(work, SECTOR_COUNT, history, stamp);
    // Everything kept before has been taken or dropped and nothing is on the clipboard, so a
    // sector index of SECTOR_COUNT must have added nothing.
    EXPECT_EQ(mapEditorWorkBytes(work), 0U);
}

// Eleven steps of a whole map each, in every sector: each keeps ten maps' worth of changes, and
// with a whole map on the clipboard the work stays below the stated 2 MB.
TEST(MapEdits, TheKeptWorkStaysWithinItsLimit) {
    MapEditorWork work;
    LevelMap map{};
    for (int sector = 0; sector < SECTOR_COUNT; ++sector) {
        MapHistory history;
        for (int i = 1; i <= 11; ++i) {
            const LevelMap before = map;
            // The value i + sector * 11 differs for every step across all sectors, so each step
            // changes every cell, even the first step of a sector after the last of the one
            // before.
            map.cells.fill(static_cast<uint16_t>((i + sector * 11) << MAP_TILE_SHIFT));
            ASSERT_TRUE(recordMapStep(history, before, map));
        }
        keepMapHistory(work, sector, std::move(history), FileStamp{});
        // Eleven whole-map steps exceed the kept limit, so each sector keeps exactly
        // MAP_KEPT_HISTORY_CHANGES changes.
        EXPECT_EQ(mapHistoryChanges(work.sectors[sector].history), MAP_KEPT_HISTORY_CHANGES);
    }
    work.clipboard = copyCells(map, cellRectBetween(0, 0, MAP_COLUMNS - 1, MAP_ROWS - 1));
    const size_t bytes = mapEditorWorkBytes(work);
    // The reported size covers at least the kept changes themselves, without the clipboard.
    EXPECT_GE(bytes, SECTOR_COUNT * MAP_KEPT_HISTORY_CHANGES * sizeof(CellChange));
    EXPECT_LE(bytes, size_t{2000000});
}

} // namespace
} // namespace rovan
