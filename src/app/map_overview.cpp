/*
 * Draws a scaled-down view of the level map in the screen's top 160 pixels, one cell-sized
 * thumbnail per map cell. makeTileThumbnails turns each tile of a set into a block of majority
 * colours and appends the missing-tile block last. drawMapOverview paints MAP_OVERVIEW_ROWS map
 * rows from those blocks, adding attribute marks, row labels, a frame around the rows the normal
 * view shows, and the cursor cell. overviewTopShowing picks the first overview row so that frame
 * stays in the window.
 */
#include "app/map_overview.h"
#include "formats/tile_set.h"
#include "ui/display.h"
#include "ui/image.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace rovan {
namespace {

constexpr int THUMBNAIL_BYTES = MAP_OVERVIEW_CELL_PX * MAP_OVERVIEW_CELL_PX;
constexpr int WINDOW_RIGHT = 319;
// With the 4-pixel cells named at appendThumbnail this gives 40 overview rows; labels, frame lines
// and the cursor are drawn only where they fall on or above this line.
constexpr int WINDOW_BOTTOM = MAP_OVERVIEW_ROWS * MAP_OVERVIEW_CELL_PX - 1; // 159
constexpr int LABEL_RIGHT_X = MAP_OVERVIEW_X - 4;
constexpr int LABEL_CHARS = 3;

} // namespace

namespace {

// The thumbnail of one image of width x height palette indices: each of its 4 x 4 parts takes
// the colour most of the part's pixels have.
void appendThumbnail(const uint8_t* pixels, int width, int height,
                     std::vector<uint8_t>& thumbnails) {
    const int partWidth = width / MAP_OVERVIEW_CELL_PX;
    const int partHeight = height / MAP_OVERVIEW_CELL_PX;
    for (int part = 0; part < THUMBNAIL_BYTES; ++part) {
        // Parts run row by row, so the bytes form a row-major cell-sized block. Example: a
        // 16-pixel-wide image gives 4-pixel parts, and part 6 starts at left 8, top 4. Pixels past
        // the width or height rounded down to a multiple of the cell size are never counted.
        const int left = part % MAP_OVERVIEW_CELL_PX * partWidth;
        const int top = part / MAP_OVERVIEW_CELL_PX * partHeight;
        std::array<uint16_t, 256> counts{};
        int best = -1;
        for (int y = top; y < top + partHeight; ++y) {
            for (int x = left; x < left + partWidth; ++x) {
                const uint8_t colour = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                              static_cast<size_t>(x)];
                ++counts[colour];
                // A colour wins only by passing the current best, so on a tie the colour that
                // first reached the top count stays: for pixels A, B, B, A the result is B.
                if (best < 0 || counts[colour] > counts[static_cast<size_t>(best)]) {
                    best = colour;
                }
            }
        }
        thumbnails.push_back(static_cast<uint8_t>(best));
    }
}

} // namespace

std::vector<uint8_t> makeTileThumbnails(const ImageSet* tiles) {
    std::vector<uint8_t> thumbnails;
    // A null or too-small set gives an empty vector, which drawMapOverview draws as no tiles at
    // all.
    if (tiles == nullptr || tiles->pixels == nullptr || tiles->width < MAP_OVERVIEW_CELL_PX ||
        tiles->height < MAP_OVERVIEW_CELL_PX) {
        return thumbnails;
    }
    // Tiles lie one after another, width x height bytes each; the result holds count + 1 blocks,
    // tile i at i * THUMBNAIL_BYTES.
    const size_t tileBytes = size_t{tiles->width} * tiles->height;
    thumbnails.reserve((size_t{tiles->count} + 1) * THUMBNAIL_BYTES);
    for (size_t tile = 0; tile < tiles->count; ++tile) {
        appendThumbnail(tiles->pixels + tile * tileBytes, tiles->width, tiles->height, thumbnails);
    }
    // Last, the thumbnail of a tile the set lacks, so that the overview shows such a cell as
    // the map window does.
    uint8_t missing[TILE_PIXEL_BYTES] = {};
    missingTilePixels(missing);
    appendThumbnail(missing, TILE_SIZE_PX, TILE_SIZE_PX, thumbnails);
    return thumbnails;
}

int overviewTopShowing(int overviewTop, int viewTop, int viewRows) {
    // First moves the window just enough that rows viewTop to viewTop + viewRows - 1 fit, then
    // keeps it within 0 to MAP_OVERVIEW_TOP_LAST, which wins if the two disagree. std::clamp needs
    // its bounds in order, so viewRows must not exceed MAP_OVERVIEW_ROWS. Example with 40 rows:
    // overviewTop 0, viewTop 50, viewRows 10 gives clamp(0, 20, 50) = 20.
    const int top = std::clamp(overviewTop, viewTop + viewRows - MAP_OVERVIEW_ROWS, viewTop);
    return std::clamp(top, 0, MAP_OVERVIEW_TOP_LAST);
}

void drawMapOverview(const LevelMap& map, const std::vector<uint8_t>& thumbnails, int overviewTop,
                     int viewTop, int viewRows, int cursorColumn, int cursorRow,
                     bool markAttributes) {
    // The last thumbnail is that of a tile the set lacks.
    const size_t thumbnailCount = thumbnails.size() / THUMBNAIL_BYTES;
    const size_t missingThumbnail = thumbnailCount > 0 ? thumbnailCount - 1 : 0;
    displayLock();
    displayBox(0, 0, WINDOW_RIGHT, WINDOW_BOTTOM, 0, 1);
    for (int i = 0; i < MAP_OVERVIEW_ROWS; ++i) {
        const int row = overviewTop + i;
        if (row < 0 || row >= MAP_ROWS) {
            continue;
        }
        const int y = i * MAP_OVERVIEW_CELL_PX;
        for (int column = 0; column < MAP_COLUMNS; ++column) {
            size_t tile = mapCell(map, row, column) >> MAP_TILE_SHIFT;
            // Any tile number past the set shows the missing-tile thumbnail; with no thumbnails,
            // missingThumbnail is 0 and the check below draws nothing.
            tile = std::min(tile, missingThumbnail);
            if (tile < thumbnailCount) {
                drawPixelBlock(thumbnails.data() + tile * THUMBNAIL_BYTES, MAP_OVERVIEW_CELL_PX,
                               MAP_OVERVIEW_CELL_PX, MAP_OVERVIEW_X + column * MAP_OVERVIEW_CELL_PX,
                               y);
            }
            if (markAttributes && (mapCell(map, row, column) & MAP_ATTRIBUTE_MASK) != 0) {
                const int right = MAP_OVERVIEW_X + (column + 1) * MAP_OVERVIEW_CELL_PX - 1;
                // The mark is a 2-pixel square at the cell's top right corner, cleared as the
                // window is at the start, then given one pixel of the mark colour.
                displayBox(right - 1, y, right, y + 1, 0, 1);
                displaySetPixel(right, y, MAP_OVERVIEW_MARK_COLOUR);
            }
        }
        // The number as the row counter gives it, on rows whose whole label fits the window.
        const BitmapFont* font = textFont;
        if ((row + 1) % 10 == 0 && font != nullptr && y + font->height - 1 <= WINDOW_BOTTOM) {
            char label[8] = {};
            // Numbers are 1-based and three digits wide, so map row 9 is labelled 010.
            std::snprintf(label, sizeof label, "%03d", row + 1);
            drawText(font, label, LABEL_RIGHT_X - LABEL_CHARS * (font->width + 1) + 1, y,
                     WINDOW_RIGHT);
        }
    }
    // The normal view's rows, framed just outside their cells; a side beyond the window is left
    // out rather than drawn over the cells.
    const int viewY1 = (viewTop - overviewTop) * MAP_OVERVIEW_CELL_PX - 1;
    // Example with 4-pixel cells: viewTop 50, overviewTop 20, viewRows 10 give viewY1 119 and
    // viewY2 160, so the bottom line is skipped and the sides run from 119 to 159.
    const int viewY2 = (viewTop + viewRows - overviewTop) * MAP_OVERVIEW_CELL_PX;
    const int viewX1 = MAP_OVERVIEW_X - 1;
    const int viewX2 = MAP_OVERVIEW_X + MAP_COLUMNS * MAP_OVERVIEW_CELL_PX;
    const int sideTop = std::max(viewY1, 0);
    const int sideBottom = std::min(viewY2, WINDOW_BOTTOM);
    if (sideTop <= sideBottom) {
        displayVLine(viewX1, sideTop, sideBottom, MAP_OVERVIEW_VIEW_COLOUR);
        displayVLine(viewX2, sideTop, sideBottom, MAP_OVERVIEW_VIEW_COLOUR);
    }
    if (viewY1 >= 0 && viewY1 <= WINDOW_BOTTOM) {
        displayHLine(viewY1, viewX1, viewX2, MAP_OVERVIEW_VIEW_COLOUR);
    }
    if (viewY2 >= 0 && viewY2 <= WINDOW_BOTTOM) {
        displayHLine(viewY2, viewX1, viewX2, MAP_OVERVIEW_VIEW_COLOUR);
    }
    // Drawn last, the cursor outline lies over the frame; it is skipped when its row is outside
    // the window.
    const int cursorX = MAP_OVERVIEW_X + cursorColumn * MAP_OVERVIEW_CELL_PX;
    const int cursorY = (cursorRow - overviewTop) * MAP_OVERVIEW_CELL_PX;
    if (cursorY >= 0 && cursorY <= WINDOW_BOTTOM) {
        displayBox(cursorX, cursorY, cursorX + MAP_OVERVIEW_CELL_PX - 1,
                   cursorY + MAP_OVERVIEW_CELL_PX - 1, MAP_OVERVIEW_CURSOR_COLOUR, 0);
    }
    displayUnlock();
}

} // namespace rovan
