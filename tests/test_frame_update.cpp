/*
 * Tests for the screen path, built from four functions. findChangedSpans compares the picture last
 * shown with the current 320-by-200 frame of palette indices, row by row, and returns runs of
 * changed pixels. drawSpan and drawFrameRows paint frame pixels through a FrameLayout into a
 * 32-bit window, either at a whole scale or with 4:3 row blending. addWindowRect gathers the
 * window rectangles to send, and presentDue decides when a frame is shown. Random frames with
 * fixed seeds check that drawing only the changed spans ends in the same picture a full redraw
 * gives.
 */
#include "ui/frame_update.h"

#include "base/vga_palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace rovan {
namespace {

using Frame = std::vector<uint8_t>;

Frame blankFrame() {
    // Every pixel starts at index 0, so in the span cases only the pixels a case sets to 9 differ.
    return Frame(VIDEO_MEMORY_BYTES, 0);
}

std::vector<FrameSpan> spansBetween(const Frame& shown, const Frame& current) {
    // Sized to FRAME_SPANS_MAX before the call, then cut back to the count returned.
    std::vector<FrameSpan> spans(FRAME_SPANS_MAX);
    spans.resize(static_cast<size_t>(findChangedSpans(shown.data(), current.data(), spans.data())));
    return spans;
}

struct SpanCase {
    const char* name;
    std::vector<std::pair<int, int>> changed; // (x, y)
    // Each expected span reads {row, first changed x, one past the last}, so a single pixel at x 5
    // on row 10 gives {10, 5, 6}.
    std::vector<FrameSpan> expected;
};

TEST(FrameUpdate, ChangedPixelsBecomeSpansJoinedAcrossShortGaps) {
    // Up to seven unchanged pixels between two changes are sent along inside one span, and eight
    // split it. In the last case the row ends with four spans, the runs at 60, 80 and 100 merged
    // into one span from 60 to 101.
    const SpanCase cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel", {{5, 10}}, {{10, 5, 6}}},
        {"a gap of 7 is sent along", {{0, 3}, {8, 3}}, {{3, 0, 9}}},
        {"a gap of 8 makes two spans", {{0, 3}, {9, 3}}, {{3, 0, 1}, {3, 9, 10}}},
        {"the last pixel of the last row", {{319, 199}}, {{199, 319, 320}}},
        {"rows from the top", {{7, 50}, {7, 2}}, {{2, 7, 8}, {50, 7, 8}}},
        {"a sixth run joins the fourth span",
         {{0, 1}, {20, 1}, {40, 1}, {60, 1}, {80, 1}, {100, 1}},
         {{1, 0, 1}, {1, 20, 21}, {1, 40, 41}, {1, 60, 101}}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Frame shown = blankFrame();
        Frame current = shown;
        for (auto [x, y] : c.changed) {
            // Row-major index: y times the row width, plus x.
            current[static_cast<size_t>(y) * SCREEN_WIDTH_PX + static_cast<size_t>(x)] = 9;
        }
        EXPECT_EQ(spansBetween(shown, current), c.expected);
    }
}

TEST(FrameUpdate, SpansOfRandomChangesCoverThemAndBeginAndEndOnAChange) {
    // A fixed seed, so every run sees the same frames and any failure repeats.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Frame shown(VIDEO_MEMORY_BYTES);
        for (uint8_t& p : shown) {
            // With only four values, many of the writes below put back the value already there,
            // and those must not count as changes.
            p = static_cast<uint8_t>(random() % 4);
        }
        Frame current = shown;
        const int changes = static_cast<int>(random() % 3000);
        for (int i = 0; i < changes; ++i) {
            current[random() % VIDEO_MEMORY_BYTES] = static_cast<uint8_t>(random() % 4);
        }
        Frame copied = shown;
        for (const FrameSpan& span : spansBetween(shown, current)) {
            const size_t row = static_cast<size_t>(span.y) * SCREEN_WIDTH_PX;
            // A span may hold unchanged pixels inside it, but must start and end on changed ones.
            ASSERT_NE(shown[row + static_cast<size_t>(span.x0)],
                      current[row + static_cast<size_t>(span.x0)]);
            ASSERT_NE(shown[row + static_cast<size_t>(span.x1 - 1)],
                      current[row + static_cast<size_t>(span.x1 - 1)]);
            // Copying every span from current onto the old frame must yield current, which shows
            // that no changed pixel lies outside all spans.
            std::memcpy(&copied[row + static_cast<size_t>(span.x0)],
                        &current[row + static_cast<size_t>(span.x0)],
                        static_cast<size_t>(span.x1 - span.x0));
        }
        ASSERT_EQ(copied, current) << "round " << round;
    }
}

// A window's pixels, 32 bits each, with a row pitch wider than the window as surfaces have.
struct TestWindow {
    int width = 0;
    int height = 0;
    int pitch_bytes = 0;
    std::vector<uint8_t> bytes;

    // Twelve bytes of padding per row, so code that steps rows by width*4 instead of the pitch
    // draws in the wrong place.
    TestWindow(int w, int h) : width(w), height(h), pitch_bytes(w * 4 + 12) {
        bytes.assign(static_cast<size_t>(pitch_bytes) * static_cast<size_t>(h), 0);
    }
    PixelTarget target() {
        return PixelTarget{bytes.data(), pitch_bytes, width, height, vgaPalette().xrgb};
    }
    uint32_t pixel(int x, int y) const {
        uint32_t p = 0;
        // memcpy reads the four bytes without an unaligned uint32_t access.
        std::memcpy(&p,
                    &bytes[static_cast<size_t>(y) * static_cast<size_t>(pitch_bytes) +
                           static_cast<size_t>(x) * 4],
                    4);
        return p;
    }
};

void drawWhole(const Frame& frame, const FrameLayout& layout, TestWindow& window) {
    // Draws every column and every layout row: the full redraw that the partial path is compared
    // with.
    drawFrameRows(frame.data(), layout, 0, SCREEN_WIDTH_PX, 0, static_cast<int>(layout.rows.size()),
                  window.target());
}

bool inside(const std::vector<WindowRect>& rects, int x, int y) {
    for (const WindowRect& r : rects) {
        // Half-open bounds: a rectangle at x 10 with width 4 holds x 10 to 13.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            return true;
        }
    }
    return false;
}

struct WindowCase {
    const char* name;
    int width;
    int height;
    bool aspect4to3;
};

// Window sizes with and without 4:3 correction, one of them smaller than the frame, so borders,
// scaling and cropping are all drawn.
const WindowCase WINDOW_CASES[] = {
    {"scale 1", 320, 200, false},
    {"scale 4", 1280, 800, false},
    {"scale 2 with borders", 1000, 700, false},
    {"cropped by a small window", 300, 190, false},
    {"4:3 at scale 2", 640, 480, true},
    {"4:3 at scale 4 with borders", 1400, 1000, true},
};

// Drawing only the changed spans over the old picture must give the picture a whole redraw of
// the new frame gives, and every window pixel that changed must lie in a rectangle sent.
TEST(FrameUpdate, DrawingTheChangedSpansGivesTheWholeRedrawsPicture) {
    std::mt19937 random(11);
    for (const WindowCase& c : WINDOW_CASES) {
        SCOPED_TRACE(c.name);
        const FrameLayout layout = layoutFor(computeViewport(c.width, c.height, c.aspect4to3));
        Frame before(VIDEO_MEMORY_BYTES);
        for (uint8_t& p : before) {
            p = static_cast<uint8_t>(random() % 256);
        }
        Frame after = before;
        for (int i = 0; i < 400; ++i) {
            after[random() % VIDEO_MEMORY_BYTES] = static_cast<uint8_t>(random() % 256);
        }
        // Changing the first and last frame rows in full guarantees that spans reach both edges of
        // the picture.
        for (int x = 0; x < SCREEN_WIDTH_PX; ++x) { // the edges: first and last row
            after[static_cast<size_t>(x)] = 15;
            after[size_t{199} * SCREEN_WIDTH_PX + static_cast<size_t>(x)] = 1;
        }
        TestWindow updated(c.width, c.height);
        drawWhole(before, layout, updated);
        // A copy of the window before the spans are drawn, used to find which window pixels the
        // update changed.
        const TestWindow old = updated;
        std::vector<WindowRect> sent(FRAME_SPANS_MAX);
        int sentCount = 0;
        for (const FrameSpan& span : spansBetween(before, after)) {
            const WindowRect r = drawSpan(after.data(), layout, span, updated.target());
            // Empty rectangles are left out of the list.
            if (r.width > 0) {
                sentCount = addWindowRect(sent.data(), sentCount, r);
            }
        }
        sent.resize(static_cast<size_t>(sentCount));
        TestWindow redrawn(c.width, c.height);
        drawWhole(after, layout, redrawn);
        // Compared byte for byte, row padding included, which stays zero in both windows.
        ASSERT_EQ(updated.bytes, redrawn.bytes);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Every window pixel that differs between the old picture and the full redraw must
                // lie in some sent rectangle.
                if (old.pixel(x, y) != redrawn.pixel(x, y)) {
                    ASSERT_TRUE(inside(sent, x, y)) << "window pixel " << x << ", " << y;
                }
            }
        }
    }
}

// At whole factors each frame pixel is a square block of its colour and the borders are not
// touched; with 4:3 correction every frame row covers 1.2 times the scale in window rows, and
// a window row blends at most two neighbouring frame rows.
TEST(FrameUpdate, TheWholeFrameFillsItsViewportAndNothingElse) {
    std::mt19937 random(3);
    Frame frame(VIDEO_MEMORY_BYTES);
    for (uint8_t& p : frame) {
        p = static_cast<uint8_t>(1 + random() % 255);
    }
    const uint32_t* colours = vgaPalette().xrgb;
    for (const WindowCase& c : WINDOW_CASES) {
        SCOPED_TRACE(c.name);
        const Viewport viewport = computeViewport(c.width, c.height, c.aspect4to3);
        const FrameLayout layout = layoutFor(viewport);
        TestWindow window(c.width, c.height);
        // Filling with 0xA5 first exposes any border pixel the drawing touched, since untouched
        // ones still read 0xA5A5A5A5.
        std::fill(window.bytes.begin(), window.bytes.end(), uint8_t{0xA5});
        drawWhole(frame, layout, window);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int vx = x - viewport.x;
                const int vy = y - viewport.y;
                const bool inViewport =
                    vx >= 0 && vx < viewport.width && vy >= 0 && vy < viewport.height;
                if (!inViewport) {
                    ASSERT_EQ(window.pixel(x, y), 0xA5A5A5A5u) << x << ", " << y;
                } else if (!c.aspect4to3) {
                    // Window pixel to frame pixel by whole division: at scale 4, viewport pixel
                    // (9, 5) shows frame pixel (2, 1).
                    const int fx = vx / viewport.scale;
                    const int fy = vy / viewport.scale;
                    ASSERT_EQ(window.pixel(x, y),
                              colours[frame[static_cast<size_t>(fy * SCREEN_WIDTH_PX + fx)]])
                        << x << ", " << y;
                }
            }
        }
        // Blended pixels are not checked one by one; instead, each frame row's share of the layout
        // rows is summed.
        if (c.aspect4to3) {
            std::vector<double> covered(SCREEN_HEIGHT_PX, 0.0);
            for (const RowSource& source : layout.rows) {
                // Each layout row mixes an upper frame row with the row below it or with itself.
                ASSERT_LE(source.lower - source.upper, 1);
                // The upper row gets (256 - weight)/256 and the lower row weight/256, so each
                // layout row adds exactly 1 in total.
                covered[static_cast<size_t>(source.upper)] += (256.0 - source.weight) / 256.0;
                covered[static_cast<size_t>(source.lower)] += source.weight / 256.0;
            }
            // The first and last frame rows are left out. For the 640-by-480 case at scale 2, each
            // other row must cover about 1.2 × 2 = 2.4 window rows, and 200 × 2.4 = 480.
            for (int row = 1; row + 1 < SCREEN_HEIGHT_PX; ++row) {
                // Linear sampling at steps that are no whole fraction of a row gives each row
                // its share only to within a small part of a pixel.
                ASSERT_NEAR(covered[static_cast<size_t>(row)], 1.2 * viewport.scale, 0.15)
                    << "frame row " << row;
            }
        }
    }
}

// The rectangles sent for a change, joined as the back end joins them.
std::vector<WindowRect> sentFor(const Frame& before, const Frame& after, const FrameLayout& layout,
                                TestWindow& window) {
    std::vector<WindowRect> sent(FRAME_SPANS_MAX);
    int count = 0;
    for (const FrameSpan& span : spansBetween(before, after)) {
        // Unlike the earlier test, every rectangle drawSpan returns goes to addWindowRect, empty
        // ones included.
        count = addWindowRect(sent.data(), count,
                              drawSpan(after.data(), layout, span, window.target()));
    }
    sent.resize(static_cast<size_t>(count));
    return sent;
}

int64_t areaOf(const std::vector<WindowRect>& rects) {
    // A 64-bit sum, so the products of width and height add up without overflow.
    int64_t area = 0;
    for (const WindowRect& r : rects) {
        area += static_cast<int64_t>(r.width) * r.height;
    }
    return area;
}

// Each rectangle is a request to the display: a scrolled map window goes as a few large ones,
// the stars' scattered pixels as small ones, not as one rectangle over the whole window.
TEST(FrameUpdate, AScrollIsSentAsFewRectanglesAndStarsAsSmallOnes) {
    // The 1280-by-800 window is the scale-4 case above; at that scale, 160 frame rows take 640
    // window rows.
    const FrameLayout layout = layoutFor(computeViewport(1280, 800, false));
    TestWindow window(1280, 800);
    std::mt19937 random(5);
    Frame before(VIDEO_MEMORY_BYTES);
    constexpr ptrdiff_t ROW = SCREEN_WIDTH_PX;
    for (size_t i = 0; i < size_t{160} * SCREEN_WIDTH_PX; ++i) { // the map editor's 160 rows
        // About a third of the pixels draw a value from 0 to 15; the rest stay 0.
        before[i] = static_cast<uint8_t>(random() % 3 == 0 ? random() % 16 : 0);
    }
    Frame scrolled = before;
    // Rows 0 to 143 move down 16 rows, so any pixel of rows 16 to 159 may change.
    std::copy(before.begin(), before.begin() + 144 * ROW, scrolled.begin() + 16 * ROW);
    const std::vector<WindowRect> scroll = sentFor(before, scrolled, layout, window);
    EXPECT_LE(scroll.size(), 4u);
    // The rectangles may cover at most 10% more than the 1280-by-640 area of the map rows.
    EXPECT_LE(areaOf(scroll), 1280 * 640 * 11 / 10);

    Frame stars = blankFrame();
    Frame moved = stars;
    for (int star = 0; star < 50; ++star) {
        // One star per row on rows 1, 5, …, 197, at x = 97 × star mod 310. Each star moves one
        // pixel right, so each change is a two-pixel span.
        const size_t at = static_cast<size_t>(star * 4 + 1) * SCREEN_WIDTH_PX +
                          static_cast<size_t>((star * 97) % 310);
        stars[at] = 15;
        moved[at + 1] = 15;
    }
    const std::vector<WindowRect> step = sentFor(stars, moved, layout, window);
    EXPECT_GE(step.size(), 10u);
    // The bound is 1280 × 800 / 20 = 51,200 window pixels. Fifty two-pixel spans at scale 4 cover
    // 50 × 8 × 4 = 1,600, so even this loose bound rules out one rectangle over the whole window.
    EXPECT_LE(areaOf(step), 1280 * 800 / 20) << "the stars' rectangles take in too much";
}

struct DueCase {
    const char* name;
    PresentState state;
    bool wanted;
    bool changed;
    int64_t expected_us;
};

TEST(FrameUpdate, AKeysChangeIsDueAtOnceAndTheStarsWaitForTheRefresh) {
    const int64_t now = 100'000;
    // The later times come from the state's second and third fields: 95'000 + 16'666 = 111'666,
    // and 50'000 + 16'666 = 66'666, which is returned even though it lies before now.
    const DueCase cases[] = {
        {"nothing to show", {true, 95'000, 16'666, false}, false, false, NOT_DUE},
        {"the first frame", {false, 0, 16'666, false}, true, true, now},
        {"stars before the slot", {true, 95'000, 16'666, false}, true, true, 111'666},
        {"stars after the slot", {true, 50'000, 16'666, false}, true, true, 66'666},
        {"a key's change", {true, 95'000, 16'666, true}, true, true, now},
        {"a key that changed nothing, window exposed",
         {true, 95'000, 16'666, true},
         true,
         false,
         111'666},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing wanted gives NOT_DUE; the first frame, or a key's change that changed the
        // picture, gives now; any other case gives the state's second field plus its third.
        EXPECT_EQ(presentDue(c.state, c.wanted, c.changed, now), c.expected_us);
    }
}

} // namespace
} // namespace rovan
