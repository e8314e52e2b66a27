/*
 * Shows the information pages in a framed window, one catalogue page at a time in a text area,
 * with buttons for the previous page, the next page and leaving. Keys become commands through
 * INFO_KEYS and then dialogCommand with the dialog. Paging wraps around at both ends. A page's
 * text is drawn only when the page differs from the one on screen.
 */
#include "app/info_pages.h"
#include "app/messages.h"
#include "app/program_data.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/starfield.h"

namespace rovan {
namespace {

// The text area's corners, relative to the window's origin; a page's text starts 12 pixels in from
// its left and top, and wraps at 200 pixels.
constexpr int TEXT_AREA_LEFT = 8;
constexpr int TEXT_AREA_TOP = 8;
constexpr int TEXT_AREA_RIGHT = 204;
constexpr int TEXT_AREA_BOTTOM = 98;
constexpr int TEXT_INSET_PX = 12;
constexpr int TEXT_WRAP_PX = 200;

// Up and Page Up both go back a page, and Down and Page Down go forward; Tab, Shift-Tab and Enter
// work the buttons.
constexpr KeyCommand INFO_KEYS[] = {
    {KEY_TAB, CMD_FOCUS_NEXT},        {KEY_SHIFT_TAB, CMD_FOCUS_PREVIOUS},
    {KEY_ENTER, CMD_ACTIVATE},        {KEY_ESC, CMD_INFO_LEAVE},
    {KEY_UP, CMD_INFO_PREVIOUS_PAGE}, {KEY_PAGE_UP, CMD_INFO_PREVIOUS_PAGE},
    {KEY_DOWN, CMD_INFO_NEXT_PAGE},   {KEY_PAGE_DOWN, CMD_INFO_NEXT_PAGE},
};

// The page loop calls this before each page's text, so the new text is not drawn over the old.
void drawTextArea(int x, int y) {
    drawPanel(x + TEXT_AREA_LEFT, y + TEXT_AREA_TOP, x + TEXT_AREA_RIGHT, y + TEXT_AREA_BOTTOM, 0,
              15, 8);
}

// The buttons of this screen, in ring order. The ring is closed: the last control's next is
// the first, the first one's previous the last, so the focus moves around without end.
Control infoControls[3] = {
    // previous page
    {.left = 207,
     .top = 8,
     .right = 223,
     .bottom = 24,
     .framed = true,
     .icon = 6,
     .command = static_cast<uint16_t>(CMD_INFO_PREVIOUS_PAGE)},
    // next page
    {.left = 207,
     .top = 26,
     .right = 223,
     .bottom = 42,
     .framed = true,
     .icon = 7,
     .command = static_cast<uint16_t>(CMD_INFO_NEXT_PAGE)},
    // leave
    {.left = 207,
     .top = 82,
     .right = 223,
     .bottom = 98,
     .framed = true,
     .icon = 8,
     .command = static_cast<uint16_t>(CMD_INFO_LEAVE)},
};

} // namespace

// The starting origin and focus; runInfoPages moves the origin to its x and y each time. The focus
// stays where the user left it.
Dialog infoDialog = {.originX = 45,
                     .originY = 75,
                     .first = linkControlRing(infoControls),
                     .focused = &infoControls[0],
                     .icons = nullptr};

int runInfoPages(Dialog& dialog, int x, int y) {
    dialog.originX = static_cast<int16_t>(x);
    dialog.originY = static_cast<int16_t>(y);
    // Taken again at every opening, so the icons are always those of the rovan.dat now loaded.
    dialog.icons = dataFile().buttonIcons;

    const int right = x + INFO_WINDOW_WIDTH_PX;
    const int bottom = y + INFO_WINDOW_HEIGHT_PX;
    drawPanel(x, y, right, bottom, 7, 15, 8);
    drawPanel(x + 4, y + 4, right - 4, bottom - 4, 3, 8, 15);
    drawTextArea(x, y);
    drawDialog(dialog);

    int page = 0;
    // -1 matches no page, so the first pass draws page 0.
    int pageOnScreen = -1;
    for (;;) {
        if (page != pageOnScreen) {
            drawTextArea(x, y);
            drawText(textFont, programText(INFO_FIRST_PAGE_ENTRY + page), x + TEXT_INSET_PX,
                     y + TEXT_INSET_PX, TEXT_WRAP_PX);
            pageOnScreen = page;
        }

        const int16_t key = waitKeyWithStars(x, y, right, bottom);

        const int command = dialogCommand(dialog, commandOfKey(INFO_KEYS, key));
        if (command == CMD_INFO_NEXT_PAGE) {
            // With INFO_PAGE_COUNT pages, next from the last page goes to page 0, and previous
            // from page 0 goes to the last.
            page = page < INFO_PAGE_COUNT - 1 ? page + 1 : 0;
        } else if (command == CMD_INFO_PREVIOUS_PAGE) {
            page = page > 0 ? page - 1 : INFO_PAGE_COUNT - 1;
        } else if (command == CMD_INFO_LEAVE) {
            break;
        }
    }

    // On leaving, the window's rectangle is filled with colour 0.
    displayBox(x, y, right, bottom, 0, 1);
    return 1;
}

} // namespace rovan
