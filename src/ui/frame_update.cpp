#include "ui/frame_update.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace rovan {
namespace {

// Adds the run [x0, x1) of row y, joining it to the row's previous run across a short gap.
// Returns the new count.
int addRun(FrameSpan* spans, int count, int rowStart, int y, int x0, int x1) {
    if (count > rowStart && x0 - spans[count - 1].x1 < SPAN_MERGE_GAP_PX) {
        spans[count - 1].x1 = static_cast<int16_t>(x1);
        return count;
    }
    if (count - rowStart == ROW_SPANS_MAX) {
        // No room for another run in this row: its last span reaches to this one.
        spans[count - 1].x1 = static_cast<int16_t>(x1);
        return count;
    }
    spans[count] =
        FrameSpan{static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(x1)};
    return count + 1;
}

// Mixes two pixels byte by byte: `weight` 256ths of b, the rest a, rounded.
uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t evenBytes =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t oddBytes =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
        0xFF00FF00u;
    return evenBytes | oddBytes;
}

const uint8_t* frameRow(const uint8_t* frame, int y) {
    return frame + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX;
}

uint32_t* targetRow(const PixelTarget& target, int y) {
    return reinterpret_cast<uint32_t*>(target.pixels +
                                       static_cast<ptrdiff_t>(y) * target.pitch_bytes);
}

// Writes window columns [left, right) of one window row: each frame column's pixel (`pixels`,
// by frame column) `scale` times, the frame's left edge at window column `frameLeft`.
void enlargeRow(const uint32_t* pixels, int frameLeft, int scale, int left, int right,
                uint32_t* out) {
    int column = (left - frameLeft) / scale;
    int x = left;
    // The first column, which the left edge may cut.
    for (const int end = std::min(frameLeft + (column + 1) * scale, right); x < end; ++x) {
        out[x] = pixels[column];
    }
    ++column;
    // Whole columns, with the common factors spelled out for the compiler.
    const int wholeEnd = std::max(x, frameLeft + (right - frameLeft) / scale * scale);
    switch (scale) {
    case 2:
        for (; x < wholeEnd; x += 2, ++column) {
            out[x] = out[x + 1] = pixels[column];
        }
        break;
    case 3:
        for (; x < wholeEnd; x += 3, ++column) {
            out[x] = out[x + 1] = out[x + 2] = pixels[column];
        }
        break;
    case 4:
        for (; x < wholeEnd; x += 4, ++column) {
            out[x] = out[x + 1] = out[x + 2] = out[x + 3] = pixels[column];
        }
        break;
    default:
        for (; x < wholeEnd; ++column) {
            for (const int end = x + scale; x < end; ++x) {
                out[x] = pixels[column];
            }
        }
        break;
    }
    // The last column, which the right edge may cut.
    for (; x < right; ++x) {
        out[x] = pixels[(x - frameLeft) / scale];
    }
}

} // namespace

int findChangedSpans(const uint8_t* shown, const uint8_t* current, FrameSpan* spans) {
    int count = 0;
    for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
        const uint8_t* a = frameRow(shown, y);
        const uint8_t* b = frameRow(current, y);
        if (std::memcmp(a, b, SCREEN_WIDTH_PX) == 0) {
            continue;
        }
        const int rowStart = count;
        int x = 0;
        while (x < SCREEN_WIDTH_PX) {
            // Equal pixels eight at a time where they are aligned: a changed row is mostly
            // unchanged.
            if (x % 8 == 0 && x + 8 <= SCREEN_WIDTH_PX && std::memcmp(a + x, b + x, 8) == 0) {
                x += 8;
                continue;
            }
            if (a[x] == b[x]) {
                ++x;
                continue;
            }
            const int runStart = x;
            while (x < SCREEN_WIDTH_PX && a[x] != b[x]) {
                ++x;
            }
            count = addRun(spans, count, rowStart, y, runStart, x);
        }
    }
    return count;
}

FrameLayout layoutFor(const Viewport& viewport) {
    FrameLayout layout;
    layout.viewport = viewport;
    const int height = std::max(viewport.height, 0);
    const int stepHeight = std::max(viewport.stepHeight, SCREEN_HEIGHT_PX);
    const int rowFactor = stepHeight / SCREEN_HEIGHT_PX;
    layout.rows.resize(static_cast<size_t>(height));
    std::fill(std::begin(layout.bandFirst), std::end(layout.bandFirst), int16_t{-1});
    for (int y = 0; y < height; ++y) {
        RowSource& source = layout.rows[static_cast<size_t>(y)];
        if (stepHeight == height) {
            source.upper = source.lower = static_cast<int16_t>(y / rowFactor);
        } else {
            // Linear sampling at the centre of window row y: the position in step rows, in
            // 256ths, of which the whole part is the upper step row and the rest the weight of
            // the one below.
            const int64_t position =
                std::clamp<int64_t>((static_cast<int64_t>(2 * y + 1) * stepHeight * 256) /
                                            (2 * static_cast<int64_t>(height)) -
                                        128,
                                    0, static_cast<int64_t>(stepHeight - 1) * 256);
            const int upperStep = static_cast<int>(position / 256);
            const int lowerStep = std::min(upperStep + 1, stepHeight - 1);
            source.upper = static_cast<int16_t>(upperStep / rowFactor);
            source.lower = static_cast<int16_t>(lowerStep / rowFactor);
            source.weight =
                source.upper == source.lower ? 0 : static_cast<uint16_t>(position % 256);
            if (source.weight == 0) {
                source.lower = source.upper;
            }
        }
        for (int row : {static_cast<int>(source.upper), static_cast<int>(source.lower)}) {
            if (layout.bandFirst[row] < 0) {
                layout.bandFirst[row] = static_cast<int16_t>(y);
            }
            layout.bandEnd[row] = static_cast<int16_t>(y + 1);
        }
    }
    for (int row = 0; row < SCREEN_HEIGHT_PX; ++row) {
        if (layout.bandFirst[row] < 0) {
            layout.bandFirst[row] = 0; // a frame row no window row shows
            layout.bandEnd[row] = 0;
        }
    }
    return layout;
}

WindowRect drawFrameRows(const uint8_t* frame, const FrameLayout& layout, int x0, int x1, int first,
                         int end, const PixelTarget& target) {
    const Viewport& viewport = layout.viewport;
    const int scale = std::max(viewport.scale, 1);
    end = std::min(end, static_cast<int>(layout.rows.size()));
    const int left = std::max(viewport.x + x0 * scale, 0);
    const int right = std::min(viewport.x + x1 * scale, target.width);
    const int top = std::max(viewport.y + first, 0);
    const int bottom = std::min(viewport.y + end, target.height);
    if (left >= right || top >= bottom) {
        return WindowRect{};
    }
    const uint32_t* colours = target.colours;
    const int firstColumn = (left - viewport.x) / scale;
    const int lastColumn = (right - 1 - viewport.x) / scale;
    int copiedFrom = -1; // a window row already holding a lone frame row's pixels, or -1
    int copiedRow = -1;  // that frame row
    for (int y = top; y < bottom; ++y) {
        const RowSource& source = layout.rows[static_cast<size_t>(y - viewport.y)];
        uint32_t* out = targetRow(target, y);
        if (source.weight == 0 && source.upper == copiedRow) {
            std::memcpy(out + left, targetRow(target, copiedFrom) + left,
                        static_cast<size_t>(right - left) * sizeof(uint32_t));
            continue;
        }
        const uint8_t* upper = frameRow(frame, source.upper);
        const uint8_t* lower = frameRow(frame, source.lower);
        uint32_t pixels[SCREEN_WIDTH_PX];
        for (int column = firstColumn; column <= lastColumn; ++column) {
            pixels[column] = source.weight == 0 ? colours[upper[column]]
                                                : blend(colours[upper[column]],
                                                        colours[lower[column]], source.weight);
        }
        enlargeRow(pixels, viewport.x, scale, left, right, out);
        if (source.weight == 0) {
            copiedFrom = y;
            copiedRow = source.upper;
        } else {
            copiedRow = -1;
        }
    }
    return WindowRect{left, top, right - left, bottom - top};
}

WindowRect drawSpan(const uint8_t* frame, const FrameLayout& layout, const FrameSpan& span,
                    const PixelTarget& target) {
    return drawFrameRows(frame, layout, span.x0, span.x1, layout.bandFirst[span.y],
                         layout.bandEnd[span.y], target);
}

int addWindowRect(WindowRect* rects, int count, const WindowRect& r) {
    const auto area = [](const WindowRect& a) {
        return static_cast<int64_t>(a.width) * static_cast<int64_t>(a.height);
    };
    // Spans come row by row, at most ROW_SPANS_MAX a row: the rectangles of the rows above are
    // among the last few, or have been joined into one of them.
    const int lookBack = std::max(count - 2 * ROW_SPANS_MAX, 0);
    for (int i = count - 1; i >= lookBack; --i) {
        WindowRect& earlier = rects[i];
        const int left = std::min(earlier.x, r.x);
        const int top = std::min(earlier.y, r.y);
        const int right = std::max(earlier.x + earlier.width, r.x + r.width);
        const int bottom = std::max(earlier.y + earlier.height, r.y + r.height);
        const WindowRect joined{left, top, right - left, bottom - top};
        const int64_t held = area(earlier) + area(r);
        if (area(joined) - held <= std::max(RECT_JOIN_SLACK_PX, held / 4)) {
            earlier = joined;
            return count;
        }
    }
    rects[count] = r;
    return count + 1;
}

int64_t presentDue(const PresentState& state, bool wanted, bool frameChanged, int64_t now_us) {
    if (!wanted) {
        return NOT_DUE;
    }
    if ((state.keyAnswerPending && frameChanged) || !state.presentedOnce) {
        return now_us;
    }
    return state.lastPresent_us + state.refreshInterval_us;
}

} // namespace rovan
