/*
 * Draws dialogs whose controls are linked into a ring through next and previous, and moves
 * keyboard focus around that ring. linkControlRing builds the ring from an array. drawDialog walks
 * it once, drawing plain frames and icons. moveFocus repaints the old focus plainly and the new
 * one in focus colours. dialogCommand turns activation into the focused control's command and
 * consumes the focus moves itself.
 */
#include "ui/dialog.h"

#include "ui/display.h"

namespace rovan {

namespace {

constexpr uint16_t PLAIN_FRAME_TOP_RIGHT = 15;
constexpr uint16_t PLAIN_FRAME_BOTTOM_LEFT = 8;
constexpr uint16_t FOCUS_FRAME_TOP_RIGHT = 14;
constexpr uint16_t FOCUS_FRAME_BOTTOM_LEFT = 4;

void drawControlFrame(const Dialog& dialog, const Control& control, uint16_t colourA,
                      uint16_t colourB) {
    drawFrame(dialog.originX + control.left, dialog.originY + control.top,
              dialog.originX + control.right, dialog.originY + control.bottom, colourA, colourB);
}

void drawPlainFrame(const Dialog& dialog, const Control& control) {
    drawControlFrame(dialog, control, PLAIN_FRAME_TOP_RIGHT, PLAIN_FRAME_BOTTOM_LEFT);
}

void drawFocusFrame(const Dialog& dialog, const Control& control) {
    drawControlFrame(dialog, control, FOCUS_FRAME_TOP_RIGHT, FOCUS_FRAME_BOTTOM_LEFT);
}

// Draws the icon centred in the control; an icon larger than the control overhangs it on both
// sides (the offset goes negative, and the division rounds toward zero).
void drawControlIcon(const Dialog& dialog, const Control& control) {
    if (control.icon == NO_ICON || dialog.icons == nullptr) {
        return;
    }
    const int iconWidth = dialog.icons->width;
    const int iconHeight = dialog.icons->height;
    const int x =
        dialog.originX + control.left + (control.right - control.left - (iconWidth - 1)) / 2;
    // For example, a control spanning 0 to 20 with an 8-pixel icon gives an offset of (20 - 7) / 2
    // = 6.
    const int y =
        dialog.originY + control.top + (control.bottom - control.top - (iconHeight - 1)) / 2;
    drawImage(dialog.icons, static_cast<uint16_t>(control.icon), x, y);
}

} // namespace

// Top and right edges take colourA, bottom and left colourB, so both top corners end in colourA
// and both bottom corners in colourB.
void drawFrame(int x1, int y1, int x2, int y2, uint16_t colourA, uint16_t colourB) {
    displayLine(x1, y1, x2, y1, colourA);
    displayLine(x2, y1, x2, y2 - 1, colourA);
    displayLine(x2, y2, x1, y2, colourB);
    displayLine(x1, y2, x1, y1 + 1, colourB);
}

void drawPanel(int x1, int y1, int x2, int y2, int fill, uint16_t colourA, uint16_t colourB) {
    // Only the interior, one pixel in from each edge, is filled, and the frame is drawn after it.
    displayBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, fill, 1);
    drawFrame(x1, y1, x2, y2, colourA, colourB);
}

int drawDialog(Dialog& dialog) {
    Control* control = dialog.first;
    while (control != nullptr) {
        if (control->framed) {
            drawPlainFrame(dialog, *control);
        }
        drawControlIcon(dialog, *control);
        control = control->next;
        // Stops after one lap of a ring from linkControlRing, or at a null link in an open list.
        if (control == dialog.first) {
            break;
        }
    }
    // Drawn last, so it replaces the plain frame the loop gave the focused control.
    if (dialog.focused != nullptr && dialog.focused->framed) {
        drawFocusFrame(dialog, *dialog.focused);
    }
    return 1;
}

namespace {

// link selects the direction, next or previous.
int moveFocus(Dialog& dialog, Control* Control::*link) {
    Control* focused = dialog.focused;
    if (focused == nullptr) {
        return 0;
    }
    if (focused->framed) {
        drawPlainFrame(dialog, *focused);
    }
    Control* target = focused->*link;
    if (target == nullptr) {
        return 0;
    }
    dialog.focused = target;
    if (target->framed) {
        drawFocusFrame(dialog, *target);
    }
    return 1;
}

} // namespace

int focusNext(Dialog& dialog) {
    return moveFocus(dialog, &Control::next);
}

int focusPrevious(Dialog& dialog) {
    return moveFocus(dialog, &Control::previous);
}

uint16_t focusedCommand(const Dialog& dialog) {
    return dialog.focused != nullptr ? dialog.focused->command : NO_COMMAND;
}

int dialogCommand(Dialog& dialog, int command) {
    if (command == CMD_ACTIVATE) {
        // The command is read as a signed 16-bit value and may itself be a focus move, handled
        // below.
        command = static_cast<int16_t>(focusedCommand(dialog));
    }
    if (command == CMD_FOCUS_NEXT) {
        focusNext(dialog);
        return CMD_NONE;
    }
    if (command == CMD_FOCUS_PREVIOUS) {
        focusPrevious(dialog);
        return CMD_NONE;
    }
    return command;
}

// With count 3, element 0 gets next 1 and previous 2; a single element links to itself; zero
// elements write nothing and give nullptr.
Control* linkControlRing(Control* controls, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        controls[i].next = &controls[(i + 1) % count];
        controls[i].previous = &controls[(i + count - 1) % count];
    }
    return count > 0 ? controls : nullptr;
}

int commandOfKey(const KeyCommand* table, size_t count, int16_t key) {
    // The first matching key wins; an unlisted key gives CMD_NONE.
    for (size_t i = 0; i < count; ++i) {
        if (table[i].key == key) {
            return table[i].command;
        }
    }
    return CMD_NONE;
}

} // namespace rovan
