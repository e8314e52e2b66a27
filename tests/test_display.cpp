/*
 * Tests the display layer against the headless backend by drawing and then comparing the whole of
 * video memory, copied out of headlessFrame, with a frame built from inclusive rectangles. The
 * drawing cases run as a parameterised suite on a cleared graphics screen. While each case draws,
 * the opHLine and opVLine slots are swapped for recording wrappers, so the number and length of
 * runs handed to the driver are checked as well as the pixels. The mode cases check displaySetMode
 * results, displayState fields and lock counts, then draw with every operation to see whether the
 * screen is live. A seeded random test compares clipped lines with a floating-point cut, and a
 * death-test child checks the state before any switch.
 */
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace rovan {
namespace {

// Bits above the low byte must not reach the frame: 0x3A7 shows as palette entry 0xA7.
constexpr int COLOUR = 0x3A7;
// The byte the expected frames hold wherever COLOUR was drawn; frames are compared byte for byte,
// so it must equal the low byte of COLOUR.
constexpr uint8_t COLOUR_BYTE = 0xA7;
// Differs from COLOUR in its low byte, so a pixel overdrawn with it can be told apart from the
// COLOUR background in the mode tests.
constexpr int OTHER_COLOUR = 0x101;
constexpr uint8_t OTHER_COLOUR_BYTE = 0x01;

// The value displayState().currentMode must report after a successful switch into graphics; the
// mode cases compare against it.
constexpr int HARDWARE_MODE_13H = 0x13;

// A rectangle of pixels, corners inclusive.
struct Area {
    // frameWith loops from x0 to x1 and from y0 to y1, so the ends must come in ascending order: a
    // reversed area lights nothing.
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

using Frame = std::vector<uint8_t>;

// Row-major offset, widened to size_t before the multiply; with 320-pixel rows, (3, 2) gives 2 *
// 320 + 3 = 643. There is no bounds check, so callers pass only on-screen coordinates.
size_t pixelIndex(int x, int y) {
    return static_cast<size_t>(y) * SCREEN_WIDTH_PX + static_cast<size_t>(x);
}

// Copies VIDEO_MEMORY_BYTES out of the headless buffer, so later drawing cannot change a frame
// already taken; the before and after comparisons rely on this copy.
Frame currentFrame() {
    return Frame(headlessFrame(), headlessFrame() + VIDEO_MEMORY_BYTES);
}

// Fills every byte with the background, then each area with litByte. Overlapping areas write the
// same byte again, so a shared corner counts once in litCount.
Frame frameWith(const std::vector<Area>& lit, uint8_t litByte, uint8_t background = 0) {
    Frame frame(VIDEO_MEMORY_BYTES, background);
    for (const Area& a : lit) {
        for (int y = a.y0; y <= a.y1; ++y) {
            for (int x = a.x0; x <= a.x1; ++x) {
                frame[pixelIndex(x, y)] = litByte;
            }
        }
    }
    return frame;
}

// Counts non-zero bytes, so it only means lit pixels on frames with a black background.
int litCount(const Frame& frame) {
    return static_cast<int>(
        std::count_if(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; }));
}

// The first few differing pixels, so that a failure says where the drawing went wrong.
std::string differences(const Frame& expected, const Frame& actual) {
    std::ostringstream out;
    int shown = 0;
    int total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) {
            continue;
        }
        ++total;
        // Only the first 12 differences are spelled out, but total counts all of them, so the
        // message reads "N pixels differ:" followed by at most 12 entries.
        if (shown < 12) {
            // Splits the flat index back into column and row, which is the inverse of pixelIndex.
            out << " (" << i % SCREEN_WIDTH_PX << "," << i / SCREEN_WIDTH_PX << "): expected "
                << int{expected[i]} << ", got " << int{actual[i]} << ";";
            ++shown;
        }
    }
    return std::to_string(total) + " pixels differ:" + out.str();
}

std::vector<Area> points(std::initializer_list<std::pair<int, int>> list) {
    std::vector<Area> areas;
    for (auto [x, y] : list) {
        // Each point becomes a 1 x 1 area.
        areas.push_back({x, y, x, y});
    }
    return areas;
}

// `count` pixels from (x, y) in steps of (dx, dy).
std::vector<Area> steps(int x, int y, int dx, int dy, int count) {
    std::vector<Area> areas;
    areas.reserve(static_cast<size_t>(count));
    // For example, steps(0, 199, 1, -1, 200) yields (0, 199), (1, 198) and so on up to (199, 0).
    for (int i = 0; i < count; ++i) {
        areas.push_back({x + i * dx, y + i * dy, x + i * dx, y + i * dy});
    }
    return areas;
}

// The four sides of a box outline.
std::vector<Area> outline(int x0, int y0, int x1, int y1) {
    // Top, bottom, left and right sides. Each corner lies on two sides but frameWith writes it
    // once, so a 6 x 6 outline lights 4 * 6 - 4 = 20 pixels.
    return {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y0, x0, y1}, {x1, y0, x1, y1}};
}

// The runs that reach the opHLine and opVLine slots while recording; each is passed on to the
// installed implementation.
struct RecordedRun {
    bool horizontal = true;
    int count = 0;
};
// Kept at namespace scope because the slots hold plain function pointers, and the wrappers cannot
// capture state; startRecordingRuns empties it.
std::vector<RecordedRun> recordedRuns;
// The implementations held by the slots when recording began; the wrappers forward to them so the
// frame is still drawn, and stopRecordingRuns puts them back.
HLineOp installedHLine = nullptr;
VLineOp installedVLine = nullptr;

void recordHLine(int x, int y, int count, int colour) {
    recordedRuns.push_back({.horizontal = true, .count = count});
    // Forwards the unchanged arguments, so the frame matches what an unrecorded call would draw.
    installedHLine(x, y, count, colour);
}

void recordVLine(int x, int y, int count, int colour) {
    recordedRuns.push_back({.horizontal = false, .count = count});
    installedVLine(x, y, count, colour);
}

// The slots must hold the real implementations when this runs, so each start needs a stop before
// the next start.
void startRecordingRuns() {
    recordedRuns.clear();
    installedHLine = opHLine;
    installedVLine = opVLine;
    opHLine = &recordHLine;
    opVLine = &recordVLine;
}

// The draw test calls this straight after drawing and before any check, so the next test starts
// with the driver's own functions in the slots.
void stopRecordingRuns() {
    opHLine = installedHLine;
    opVLine = installedVLine;
}

class DisplayTest : public ::testing::Test {
  protected:
    // A fresh headless backend, then graphics. ASSERT stops the test before drawing if the switch
    // does not return 1.
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    }
    // Leaves graphics so the next test does not inherit a live screen.
    void TearDown() override { displaySetMode(DISPLAY_MODE_OFF); }
};

// One drawing call on a black screen in mode 26, the pixels it must light (nothing else may
// change), and how many horizontal and vertical runs it may hand to the driver.
struct DrawCase {
    const char* name = "";
    void (*draw)() = nullptr;
    std::vector<Area> lit;
    // Counts the test requires exactly; 0 and 0 mean the call must not go through either run slot.
    int hLineRuns = 0;
    int vLineRuns = 0;
};

std::vector<DrawCase> drawCases() {
    constexpr int C = COLOUR;
    // Outline expectations: two rows and two columns when both sides are at least 3, two rows for
    // a 2-high box, two columns for a 2-wide box at least 3 high, one row for a 1-high box, and
    // one column for 1-wide or single-pixel boxes. displayLine, displaySetPixel and displayClear
    // expect no runs at all, even for a straight line.
    return {
        // Runs.
        {"HLineClippedAtRightEdge",
         [] { displayHLine(10, 300, 400, C); },
         {{300, 10, 319, 10}},
         1,
         0},
        {"HLineLeftOfScreen", [] { displayHLine(10, -20, -5, C); }, {}, 0, 0},
        {"HLineRightOfScreen", [] { displayHLine(10, 320, 500, C); }, {}, 0, 0},
        {"HLineAcrossScreenEndsReversed",
         [] { displayHLine(10, 400, -5, C); },
         {{0, 10, 319, 10}},
         1,
         0},
        {"HLineRowsAboveAndBelow",
         [] {
             // Row -1 and row 200 are the first rows outside 0..199, so neither call may light a
             // pixel or reach a run slot.
             displayHLine(-1, 0, 319, C);
             displayHLine(200, 0, 319, C);
         },
         {},
         0,
         0},
        {"VLineAcrossScreenEndsReversed",
         [] { displayVLine(5, 250, -3, C); },
         {{5, 0, 5, 199}},
         0,
         1},
        {"VLineClippedAtBottom",
         [] { displayVLine(319, 195, 210, C); },
         {{319, 195, 319, 199}},
         0,
         1},
        {"VLineColumnsLeftAndRight",
         [] {
             // Column -1 and column 320 are the first columns outside 0..319.
             displayVLine(-1, 0, 199, C);
             displayVLine(320, 0, 199, C);
         },
         {},
         0,
         0},
        // Single pixels and the whole screen.
        {"PixelsAtCornersAndJustOutside",
         [] {
             // Only the two corners are inside. Each of the other five calls has one coordinate
             // one step past an edge, including (319, 200).
             displaySetPixel(0, 0, C);
             displaySetPixel(319, 199, C);
             displaySetPixel(-1, 0, C);
             displaySetPixel(320, 0, C);
             displaySetPixel(0, -1, C);
             displaySetPixel(0, 200, C);
             displaySetPixel(319, 200, C);
         },
         points({{0, 0}, {319, 199}}), 0, 0},
        {"ClearFillsTheScreen", [] { displayClear(C); }, {{0, 0, 319, 199}}, 0, 0},
        // Box outlines.
        {"Outline6x6", [] { displayBox(5, 5, 10, 10, C, 0); }, outline(5, 5, 10, 10), 2, 2},
        {"Outline6x6CornersReversed", [] { displayBox(10, 10, 5, 5, C, 0); }, outline(5, 5, 10, 10),
         2, 2},
        {"Outline6x6CornersMixed", [] { displayBox(10, 5, 5, 10, C, 0); }, outline(5, 5, 10, 10), 2,
         2},
        {"Outline5x5", [] { displayBox(20, 20, 24, 24, C, 0); }, outline(20, 20, 24, 24), 2, 2},
        {"Outline1Wide", [] { displayBox(7, 3, 7, 12, C, 0); }, {{7, 3, 7, 12}}, 0, 1},
        {"Outline1High", [] { displayBox(3, 7, 12, 7, C, 0); }, {{3, 7, 12, 7}}, 1, 0},
        {"OutlineSinglePixel", [] { displayBox(4, 4, 4, 4, C, 0); }, {{4, 4, 4, 4}}, 0, 1},
        {"Outline2Wide3High", [] { displayBox(7, 3, 8, 5, C, 0); }, {{7, 3, 8, 5}}, 0, 2},
        {"Outline2x2", [] { displayBox(7, 3, 8, 4, C, 0); }, {{7, 3, 8, 4}}, 2, 0},
        {"Outline3Wide2High", [] { displayBox(7, 3, 9, 4, C, 0); }, {{7, 3, 9, 4}}, 2, 0},
        {"OutlinePartlyOffScreen",
         [] { displayBox(-5, -5, 10, 10, C, 0); },
         {{0, 10, 10, 10}, {10, 0, 10, 10}},
         1,
         1},
        {"OutlineRoundTheScreen", [] { displayBox(-1, -1, 320, 200, C, 0); }, {}, 0, 0},
        {"OutlineWhollyOffScreen",
         [] {
             // One box lies wholly above and to the left of the screen; the other starts at x 320,
             // one past the right edge. Both must be rejected before any run is issued.
             displayBox(-20, -20, -1, -1, C, 0);
             displayBox(320, 0, 400, 10, C, 0);
         },
         {},
         0,
         0},
        // Filled boxes.
        {"Filled3x6ByColumns", [] { displayBox(20, 30, 22, 35, C, 1); }, {{20, 30, 22, 35}}, 0, 3},
        {"Filled3x5ByRows", [] { displayBox(20, 30, 22, 34, C, 1); }, {{20, 30, 22, 34}}, 5, 0},
        {"Filled4x10ByRows", [] { displayBox(20, 30, 23, 39, C, 1); }, {{20, 30, 23, 39}}, 10, 0},
        {"Filled4x10CornersReversed",
         [] { displayBox(23, 39, 20, 30, C, 1); },
         {{20, 30, 23, 39}},
         10,
         0},
        {"FilledClippedToScreen",
         [] { displayBox(-5, 190, 400, 250, C, 7); },
         {{0, 190, 319, 199}},
         10,
         0},
        {"FilledClippedTo3WideByColumns",
         [] { displayBox(-2, 0, 2, 50, C, 1); },
         {{0, 0, 2, 50}},
         0,
         3},
        // Rows or columns are chosen by the part on the screen: 3 x 4 after the cut.
        {"FilledClippedAtTopTo3x4ByRows",
         [] { displayBox(0, -10, 2, 3, C, 1); },
         {{0, 0, 2, 3}},
         4,
         0},
        {"FilledWhollyOffScreen", [] { displayBox(0, -10, 319, -1, C, 1); }, {}, 0, 0},
        {"FilledFullScreen", [] { displayBox(0, 0, 319, 199, C, 1); }, {{0, 0, 319, 199}}, 200, 0},
        // Lines.
        {"LineShallowDown", [] { displayLine(0, 0, 9, 4, C); },
         points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}}),
         0, 0},
        {"LineShallowDownReversed", [] { displayLine(9, 4, 0, 0, C); },
         points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}}),
         0, 0},
        {"LineShallowUp", [] { displayLine(0, 4, 9, 0, C); },
         points({{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 0}, {9, 0}}),
         0, 0},
        {"LineSteepDown", [] { displayLine(0, 0, 4, 9, C); },
         points({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}, {4, 8}, {4, 9}}),
         0, 0},
        // The error term starts at half a step, so the first step comes early.
        {"LineShallowFiveByTwo", [] { displayLine(0, 0, 4, 1, C); },
         points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}), 0, 0},
        {"LineSteepTwoByFive", [] { displayLine(0, 0, 1, 4, C); },
         points({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}), 0, 0},
        // A cut end lands on half a pixel rounded toward positive infinity: (-6, 2) moves to
        // (0, 1) (half of +1 is 1), (-6, -6) to (0, 0) (half of -5 is -2).
        {"LineCutAtLeftEdgeRoundsHalfUp", [] { displayLine(-6, 2, 3, 0, C); },
         points({{0, 1}, {1, 1}, {2, 0}, {3, 0}}), 0, 0},
        {"LineCutAtTopEdgeRoundsHalfUp", [] { displayLine(-6, -6, 2, 3, C); },
         points({{0, 0}, {1, 1}, {1, 2}, {2, 3}}), 0, 0},
        // One end on an edge, the other beyond it: only the end on the edge shows.
        {"LineFromLeftEdgeOutward", [] { displayLine(0, 5, -10, 15, C); }, points({{0, 5}}), 0, 0},
        {"LineFromTopEdgeOutward", [] { displayLine(5, 0, 15, -10, C); }, points({{5, 0}}), 0, 0},
        {"LineSinglePoint", [] { displayLine(3, 3, 3, 3, C); }, points({{3, 3}}), 0, 0},
        {"LineBothEndsAboveScreen", [] { displayLine(-5, -10, 300, -1, C); }, {}, 0, 0},
        {"LinePassingOutsideCorner", [] { displayLine(-10, 5, 5, -10, C); }, {}, 0, 0},
        {"LineAcrossRow5", [] { displayLine(-10, 5, 400, 5, C); }, {{0, 5, 319, 5}}, 0, 0},
        {"LineDownColumn7", [] { displayLine(7, -50, 7, 500, C); }, {{7, 0, 7, 199}}, 0, 0},
        {"LineInThroughLeftEdge", [] { displayLine(-10, 0, 10, 20, C); }, steps(0, 10, 1, 1, 11), 0,
         0},
        {"LineOutThroughBottomRightCorner", [] { displayLine(310, 190, 330, 210, C); },
         steps(310, 190, 1, 1, 10), 0, 0},
        // Products of these coordinates overflow 32 bits while the line is clipped.
        {"LongDiagonal", [] { displayLine(-100000, -100000, 100000, 100000, C); },
         steps(0, 0, 1, 1, 200), 0, 0},
        {"LongAntiDiagonal", [] { displayLine(-100000, 100199, 100199, -100000, C); },
         steps(0, 199, 1, -1, 200), 0, 0},
    };
}

// gtest prints parameter values through this, so failure messages show the case name instead of
// raw bytes.
void PrintTo(const DrawCase& c, std::ostream* out) {
    *out << c.name;
}

// Inherits the DisplayTest SetUp, so every case starts on a black graphics screen.
class DisplayDrawTest : public DisplayTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DisplayDrawTest, LightsExactlyTheExpectedPixels) {
    const DrawCase& c = GetParam();
    startRecordingRuns();
    c.draw();
    stopRecordingRuns();

    const Frame expected = frameWith(c.lit, COLOUR_BYTE);
    const Frame actual = currentFrame();
    // The whole frame is compared, so a stray pixel anywhere fails the case, not just a missing
    // one.
    EXPECT_TRUE(actual == expected) << differences(expected, actual);

    int hLines = 0;
    int vLines = 0;
    int runPixels = 0;
    for (const RecordedRun& run : recordedRuns) {
        (run.horizontal ? hLines : vLines) += 1;
        runPixels += run.count;
    }
    EXPECT_EQ(hLines, c.hLineRuns);
    EXPECT_EQ(vLines, c.vLineRuns);
    // Skipped when no run was recorded, because a zero total would say nothing. For Outline6x6,
    // two rows of 6 and two columns of 4 sum to 20, which equals litCount; a corner written by two
    // runs would push the total past it.
    if (!recordedRuns.empty()) {
        EXPECT_EQ(runPixels, litCount(expected)) << "every pixel is written by exactly one run";
    }
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayDrawTest, ::testing::ValuesIn(drawCases()),
                         [](const ::testing::TestParamInfo<DrawCase>& param) {
                             // gtest requires these names to be unique and made of letters, digits
                             // and underscores.
                             return std::string(param.param.name);
                         });

// The ends of a line far off the screen, on every side: what is shown must follow the true line
// and reach as far across the screen as the true line does.
TEST_F(DisplayTest, LongClippedLinesFollowTheTrueLine) {
    // A fixed seed draws the same 400 lines on every run, so a failure repeats; SCOPED_TRACE names
    // the ends of the failing line.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> far(-2'000'000, 2'000'000);
    std::uniform_int_distribution<int> near(-400, 700);
    int crossing = 0;
    for (int i = 0; i < 400; ++i) {
        // Even iterations use ends up to two million, where 32-bit products of coordinates
        // overflow. Odd iterations use ends near the screen, which often start or end on it.
        const bool farEnds = i % 2 == 0;
        const int x0 = farEnds ? far(random) : near(random);
        const int y0 = farEnds ? far(random) : near(random);
        const int x1 = farEnds ? far(random) : near(random);
        const int y1 = farEnds ? far(random) : near(random);
        SCOPED_TRACE(testing::Message()
                     << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
        // Cleared on every iteration, so the count covers only this line's pixels.
        displayClear(0);
        displayLine(x0, y0, x1, y1, COLOUR);
        const Frame frame = currentFrame();

        // The true line cut to the screen (Liang-Barsky, in floating point).
        const double dx = static_cast<double>(x1) - x0;
        // Worked in doubles because dx * dx can reach about 1.6e13, far beyond int.
        const double dy = static_cast<double>(y1) - y0;
        double t0 = 0.0;
        double t1 = 1.0;
        // Entries pair up with the left, right, top and bottom edges. Each edge keeps the points
        // where p[k] * t <= q[k], so a negative p raises t0 and a positive p lowers t1. For (-10,
        // 0) to (10, 20), the left edge gives p = -20 and q = -10, so t0 = 0.5.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - 0.0, 319.0 - x0, y0 - 0.0, 199.0 - y0};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0.0) {
                if (q[k] < 0.0) {
                    // Setting t0 to 2 puts it past any t1, which is at most 1, so span becomes -1
                    // and no pixel is allowed.
                    t0 = 2.0; // parallel to this edge and outside it
                }
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        const double length = std::sqrt(dx * dx + dy * dy);
        // Ties go to x, so a 45-degree line is counted per column.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        // How many pixels the cut line covers along its major axis.
        const double span = t0 <= t1 ? (t1 - t0) * std::max(std::abs(dx), std::abs(dy)) : -1.0;

        int lit = 0;
        std::vector<int> perMajor(xMajor ? SCREEN_WIDTH_PX : SCREEN_HEIGHT_PX, 0);
        for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
            for (int x = 0; x < SCREEN_WIDTH_PX; ++x) {
                if (frame[pixelIndex(x, y)] == 0) {
                    continue;
                }
                ++lit;
                ++perMajor[static_cast<size_t>(xMajor ? x : y)];
                // The perpendicular distance from the pixel centre to the infinite true line,
                // found as a cross product divided by the length; at most 2 is accepted.
                const double distance = std::abs(dx * (y - y0) - dy * (x - x0)) / length;
                ASSERT_LE(distance, 2.0) << "pixel (" << x << "," << y << ") is off the line";
            }
        }
        // At most one lit pixel per step along the major axis, so the line never doubles up in a
        // column (or row).
        for (int n : perMajor) {
            ASSERT_LE(n, 1) << "two pixels in one step along the major axis";
        }
        // Spans of 8 or more count as crossing, and their pixel count must be within 3 of span +
        // 1. Spans from 0 up to 8 get only the distance and step checks. A negative span means the
        // true line misses the screen, so nothing may be lit.
        if (span >= 8.0) {
            ++crossing;
            EXPECT_NEAR(lit, span + 1.0, 3.0);
        } else if (span < 0.0) {
            EXPECT_EQ(lit, 0);
        }
    }
    // The random ends must have produced enough lines that cross the screen to mean something.
    EXPECT_GT(crossing, 60);
}

// What each operation does with the screen after a series of switches and lock calls, drawn
// onto the frame those calls left.
void drawWithEveryOperation() {
    // The clear sets a COLOUR background, and every later call draws in OTHER_COLOUR, so each
    // call's pixels stand out.
    displayClear(COLOUR);
    displaySetPixel(319, 199, OTHER_COLOUR);
    // displayHLine takes the row first and then the two x ends; displayVLine takes the column
    // first and then the two y ends.
    displayHLine(0, 0, 9, OTHER_COLOUR);
    displayVLine(0, 2, 11, OTHER_COLOUR);
    displayLine(20, 20, 29, 20, OTHER_COLOUR);
    displayBox(40, 40, 44, 44, OTHER_COLOUR, 1);
    displayBox(50, 50, 54, 54, OTHER_COLOUR, 0);
}

// The first five areas match the calls above in order; the last four are the sides of the outline
// from (50, 50) to (54, 54).
const std::vector<Area> OTHER_COLOUR_AREAS = {
    {319, 199, 319, 199}, {0, 0, 9, 0},     {0, 2, 0, 11},    {20, 20, 29, 20}, {40, 40, 44, 44},
    {50, 50, 54, 50},     {50, 54, 54, 54}, {50, 50, 50, 54}, {54, 50, 54, 54}};

struct ModeCase {
    const char* name = "";
    int (*run)() = nullptr; // returns the result of its last displaySetMode
    int result = 0;
    // Zero means out of graphics, and it decides whether the test expects the drawing to show.
    int currentMode = 0;
    int lockCount = 0;
};

std::vector<ModeCase> modeCases() {
    constexpr int ON = DISPLAY_MODE_320x200_256;
    constexpr int OFF = DISPLAY_MODE_OFF;
    return {
        {"Enter", [] { return displaySetMode(ON); }, 1, HARDWARE_MODE_13H, 0},
        {"EnterTwice",
         [] {
             displaySetMode(ON);
             return displaySetMode(ON);
         },
         1, HARDWARE_MODE_13H, 0},
        {"EnterThenLeave",
         [] {
             displaySetMode(ON);
             return displaySetMode(OFF);
         },
         0, 0, 0},
        {"LeaveWithoutGraphics", [] { return displaySetMode(OFF); }, 0, 0, 0},
        {"UnknownCode", [] { return displaySetMode(99); }, 0, 0, 0},
        {"UnknownCodeLeavesGraphics",
         [] {
             // An unknown or negative code returns 0 and also leaves graphics, as the expected
             // currentMode of 0 shows.
             displaySetMode(ON);
             return displaySetMode(99);
         },
         0, 0, 0},
        {"NegativeCodeLeavesGraphics",
         [] {
             displaySetMode(ON);
             return displaySetMode(-26);
         },
         0, 0, 0},
        {"EnterWithoutDisplay",
         [] {
             // With the headless display marked unavailable, the switch returns 0 and stays out of
             // graphics.
             headlessSetDisplayAvailable(false);
             return displaySetMode(ON);
         },
         0, 0, 0},
        {"DisplayGoneLeavesGraphics",
         [] {
             // A switch after the display has gone returns 0 and also drops the graphics mode
             // entered first.
             displaySetMode(ON);
             headlessSetDisplayAvailable(false);
             return displaySetMode(ON);
         },
         0, 0, 0},
        {"EnterWithLockHeld",
         [] {
             // Switching into graphics again while the lock is held returns 1 and leaves lockCount
             // at 0.
             displaySetMode(ON);
             displayLock();
             displayLock();
             return displaySetMode(ON);
         },
         1, HARDWARE_MODE_13H, 0},
        {"LeaveWithLockHeld",
         [] {
             // Leaving graphics also releases the held lock.
             displaySetMode(ON);
             displayLock();
             return displaySetMode(OFF);
         },
         0, 0, 0},
        // The lock count goes no higher than 1, and the first unlock releases it.
        {"LockHeld",
         [] {
             // The switch result is kept before locking, so the case checks it and still ends with
             // the lock held.
             int result = displaySetMode(ON);
             displayLock();
             return result;
         },
         1, HARDWARE_MODE_13H, 1},
        {"LockLockUnlock",
         [] {
             int result = displaySetMode(ON);
             displayLock();
             displayLock();
             displayUnlock();
             return result;
         },
         1, HARDWARE_MODE_13H, 0},
        {"UnlockWithoutLock",
         [] {
             // The extra unlock leaves the count at 0, not below it.
             int result = displaySetMode(ON);
             displayLock();
             displayUnlock();
             displayUnlock();
             return result;
         },
         1, HARDWARE_MODE_13H, 0},
        {"UnlockAll",
         [] {
             int result = displaySetMode(ON);
             displayLock();
             displayLock();
             displayUnlockAll();
             return result;
         },
         1, HARDWARE_MODE_13H, 0},
    };
}

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

// Not derived from DisplayTest, because each case must start out of graphics. SetUp leaves
// graphics first, then resets the headless backend.
class DisplayModeTest : public ::testing::TestWithParam<ModeCase> {
  protected:
    void SetUp() override {
        displaySetMode(DISPLAY_MODE_OFF);
        headlessReset();
    }
    void TearDown() override { displaySetMode(DISPLAY_MODE_OFF); }
};

TEST_P(DisplayModeTest, SwitchesAndLocksLeaveTheExpectedState) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(c.run(), c.result);
    // Bound as a reference; the final check reads lockCount through this same reference after
    // drawing.
    const DisplayState& state = displayState();
    EXPECT_EQ(state.currentMode, c.currentMode);
    EXPECT_EQ(state.lockCount, c.lockCount);
    const bool graphics = c.currentMode != 0;
    // The headless screen must be open exactly when a graphics mode is reported.
    EXPECT_EQ(headlessScreenOpen(), graphics);

    // Taken before drawing, because with graphics off no byte of the frame may change.
    const Frame before = currentFrame();
    drawWithEveryOperation();
    const Frame after = currentFrame();
    if (graphics) {
        // The background is COLOUR_BYTE from the clear, with OTHER_COLOUR_BYTE over the areas the
        // later calls drew.
        const Frame expected = frameWith(OTHER_COLOUR_AREAS, OTHER_COLOUR_BYTE, COLOUR_BYTE);
        EXPECT_TRUE(after == expected) << differences(expected, after);
        EXPECT_EQ(displayGetPixel(319, 199), OTHER_COLOUR_BYTE);
        EXPECT_EQ(displayGetPixel(160, 100), COLOUR_BYTE);
        // Reads one step past each edge return -1.
        EXPECT_EQ(displayGetPixel(-1, 0), -1);
        EXPECT_EQ(displayGetPixel(320, 0), -1);
        EXPECT_EQ(displayGetPixel(0, -1), -1);
        EXPECT_EQ(displayGetPixel(0, 200), -1);
    } else {
        EXPECT_TRUE(after == before) << differences(before, after);
        // Out of graphics, even on-screen coordinates read -1.
        EXPECT_EQ(displayGetPixel(0, 0), -1);
        EXPECT_EQ(displayGetPixel(319, 199), -1);
    }
    EXPECT_EQ(state.lockCount, c.lockCount) << "drawing leaves the lock as it found it";
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayModeTest, ::testing::ValuesIn(modeCases()),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(DisplayTest, SwitchSetsGeometryAndClearsTheScreen) {
    // The screen is painted first, so the second switch, made while already in graphics, must
    // clear it back to 0 and reset the geometry and the clip rectangle to the full screen.
    displayClear(COLOUR);
    ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    const DisplayState& state = displayState();
    EXPECT_EQ(state.width, 320);
    EXPECT_EQ(state.height, 200);
    EXPECT_EQ(state.colours, 256);
    EXPECT_EQ(state.clipX0, 0);
    EXPECT_EQ(state.clipY0, 0);
    EXPECT_EQ(state.clipX1, 319);
    EXPECT_EQ(state.clipY1, 199);
    EXPECT_EQ(state.videoMemory, platformVideoMemory());
    EXPECT_EQ(litCount(currentFrame()), 0);
}

TEST_F(DisplayTest, InstallDriverSwapsEverySlot) {
    // Under DRIVER_NONE every operation, including the clear, draws nothing, and reads return -1.
    // DRIVER_LINEAR must then restore all of them on the same screen.
    installDriver(DRIVER_NONE);
    drawWithEveryOperation();
    EXPECT_EQ(litCount(currentFrame()), 0);
    EXPECT_EQ(displayGetPixel(0, 0), -1);

    installDriver(DRIVER_LINEAR);
    drawWithEveryOperation();
    const Frame expected = frameWith(OTHER_COLOUR_AREAS, OTHER_COLOUR_BYTE, COLOUR_BYTE);
    EXPECT_TRUE(currentFrame() == expected) << differences(expected, currentFrame());
}

// Runs in a process of its own, which no other test has switched into graphics yet. Returns 0
// when everything held, else names what failed on stderr.
int checkBeforeFirstSwitch() {
    int failures = 0;
    // Failures are recorded rather than aborting, so every failed condition is named on stderr
    // before the child exits.
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    const DisplayState& state = displayState();
    check(state.currentMode == 0, "no graphics mode");
    // The clip rectangle of 0..0 includes (0, 0), yet getPixel must still return -1 there.
    check(state.width == 1 && state.height == 1 && state.colours == 1, "geometry 1 x 1, 1 colour");
    check(state.clipX0 == 0 && state.clipY0 == 0 && state.clipX1 == 0 && state.clipY1 == 0,
          "clip rectangle all 0");
    check(state.lockCount == 0, "lock free");
    check(displayGetPixel(0, 0) == -1, "getPixel(0, 0) is -1");
    drawWithEveryOperation();
    check(displayGetPixel(0, 0) == -1, "getPixel(0, 0) is -1 after drawing");
    check(litCount(currentFrame()) == 0, "drawing leaves the frame black");
    check(!headlessScreenOpen(), "screen closed");
    return failures == 0 ? 0 : 1;
}

TEST(DisplayBeforeFirstSwitch, ReadsMinusOneAndDrawsNothing) {
    // The child runs only this test, so no other test's displaySetMode has touched the state. The
    // empty pattern accepts any stderr, so the result is judged by the exit code alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-runs the test binary: fresh state
    EXPECT_EXIT(std::exit(checkBeforeFirstSwitch()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace rovan
