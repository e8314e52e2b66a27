/*
 * The main menu: a framed list of MENU_LINE_COUNT catalogue lines, each centred, with a frame
 * around the selected one. Below the list is a panel that shows the next catalogue tip every
 * MENU_TIP_INTERVAL_S seconds. All state lives in one file-level MainMenuState, so the selection
 * and the tip reached carry over from one opening to the next until mainMenuReset. runMainMenu
 * polls for keys, stepping the starfield and the tips while it waits. It moves the selection and
 * returns the selected line on Enter.
 */
#include "app/main_menu.h"
#include "app/messages.h"
#include "ui/clock.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/starfield.h"

#include <cstring>

namespace rovan {
namespace {

// The menu's one state, kept between calls of runMainMenu; mainMenuReset puts it back to its
// defaults.
MainMenuState menuState;

// Commands of the menu's keys.
constexpr int CMD_MENU_NEXT = 1;
constexpr int CMD_MENU_PREVIOUS = 2;
constexpr int CMD_MENU_FIRST = 3;
constexpr int CMD_MENU_LAST = 4;
constexpr int CMD_MENU_CHOOSE = 5;
constexpr int CMD_MENU_TOGGLE_TIPS = 6;

// Characters and scan codes share one number space, so H, P, G, I, O and Q act as Up, Down,
// Home, Page Up, End and Page Down, and Ctrl+O (15) as Shift-Tab.
constexpr KeyCommand MENU_KEYS[] = {
    {KEY_TAB, CMD_MENU_NEXT},           {KEY_DOWN, CMD_MENU_NEXT},
    {KEY_SHIFT_TAB, CMD_MENU_PREVIOUS}, {KEY_UP, CMD_MENU_PREVIOUS},
    {KEY_HOME, CMD_MENU_FIRST},         {KEY_PAGE_UP, CMD_MENU_FIRST},
    {KEY_END, CMD_MENU_LAST},           {KEY_PAGE_DOWN, CMD_MENU_LAST},
    {KEY_ENTER, CMD_MENU_CHOOSE},       {KEY_SPACE, CMD_MENU_TOGGLE_TIPS},
};

// Rounds toward negative infinity, where C++ division truncates. For floorDivide(-7, 2), q is -3
// and the remainder is -1 with the signs differing, so the result is -4. This matters when a line
// is wider than the list and its offset is negative.
int floorDivide(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// 0 while no font is loaded, so the layout sums still work.
int glyphWidth() {
    return textFont != nullptr ? textFont->width : 0;
}
int glyphHeight() {
    return textFont != nullptr ? textFont->height : 0;
}

// Left edge of a text centred in the menu's 151 pixels wide list.
int centredX(int x, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    // Each glyph takes its width plus one pixel of space. For example, 10 characters of an 8-pixel
    // font take 90 pixels, giving x + 9 + floorDivide(61, 2) = x + 39.
    return x + 9 + floorDivide(151 - n * (glyphWidth() + 1), 2);
}

// An unfilled box around list line `line`, one pixel above its text. Lines are glyphHeight() + 1
// pixels apart; colour 4 marks the selection, and colour 0 takes the mark away.
void drawSelectionFrame(int x, int y, int line, int colour) {
    const int lineHeight = glyphHeight() + 1;
    displayBox(x + 13, y + 13 + line * lineHeight, x + 154, y + 13 + (line + 1) * lineHeight,
               colour, 0);
}

// Drawn anew before each tip, so the new tip replaces the last one.
void drawTipPanel(int x, int y) {
    drawPanel(x + 8, y + 104, x + 159, y + 112, 0, 15, 8);
}

} // namespace

MainMenuState& mainMenuState() {
    return menuState;
}

void mainMenuReset() {
    menuState = MainMenuState{};
}

void showNextTip(int x, int y) {
    const int64_t now_s = clockSeconds();
    // Until MENU_TIP_INTERVAL_S seconds have passed since the last tip, the panel stays as it is.
    if (now_s < menuState.tipTime_s + MENU_TIP_INTERVAL_S) {
        return;
    }
    menuState.tipTime_s = now_s;
    drawTipPanel(x, y);
    const char* tip = programText(MENU_FIRST_TIP_ENTRY + menuState.tipIndex);
    drawText(textFont, tip, centredX(x, tip), y + 106, 151);
    // Cycles through 0 to MENU_TIP_COUNT - 1, so after the last tip the first comes again.
    menuState.tipIndex = (menuState.tipIndex + 1) % MENU_TIP_COUNT;
}

int runMainMenu(int x, int y) {
    const int right = x + MENU_WIDTH_PX - 1;
    const int bottom = y + MENU_HEIGHT_PX - 1;
    drawPanel(x, y, right, bottom, 7, 15, 8);
    drawPanel(x + 4, y + 4, x + 162, y + 116, 3, 8, 15);
    drawPanel(x + 8, y + 8, x + 159, y + 101, 0, 15, 8);
    drawTipPanel(x, y);
    const int lineHeight = glyphHeight() + 1;
    for (int i = 0; i < MENU_LINE_COUNT; ++i) {
        const char* line = programText(MENU_FIRST_LINE_ENTRY + i);
        drawText(textFont, line, centredX(x, line), y + 14 + i * lineHeight, 151);
    }
    drawSelectionFrame(x, y, menuState.menuSelection, 4);
    // Tips start on at every opening; Space turns them off for this opening only.
    bool tipsOn = true;

    for (;;) {
        // The frame moves only when the selection has changed: the old frame is erased in colour 0
        // and the new one drawn in colour 4.
        if (menuState.menuSelection != menuState.drawnSelection) {
            drawSelectionFrame(x, y, menuState.drawnSelection, 0);
            drawSelectionFrame(x, y, menuState.menuSelection, 4);
            menuState.drawnSelection = menuState.menuSelection;
        }
        int16_t key = KEY_NONE;
        // Polls instead of blocking, so the stars and the tips keep moving while no key is
        // pressed.
        do {
            key = pollKey();
            starfieldStep(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                          static_cast<uint16_t>(right), static_cast<uint16_t>(bottom));
            if (tipsOn) {
                showNextTip(x, y);
            }
        } while (key == KEY_NONE);

        bool chosen = false;
        switch (commandOfKey(MENU_KEYS, key)) {
        case CMD_MENU_NEXT:
            // Stops at the last line; unlike the information pages, the menu does not wrap.
            if (menuState.menuSelection <= MENU_LINE_COUNT - 2) {
                ++menuState.menuSelection;
            }
            break;
        case CMD_MENU_PREVIOUS:
            if (menuState.menuSelection > 0) {
                --menuState.menuSelection;
            }
            break;
        case CMD_MENU_FIRST:
            menuState.menuSelection = 0;
            break;
        case CMD_MENU_LAST:
            menuState.menuSelection = MENU_LINE_COUNT - 1;
            break;
        case CMD_MENU_CHOOSE:
            chosen = true;
            break;
        case CMD_MENU_TOGGLE_TIPS:
            tipsOn = !tipsOn;
            break;
        // A key with no command in MENU_KEYS does nothing.
        default:
            break;
        }
        if (chosen) {
            break;
        }
    }
    displayBox(x, y, right, bottom, 0, 1);
    // The chosen line, 0 to MENU_LINE_COUNT - 1; it is kept in menuState for the next opening.
    return menuState.menuSelection;
}

} // namespace rovan
