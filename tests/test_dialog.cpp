/*
 * Checks dialog drawing and focus handling against the headless screen. Frames and panels are
 * drawn directly. Small dialogs built by the tests check button frames, icon centring, the focus
 * frame and chains that end early. linkControlRing is checked on its own. The program's five
 * global dialogs are then checked for closed rings, focus wrap-around and the command each control
 * gives. The DialogTest fixture copies those five dialogs before each test and restores them
 * afterwards, because tests move their focus and origin.
 */
#include "app/game_value_editor.h"
#include "app/info_pages.h"
#include "app/map_editor.h"
#include "app/sector_editor.h"
#include "app/settings_dialog.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr uint16_t WHITE = 15;
constexpr uint16_t DARK_GREY = 8;
constexpr uint16_t YELLOW = 14;
constexpr uint16_t RED = 4;
constexpr int LIGHT_GREY = 7;

// Counts over the whole headless frame, so pixels drawn outside the rectangle under test are
// counted too.
int countPixels(uint8_t colour) {
    int n = 0;
    for (int i = 0; i < VIDEO_MEMORY_BYTES; ++i) {
        n += headlessFrame()[i] == colour ? 1 : 0;
    }
    return n;
}

// "" when the rectangle's edges show a frame in A (top and right) and B (bottom and left),
// else the first pixel that differs.
std::string frameFault(int x1, int y1, int x2, int y2, int a, int b) {
    // The top row, and the right column above the bottom row, take A; the rest of the edge takes
    // B. So the top-left and top-right corners are A, and the bottom-right and bottom-left corners
    // are B.
    auto expected = [&](int x, int y) {
        if (y == y1 || (x == x2 && y < y2)) {
            return a;
        }
        return b;
    };
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            // Inside pixels are skipped. The first edge pixel that differs, in row order, is the
            // one reported.
            if (x != x1 && x != x2 && y != y1 && y != y2) {
                continue;
            }
            if (headlessPixel(x, y) != expected(x, y)) {
                std::ostringstream out;
                out << "(" << x << "," << y << ") is " << int{headlessPixel(x, y)} << ", not "
                    << expected(x, y);
                return out.str();
            }
        }
    }
    return "";
}

// Control edges are relative to the dialog's origin and inclusive at both ends.
std::string controlFrameFault(const Dialog& dialog, const Control& c, int a, int b) {
    return frameFault(dialog.originX + c.left, dialog.originY + c.top, dialog.originX + c.right,
                      dialog.originY + c.bottom, a, b);
}

class DialogTest : public ::testing::Test {
  protected:
    // Each program dialog is copied by value, so TearDown can put back focus, origin and icons
    // however a test changed them.
    void SetUp() override {
        headlessReset();
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        for (size_t i = 0; i < programDialogs.size(); ++i) {
            saved[i] = *programDialogs[i];
        }
    }
    void TearDown() override {
        // The program's dialogs live for the whole run; leave them as the test found them.
        for (size_t i = 0; i < programDialogs.size(); ++i) {
            *programDialogs[i] = saved[i];
        }
        displaySetMode(DISPLAY_MODE_OFF);
    }

    const std::array<Dialog*, 5> programDialogs{&mapEditorDialog, &gameValueDialog, &infoDialog,
                                                &sectorDialog, &languageDialog};
    std::array<Dialog, 5> saved{};
};

// --- Frames and panels ---

struct PanelCase {
    const char* name;
    int x1;
    int y1;
    int x2;
    int y2;
};

class PanelTest : public DialogTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelTest, FrameHasColourATopAndRightAndColourBBottomAndLeft) {
    const PanelCase& c = GetParam();
    drawFrame(c.x1, c.y1, c.x2, c.y2, WHITE, DARK_GREY);
    EXPECT_EQ(headlessPixel(c.x1, c.y1), WHITE);
    EXPECT_EQ(headlessPixel(c.x2, c.y1), WHITE);
    EXPECT_EQ(headlessPixel(c.x2, c.y2), DARK_GREY);
    EXPECT_EQ(headlessPixel(c.x1, c.y2), DARK_GREY);
    EXPECT_EQ(frameFault(c.x1, c.y1, c.x2, c.y2, WHITE, DARK_GREY), "");
    // After the reset the screen is all 0, so the only white and dark grey pixels must be the
    // edge. That is 2(x2 − x1) + 2(y2 − y1) pixels: 150 for the window case, whose frame is 51 by
    // 26 pixels.
    const int edgePixels = 2 * (c.x2 - c.x1) + 2 * (c.y2 - c.y1);
    EXPECT_EQ(countPixels(WHITE) + countPixels(DARK_GREY), edgePixels) << "nothing inside";
}

TEST_P(PanelTest, PanelFillsTheInsideOfItsFrame) {
    const PanelCase& c = GetParam();
    drawPanel(c.x1, c.y1, c.x2, c.y2, LIGHT_GREY, WHITE, DARK_GREY);
    EXPECT_EQ(frameFault(c.x1, c.y1, c.x2, c.y2, WHITE, DARK_GREY), "");
    // The inside is (x2 − x1 − 1)(y2 − y1 − 1) pixels: 1176 for the window, and 0 for two_by_two,
    // whose frame has no inside.
    EXPECT_EQ(countPixels(LIGHT_GREY), (c.x2 - c.x1 - 1) * (c.y2 - c.y1 - 1));
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Panels, PanelTest,
                         ::testing::Values(PanelCase{"window", 10, 20, 60, 45},
                                           PanelCase{"two_by_two", 5, 5, 6, 6},
                                           PanelCase{"whole_screen", 0, 0, 319, 199}),
                         [](const ::testing::TestParamInfo<PanelCase>& param) {
                             return std::string(param.param.name);
                         });

// --- Dialogs built by the test ---

// Three 16 x 16 buttons at (100, 50): framed with icon 0, unframed, framed with icon 1.
struct ThreeButtons {
    // Two 8 × 6 images, one after the other, with every pixel colour 9.
    std::vector<uint8_t> iconPixels = std::vector<uint8_t>(size_t{2} * 8 * 6, 9);
    // icons points into iconPixels, the controls point at each other and dialog points at both. A
    // ThreeButtons must therefore stay where it was built and must not be copied.
    ImageSet icons{.width = 8, .height = 6, .count = 2, .pixels = iconPixels.data()};
    std::array<Control, 3> controls{};
    Dialog dialog{};

    ThreeButtons() {
        for (size_t i = 0; i < controls.size(); ++i) {
            Control& c = controls[i];
            // Buttons sit 20 pixels apart. right is left + 16 and edges are inclusive, so each
            // button is 17 pixels wide.
            c.left = static_cast<int16_t>(i * 20);
            c.top = 0;
            c.right = static_cast<int16_t>(c.left + 16);
            c.bottom = 16;
        }
        // The ring is linked first and the per-control settings come after, since linking sets
        // only the links.
        linkControlRing(controls.data(), controls.size());
        controls[0].icon = 0;
        controls[1].framed = false;
        controls[1].icon = -1;
        controls[2].icon = 1;
        dialog = {.originX = 100,
                  .originY = 50,
                  .first = &controls[0],
                  .focused = &controls[0],
                  .icons = &icons};
    }
};

TEST_F(DialogTest, DrawsPlainFramesIconsAndTheFocusFrame) {
    ThreeButtons b;
    // Focus goes to the third button, whose frame must then show the focus colours.
    b.dialog.focused = &b.controls[2];
    EXPECT_EQ(drawDialog(b.dialog), 1);

    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[0], WHITE, DARK_GREY), "");
    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[2], YELLOW, RED), "");
    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[1], 0, 0), "") << "no frame";
    // Icons 8 x 6 in 17 x 17 buttons: (16 - 7) / 2 = 4 right, (16 - 5) / 2 = 5 down.
    EXPECT_EQ(headlessPixel(104, 55), 9);
    EXPECT_EQ(headlessPixel(111, 60), 9);
    EXPECT_EQ(headlessPixel(103, 55), 0);
    EXPECT_EQ(headlessPixel(112, 60), 0);
    // 96 pixels of colour 9 means both icons were drawn in full and the button without an icon
    // drew none.
    EXPECT_EQ(countPixels(9), 2 * 8 * 6);
}

struct IconCase {
    int16_t iconSize;
    int expectedOffset; // from the button's left and top edge
};

class IconPlacementTest : public DialogTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconPlacementTest, IconIsCentredWithDivisionTowardZero) {
    const IconCase& c = GetParam();
    const auto size = static_cast<uint16_t>(c.iconSize);
    std::vector<uint8_t> pixels(size_t{size} * size, 9);
    ImageSet icons{.width = size, .height = size, .count = 1, .pixels = pixels.data()};
    // The button is unframed, so no frame pixel lies beside the icon edges that are checked for 0.
    Control button{.left = 10, .top = 10, .right = 26, .bottom = 26, .framed = false, .icon = 0};
    Dialog dialog{
        .originX = 100, .originY = 50, .first = &button, .focused = &button, .icons = &icons};
    drawDialog(dialog);

    // Worked offsets: size 8 gives 9 / 2 = 4, and 17 gives 0. Size 20 gives −3 / 2, which C++
    // truncates to −1; 22 gives −2 and 23 gives −3, so wide icons start left of and above the
    // button.
    const int x = 110 + c.expectedOffset;
    const int y = 60 + c.expectedOffset;
    EXPECT_EQ(headlessPixel(x, y), 9);
    EXPECT_EQ(headlessPixel(x - 1, y), 0);
    EXPECT_EQ(headlessPixel(x, y - 1), 0);
    EXPECT_EQ(headlessPixel(x + c.iconSize - 1, y + c.iconSize - 1), 9);
    EXPECT_EQ(headlessPixel(x + c.iconSize, y), 0);
}

// Buttons span 16 pixels from edge to edge: offset (16 - (size - 1)) / 2.
INSTANTIATE_TEST_SUITE_P(Icons, IconPlacementTest,
                         ::testing::Values(IconCase{8, 4}, IconCase{17, 0},
                                           // wider than the button: starts left of it
                                           IconCase{20, -1}, IconCase{22, -2}, IconCase{23, -3}));

TEST_F(DialogTest, FocusStopsAtAControlWithoutNext) {
    ThreeButtons b;
    // Cutting the third button's next link leaves no way forward from it.
    b.controls[2].next = nullptr;
    b.dialog.focused = &b.controls[2];
    drawDialog(b.dialog);

    EXPECT_EQ(focusNext(b.dialog), 0);
    EXPECT_EQ(b.dialog.focused, &b.controls[2]);
    // The focus frame was given up before the move failed.
    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[2], WHITE, DARK_GREY), "");
}

TEST_F(DialogTest, DrawingAChainStopsAtItsEnd) {
    ThreeButtons b;
    // Drawing follows next from first. With the chain cut after the second control, the third is
    // never drawn, and with no focused control no focus colour appears.
    b.controls[1].next = nullptr;
    b.dialog.focused = nullptr;
    EXPECT_EQ(drawDialog(b.dialog), 1);
    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[0], WHITE, DARK_GREY), "");
    EXPECT_EQ(controlFrameFault(b.dialog, b.controls[2], 0, 0), "");
    EXPECT_EQ(countPixels(YELLOW), 0);
}

TEST(ControlRing, LinksTheControlsInArrayOrderAndClosesTheRing) {
    // Size 1 is a ring of one control, linked to itself both ways.
    for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{12}}) {
        SCOPED_TRACE(size);
        std::vector<Control> controls(size);
        for (size_t i = 0; i < size; ++i) {
            controls[i].command = static_cast<uint16_t>(i);
        }
        EXPECT_EQ(linkControlRing(controls.data(), size), &controls[0]);
        for (size_t i = 0; i < size; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(controls[i].next, &controls[(i + 1) % size]);
            EXPECT_EQ(controls[i].previous, &controls[(i + size - 1) % size]);
            EXPECT_EQ(controls[i].command, i) << "only the links are set";
        }
    }
    // An empty array gives no ring.
    EXPECT_EQ(linkControlRing(nullptr, 0), nullptr);
}

// --- The program's dialogs ---

Control& ringMember(const Dialog& dialog, int position) {
    // Positions count from 1 along next, and each step follows next, so the links it walks must be
    // set.
    Control* c = dialog.first;
    for (int i = 1; i < position; ++i) {
        c = c->next;
    }
    return *c;
}

TEST_F(DialogTest, FocusWrapsAroundTheMapEditorRingBothWays) {
    Dialog& d = mapEditorDialog;
    Control* mapWindow = d.first;
    Control* lastButton = mapWindow->previous;
    // The origin moves to the screen corner and the icons are removed; TearDown restores both.
    d.originX = 0;
    d.originY = 0;
    d.icons = nullptr;
    d.focused = mapWindow;

    // The map window has no frame, so while it has the focus no focus frame shows.
    drawDialog(d);
    EXPECT_EQ(countPixels(YELLOW) + countPixels(RED), 0);
    EXPECT_EQ(headlessPixel(0, 0), 0);
    EXPECT_EQ(headlessPixel(0, 160), 0);

    // Shift-Tab on the first control: to the last.
    EXPECT_EQ(focusPrevious(d), 1);
    // Going back from the first control wraps to the last, which the ring holds as
    // first->previous.
    ASSERT_EQ(d.focused, lastButton);
    EXPECT_EQ(controlFrameFault(d, *lastButton, YELLOW, RED), "");
    EXPECT_EQ(static_cast<int16_t>(focusedCommand(d)), 10);

    // Tab on the last control: back to the first.
    EXPECT_EQ(focusNext(d), 1);
    ASSERT_EQ(d.focused, mapWindow);
    // The last button returns to a plain frame once it loses the focus.
    EXPECT_EQ(controlFrameFault(d, *lastButton, WHITE, DARK_GREY), "");
    EXPECT_EQ(countPixels(YELLOW) + countPixels(RED), 0);

    // On to the first button, which shows the focus frame.
    EXPECT_EQ(focusNext(d), 1);
    EXPECT_EQ(controlFrameFault(d, ringMember(d, 2), YELLOW, RED), "");
    EXPECT_EQ(static_cast<int16_t>(focusedCommand(d)), 1);
}

struct RingCase {
    const char* name;
    Dialog* dialog;
    int controls;
};

class RingTest : public DialogTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTest, RingIsClosedInBothDirections) {
    const RingCase& c = GetParam();
    const Control* first = c.dialog->first;
    ASSERT_NE(first, nullptr);
    const Control* control = first;
    int members = 0;
    // Follows next from first, checking each back-link. members stops one past the expected count,
    // so a ring that never returns to first still ends the loop and fails on the count.
    do {
        ASSERT_NE(control->next, nullptr);
        EXPECT_EQ(control->next->previous, control);
        control = control->next;
        ++members;
    } while (control != first && members <= c.controls);
    EXPECT_EQ(members, c.controls);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RingTest,
                         ::testing::Values(RingCase{"map_editor", &mapEditorDialog, 12},
                                           RingCase{"game_values", &gameValueDialog, 8},
                                           RingCase{"information", &infoDialog, 3},
                                           RingCase{"sector_table", &sectorDialog, 9},
                                           RingCase{"language", &languageDialog, 2}),
                         [](const ::testing::TestParamInfo<RingCase>& param) {
                             return std::string(param.param.name);
                         });

struct CommandCase {
    const char* name;
    Dialog* dialog;
    int position; // in ring order, from 1
    int command;  // read as a signed 16-bit command
};

class CommandTest : public DialogTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, FocusedControlGivesItsCommand) {
    const CommandCase& c = GetParam();
    c.dialog->focused = &ringMember(*c.dialog, c.position);
    // Cast to int16_t because the cases give commands as signed 16-bit values.
    EXPECT_EQ(static_cast<int16_t>(focusedCommand(*c.dialog)), c.command);
    // Enter in the window gives the same command, and the focus stays.
    EXPECT_EQ(dialogCommand(*c.dialog, CMD_ACTIVATE), c.command);
    EXPECT_EQ(c.dialog->focused, &ringMember(*c.dialog, c.position));
}

TEST_F(DialogTest, DialogCommandMovesTheFocusAndPassesOtherCommands) {
    Dialog& d = sectorDialog;
    d.focused = &ringMember(d, 2);
    // Focus moves give CMD_NONE: forward from 2 to 3, then back twice to 1.
    EXPECT_EQ(dialogCommand(d, CMD_FOCUS_NEXT), CMD_NONE);
    EXPECT_EQ(d.focused, &ringMember(d, 3));
    EXPECT_EQ(dialogCommand(d, CMD_FOCUS_PREVIOUS), CMD_NONE);
    EXPECT_EQ(dialogCommand(d, CMD_FOCUS_PREVIOUS), CMD_NONE);
    EXPECT_EQ(d.focused, &ringMember(d, 1));
    // Any other command comes back unchanged and leaves the focus where it is.
    EXPECT_EQ(dialogCommand(d, 48), 48);
    EXPECT_EQ(dialogCommand(d, CMD_NONE), CMD_NONE);
    EXPECT_EQ(d.focused, &ringMember(d, 1));
}

// Positions count from 1 along next, and each command is the one the program's dialog gives at
// that position.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, CommandTest,
    ::testing::Values(CommandCase{"map_window", &mapEditorDialog, 1, 0},
                      CommandCase{"tile_picker_does_nothing", &mapEditorDialog, 4, CMD_NONE},
                      CommandCase{"sector_table_does_nothing", &sectorDialog, 1, CMD_NONE},
                      CommandCase{"sector_leave", &sectorDialog, 9, 48},
                      CommandCase{"game_value_save", &gameValueDialog, 7, 29},
                      CommandCase{"information_next_page", &infoDialog, 2, 38},
                      CommandCase{"german", &languageDialog, 2, 50}),
    [](const ::testing::TestParamInfo<CommandCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
} // namespace rovan
