/*
 * Keeps a scrollable page of tiles, laid over the map window, for picking one tile. openTilePage
 * builds the page with the choice clamped and its row in sight. tilePageKey moves the choice and
 * scrolls, answering Choose, Back or Stay. drawTilePage paints the rows shown from the same
 * TilePage, outlines the chosen tile and prints its number.
 */
#include "app/tile_page.h"
#include "app/map_editor.h"
#include "formats/tile_set.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"

#include <algorithm>
#include <cstdio>

namespace rovan {
namespace {

// The page covers the map window.
constexpr int WINDOW_RIGHT_X = MAP_COLUMNS * TILE_SIZE_PX - 1;
constexpr int WINDOW_BOTTOM_Y = MAP_VIEW_ROWS * TILE_SIZE_PX - 1;

// Rounds up, so a partly filled last row counts as a row; 0 offered gives 0 rows.
int rowCount(int offered) {
    return (offered + TILE_PAGE_COLUMNS - 1) / TILE_PAGE_COLUMNS;
}

// The first row shown that keeps the chosen tile's row in sight, moving no more than needed.
int topRowShowing(const TilePage& page) {
    const int row = page.chosen / TILE_PAGE_COLUMNS;
    // The first clamp keeps the chosen row inside the window; the second stops the window past the
    // last row or above row 0.
    int top = std::clamp(page.topRow, row - (TILE_PAGE_ROWS - 1), row);
    return std::clamp(top, 0, std::max(rowCount(page.offered) - TILE_PAGE_ROWS, 0));
}

} // namespace

TilePage openTilePage(int offered, int chosen) {
    TilePage page;
    page.offered = std::max(offered, 0);
    // With nothing offered, chosen is still 0, though no tile exists.
    page.chosen = std::clamp(chosen, 0, std::max(page.offered - 1, 0));
    page.topRow = topRowShowing(page);
    return page;
}

TilePageAnswer tilePageKey(TilePage& page, int16_t key) {
    int step = 0;
    switch (key) {
    case KEY_ENTER:
        return TilePageAnswer::Choose;
    case KEY_ESC:
    case controlKey('T'):
        return TilePageAnswer::Back;
    case KEY_LEFT:
        step = -1;
        break;
    case KEY_RIGHT:
        step = 1;
        break;
    case KEY_UP:
        step = -TILE_PAGE_COLUMNS;
        break;
    case KEY_DOWN:
        step = TILE_PAGE_COLUMNS;
        break;
    case KEY_PAGE_UP:
        step = -TILE_PAGE_TILES;
        break;
    case KEY_PAGE_DOWN:
        step = TILE_PAGE_TILES;
        break;
    case KEY_HOME:
        step = -page.chosen;
        break;
    case KEY_END:
        step = page.offered - 1 - page.chosen;
        break;
    default:
        return TilePageAnswer::Stay;
    }
    const int target = page.chosen + step;
    // A move that would leave the tiles is dropped, not clamped: Right on the last tile, or End on
    // an empty page (target -1), changes nothing.
    if (target >= 0 && target < page.offered) {
        page.chosen = target;
        // A page's move turns the rows shown by a page too.
        if (key == KEY_PAGE_UP || key == KEY_PAGE_DOWN) {
            // Shifting topRow first scrolls by a whole page; topRowShowing then only corrects it.
            page.topRow += step / TILE_PAGE_COLUMNS;
        }
        page.topRow = topRowShowing(page);
    }
    return TilePageAnswer::Stay;
}

void drawTilePage(const ImageSet* tiles, const TilePage& page) {
    displayLock();
    displayBox(0, 0, WINDOW_RIGHT_X, WINDOW_BOTTOM_Y, 0, 1);
    const int first = page.topRow * TILE_PAGE_COLUMNS;
    // A short last page stops at the last tile offered; an empty page draws no tile.
    const int last = std::min(first + TILE_PAGE_TILES, page.offered) - 1;
    for (int tile = first; tile <= last && tiles != nullptr; ++tile) {
        const int x = TILE_SIZE_PX * ((tile - first) % TILE_PAGE_COLUMNS);
        const int y = TILE_SIZE_PX * ((tile - first) / TILE_PAGE_COLUMNS);
        drawImage(tiles, static_cast<uint16_t>(tile), x, y);
        if (tile == page.chosen) {
            displayBox(x + 1, y + 1, x + TILE_SIZE_PX - 2, y + TILE_SIZE_PX - 2,
                       TILE_PAGE_OUTLINE_COLOUR, 0);
        }
    }
    char line[8] = {};
    // Zero-padded to at least three digits, for example 7 as "007".
    std::snprintf(line, sizeof line, "%03d", page.chosen);
    drawText(textFont, line, TILE_PAGE_LINE_X, TILE_PAGE_LINE_Y, WINDOW_RIGHT_X);
    displayUnlock();
}

} // namespace rovan
