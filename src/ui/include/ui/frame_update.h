// What a window back end sends when the frame changes, worked out without the window: which
// pixel spans of the 320 x 200 frame differ from the frame shown last, the window pixels they
// reach once the frame is enlarged into its viewport, and when a changed frame is due.
//
// Enlarging follows viewport.h: whole factors with nearest-neighbour sampling, then, for 4:3
// correction, a linear stretch of the rows. Every window row is therefore made from one frame
// row, or blended from two neighbouring rows, and a changed frame row reaches a known band of
// window rows. Columns are always a whole factor (the viewport's width is scale x 320).
#pragma once

#include "ui/platform.h"
#include "ui/viewport.h"

#include <cstdint>
#include <vector>

namespace rovan {

// A run of pixels [x0, x1) of frame row y.
struct FrameSpan {
    int16_t y = 0;
    int16_t x0 = 0;
    int16_t x1 = 0;

    bool operator==(const FrameSpan&) const = default;
};

// Unchanged pixels between two changed ones are sent along when fewer than this many: one
// request to the display costs more than a few pixels.
inline constexpr int SPAN_MERGE_GAP_PX = 8;
// A row with more runs than this is sent from its first changed pixel to its last.
inline constexpr int ROW_SPANS_MAX = 4;
inline constexpr int FRAME_SPANS_MAX = SCREEN_HEIGHT_PX * ROW_SPANS_MAX;

// Writes the spans where `current` differs from `shown` (both 320 x 200 indices), row by row
// from the top, into spans (room for FRAME_SPANS_MAX) and returns their count. Together they
// cover every changed pixel.
int findChangedSpans(const uint8_t* shown, const uint8_t* current, FrameSpan* spans);

// A rectangle of window pixels.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

// Where each window row of a viewport takes its pixels from: frame row `upper`, blended with
// `weight` 256ths of frame row `lower` (weight 0: upper alone).
struct RowSource {
    int16_t upper = 0;
    int16_t lower = 0;
    uint16_t weight = 0;
};

// A viewport's rows worked out once, for every present until the window's size changes.
struct FrameLayout {
    Viewport viewport;
    std::vector<RowSource> rows; // one for each of the viewport's rows
    // The viewport rows [bandFirst[y], bandEnd[y]) that frame row y reaches.
    int16_t bandFirst[SCREEN_HEIGHT_PX] = {};
    int16_t bandEnd[SCREEN_HEIGHT_PX] = {};
};

FrameLayout layoutFor(const Viewport& viewport);

// 32-bit pixels in memory (a window surface), each channel one byte, so that two pixels blend
// byte by byte whatever the order of the channels. `colours` maps palette indices to its pixels.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    int pitch_bytes = 0;
    int width = 0;
    int height = 0;
    const uint32_t* colours = nullptr; // 256 entries
};

// Draws frame columns [x0, x1) into viewport rows [first, end) of the target, clipped to the
// target. Returns the window rectangle written, empty (width 0) when nothing lies inside.
WindowRect drawFrameRows(const uint8_t* frame, const FrameLayout& layout, int x0, int x1, int first,
                         int end, const PixelTarget& target);

// Draws one changed span everywhere it shows.
WindowRect drawSpan(const uint8_t* frame, const FrameLayout& layout, const FrameSpan& span,
                    const PixelTarget& target);

// Each rectangle sent is a request of its own to the display, which costs about as much as
// copying some pixels more: a rectangle is joined to an earlier one when the rectangle around
// both holds few pixels that neither holds, at most RECT_JOIN_SLACK_PX or a quarter of what the
// two hold. The rows of a scrolled window become a few large rectangles; the stars' scattered
// pixels stay small ones, as joins of joins would otherwise grow over the whole window.
inline constexpr int64_t RECT_JOIN_SLACK_PX = 1024;

// Adds r (not empty) to the rectangles to send, rects[0, count), which has room for one more,
// joined to one of the last few where that wastes little (above). Returns the new count.
int addWindowRect(WindowRect* rects, int count, const WindowRect& r);

// --- When to present ---

inline constexpr int64_t NOT_DUE = INT64_MAX;

struct PresentState {
    bool presentedOnce = false;
    int64_t lastPresent_us = 0;
    int64_t refreshInterval_us = 0;
    // A key was handed to the program, and the frame has not been looked at since: what
    // changes now is the key's doing.
    bool keyAnswerPending = false;
};

// The time a present is due: NOT_DUE when nothing is wanted; now when a key's change waits
// (answers to keys go out at once); else the next refresh slot after the last present, so
// that the starfield's steady changes go out at most once a refresh.
int64_t presentDue(const PresentState& state, bool wanted, bool frameChanged, int64_t now_us);

} // namespace rovan
