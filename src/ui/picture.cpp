#include "ui/picture.h"

#include "ui/display.h"

namespace rovan {
namespace {

struct ScreenRows {
    int left = 0;
    int nextRow = 0;
};

void drawRow(void* context, const uint8_t* values, int count) {
    ScreenRows& rows = *static_cast<ScreenRows*>(context);
    for (int i = 0; i < count; ++i) {
        displaySetPixel(rows.left + i, rows.nextRow, values[i]);
    }
    ++rows.nextRow;
}

} // namespace

FileResult decodePicture(FILE* stream, int rowWidth, int x, int y) {
    // The lock does not nest: take it only when the caller does not hold it already.
    const bool lockHere = displayState().lockCount == 0;
    if (lockHere) {
        displayLock();
    }
    ScreenRows rows;
    rows.left = x;
    rows.nextRow = y;
    FileResult result = decodeLzwRows(stream, rowWidth, &drawRow, &rows);
    if (lockHere) {
        displayUnlock();
    }
    return result;
}

} // namespace rovan
