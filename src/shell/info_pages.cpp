/*
 * Shows a paged help window: draws the frames, the text area and the dialog's controls, then waits
 * for keys and acts on the command commandOfKey gives each. Pages are catalogue entries counted
 * from INFO_FIRST_PAGE_ENTRY and wrap around at both ends; the text is redrawn only when the page
 * changes. Esc, or a focused control whose command is the leave command, ends the loop, and the
 * window's rectangle is then passed to displayBox.
 */
#include "shell/info_pages.h"
#include "shell/catalogue.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/starfield.h"

namespace rovan {
namespace {

constexpr int TEXT_AREA_LEFT = 8;
constexpr int TEXT_AREA_TOP = 8;
constexpr int TEXT_AREA_RIGHT = 204;
constexpr int TEXT_AREA_BOTTOM = 98;
constexpr int TEXT_INSET_PX = 12;
constexpr int TEXT_WRAP_PX = 200;

int commandOfKey(const Dialog& dialog, int16_t key) {
    switch (key) {
    case KEY_TAB:
        return CMD_FOCUS_NEXT;
    case KEY_SHIFT_TAB:
        return CMD_FOCUS_PREVIOUS;
    case KEY_ENTER:
        // A command of 65535 reads as CMD_NONE.
        return static_cast<int16_t>(focusedCommand(dialog));
    case KEY_UP:
    case KEY_PAGE_UP:
        return CMD_INFO_PREVIOUS_PAGE;
    case KEY_DOWN:
    case KEY_PAGE_DOWN:
        return CMD_INFO_NEXT_PAGE;
    case KEY_ESC:
        return CMD_INFO_LEAVE;
    default:
        return CMD_NONE;
    }
}

void drawTextArea(int x, int y) {
    drawPanel(x + TEXT_AREA_LEFT, y + TEXT_AREA_TOP, x + TEXT_AREA_RIGHT, y + TEXT_AREA_BOTTOM, 0,
              15, 8);
}

} // namespace

int runInfoPages(Dialog& dialog, int x, int y) {
    dialog.originX = static_cast<int16_t>(x);
    dialog.originY = static_cast<int16_t>(y);

    const int right = x + INFO_WINDOW_WIDTH_PX;
    const int bottom = y + INFO_WINDOW_HEIGHT_PX;
    drawPanel(x, y, right, bottom, 7, 15, 8);
    drawPanel(x + 4, y + 4, right - 4, bottom - 4, 3, 8, 15);
    drawTextArea(x, y);
    drawDialog(dialog);

    int page = 0;
    // -1 matches no page, so the first pass always draws page 0.
    int pageOnScreen = -1;
    for (;;) {
        if (page != pageOnScreen) {
            // The area is repainted first so the previous page's text does not show through.
            drawTextArea(x, y);
            drawText(textFont, catalogueText(programCatalogue(), INFO_FIRST_PAGE_ENTRY + page),
                     x + TEXT_INSET_PX, y + TEXT_INSET_PX, TEXT_WRAP_PX);
            pageOnScreen = page;
        }

        const int16_t key = waitKeyWithStars(x, y, right, bottom);

        // Enter gives the focused control's command, so a button can page or leave; commands not
        // handled here do nothing.
        const int command = commandOfKey(dialog, key);
        if (command == CMD_FOCUS_NEXT) {
            focusNext(dialog);
        } else if (command == CMD_FOCUS_PREVIOUS) {
            focusPrevious(dialog);
        } else if (command == CMD_INFO_NEXT_PAGE) {
            // On the last page the next page is page 0, and below page 0 the previous page is the
            // last one.
            page = page < INFO_PAGE_COUNT - 1 ? page + 1 : 0;
        } else if (command == CMD_INFO_PREVIOUS_PAGE) {
            page = page > 0 ? page - 1 : INFO_PAGE_COUNT - 1;
        } else if (command == CMD_INFO_LEAVE) {
            break;
        }
    }

    displayBox(x, y, right, bottom, 0, 1);
    return 1;
}

} // namespace rovan
