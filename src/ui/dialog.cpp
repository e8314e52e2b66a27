#include "ui/dialog.h"

#include "ui/display.h"

namespace rovan {

namespace {

constexpr uint16_t PLAIN_FRAME_TOP_RIGHT = 15;
constexpr uint16_t PLAIN_FRAME_BOTTOM_LEFT = 8;
constexpr uint16_t FOCUS_FRAME_TOP_RIGHT = 14;
constexpr uint16_t FOCUS_FRAME_BOTTOM_LEFT = 4;

constexpr int16_t NO_ICON = -1;
// CMD_NONE as the unsigned 16-bit command field holds it.
constexpr uint16_t NO_COMMAND = 0xFFFF;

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
    const int y =
        dialog.originY + control.top + (control.bottom - control.top - (iconHeight - 1)) / 2;
    drawImage(dialog.icons, static_cast<uint16_t>(control.icon), x, y);
}

// Rectangles, icons and commands of every screen's buttons. The rings are closed: the last
// control's next is the first, the first one's previous the last, so the focus moves around
// without end.

// The map editor, in ring order.
Control mapEditorControls[12] = {
    // the map window
    {.left = 0,
     .top = 0,
     .right = 320,
     .bottom = 160,
     .previous = &mapEditorControls[11],
     .next = &mapEditorControls[1],
     .framed = false,
     .icon = NO_ICON,
     .command = 0},
    // previous page of tiles
    {.left = 3,
     .top = 163,
     .right = 19,
     .bottom = 179,
     .previous = &mapEditorControls[0],
     .next = &mapEditorControls[2],
     .framed = true,
     .icon = 6,
     .command = 1},
    // next page of tiles
    {.left = 3,
     .top = 181,
     .right = 19,
     .bottom = 197,
     .previous = &mapEditorControls[1],
     .next = &mapEditorControls[3],
     .framed = true,
     .icon = 7,
     .command = 2},
    // the tile picker
    {.left = 22,
     .top = 163,
     .right = 192,
     .bottom = 197,
     .previous = &mapEditorControls[2],
     .next = &mapEditorControls[4],
     .framed = true,
     .icon = NO_ICON,
     .command = NO_COMMAND},
    // one row up
    {.left = 245,
     .top = 163,
     .right = 261,
     .bottom = 179,
     .previous = &mapEditorControls[3],
     .next = &mapEditorControls[5],
     .framed = true,
     .icon = 0,
     .command = 3},
    // one row down
    {.left = 245,
     .top = 181,
     .right = 261,
     .bottom = 197,
     .previous = &mapEditorControls[4],
     .next = &mapEditorControls[6],
     .framed = true,
     .icon = 1,
     .command = 4},
    // ten rows up
    {.left = 263,
     .top = 163,
     .right = 279,
     .bottom = 179,
     .previous = &mapEditorControls[5],
     .next = &mapEditorControls[7],
     .framed = true,
     .icon = 2,
     .command = 5},
    // ten rows down
    {.left = 263,
     .top = 181,
     .right = 279,
     .bottom = 197,
     .previous = &mapEditorControls[6],
     .next = &mapEditorControls[8],
     .framed = true,
     .icon = 3,
     .command = 6},
    // to the first rows
    {.left = 281,
     .top = 163,
     .right = 297,
     .bottom = 179,
     .previous = &mapEditorControls[7],
     .next = &mapEditorControls[9],
     .framed = true,
     .icon = 4,
     .command = 7},
    // to the last rows
    {.left = 281,
     .top = 181,
     .right = 297,
     .bottom = 197,
     .previous = &mapEditorControls[8],
     .next = &mapEditorControls[10],
     .framed = true,
     .icon = 5,
     .command = 8},
    // save
    {.left = 299,
     .top = 163,
     .right = 315,
     .bottom = 179,
     .previous = &mapEditorControls[9],
     .next = &mapEditorControls[11],
     .framed = true,
     .icon = 9,
     .command = 9},
    // leave
    {.left = 299,
     .top = 181,
     .right = 315,
     .bottom = 197,
     .previous = &mapEditorControls[10],
     .next = &mapEditorControls[0],
     .framed = true,
     .icon = 8,
     .command = 10},
};

// The game value editor, in ring order.
Control gameValueControls[8] = {
    // previous value
    {.left = 48,
     .top = 8,
     .right = 64,
     .bottom = 24,
     .previous = &gameValueControls[7],
     .next = &gameValueControls[1],
     .framed = true,
     .icon = 6,
     .command = 23},
    // next value
    {.left = 48,
     .top = 26,
     .right = 64,
     .bottom = 42,
     .previous = &gameValueControls[0],
     .next = &gameValueControls[2],
     .framed = true,
     .icon = 7,
     .command = 24},
    // add 10
    {.left = 111,
     .top = 8,
     .right = 127,
     .bottom = 24,
     .previous = &gameValueControls[1],
     .next = &gameValueControls[3],
     .framed = true,
     .icon = 0,
     .command = 25},
    // subtract 10
    {.left = 111,
     .top = 26,
     .right = 127,
     .bottom = 42,
     .previous = &gameValueControls[2],
     .next = &gameValueControls[4],
     .framed = true,
     .icon = 1,
     .command = 26},
    // add 100
    {.left = 129,
     .top = 8,
     .right = 145,
     .bottom = 24,
     .previous = &gameValueControls[3],
     .next = &gameValueControls[5],
     .framed = true,
     .icon = 2,
     .command = 27},
    // subtract 100
    {.left = 129,
     .top = 26,
     .right = 145,
     .bottom = 42,
     .previous = &gameValueControls[4],
     .next = &gameValueControls[6],
     .framed = true,
     .icon = 3,
     .command = 28},
    // save
    {.left = 152,
     .top = 8,
     .right = 208,
     .bottom = 24,
     .previous = &gameValueControls[5],
     .next = &gameValueControls[7],
     .framed = true,
     .icon = 9,
     .command = 29},
    // leave
    {.left = 152,
     .top = 26,
     .right = 208,
     .bottom = 42,
     .previous = &gameValueControls[6],
     .next = &gameValueControls[0],
     .framed = true,
     .icon = 8,
     .command = 30},
};

// The information pages, in ring order.
Control infoControls[3] = {
    // previous page
    {.left = 207,
     .top = 8,
     .right = 223,
     .bottom = 24,
     .previous = &infoControls[2],
     .next = &infoControls[1],
     .framed = true,
     .icon = 6,
     .command = 39},
    // next page
    {.left = 207,
     .top = 26,
     .right = 223,
     .bottom = 42,
     .previous = &infoControls[0],
     .next = &infoControls[2],
     .framed = true,
     .icon = 7,
     .command = 38},
    // leave
    {.left = 207,
     .top = 82,
     .right = 223,
     .bottom = 98,
     .previous = &infoControls[1],
     .next = &infoControls[0],
     .framed = true,
     .icon = 8,
     .command = 40},
};

// The sector table editor, in ring order.
Control sectorControls[9] = {
    // the table
    {.left = 8,
     .top = 8,
     .right = 172,
     .bottom = 81,
     .previous = &sectorControls[8],
     .next = &sectorControls[1],
     .framed = true,
     .icon = NO_ICON,
     .command = NO_COMMAND},
    // previous row
    {.left = 176,
     .top = 8,
     .right = 192,
     .bottom = 24,
     .previous = &sectorControls[0],
     .next = &sectorControls[2],
     .framed = true,
     .icon = 6,
     .command = 41},
    // next row
    {.left = 176,
     .top = 26,
     .right = 192,
     .bottom = 42,
     .previous = &sectorControls[1],
     .next = &sectorControls[3],
     .framed = true,
     .icon = 7,
     .command = 42},
    // add 1
    {.left = 202,
     .top = 8,
     .right = 218,
     .bottom = 24,
     .previous = &sectorControls[2],
     .next = &sectorControls[4],
     .framed = true,
     .icon = 0,
     .command = 43},
    // subtract 1
    {.left = 202,
     .top = 26,
     .right = 218,
     .bottom = 42,
     .previous = &sectorControls[3],
     .next = &sectorControls[5],
     .framed = true,
     .icon = 1,
     .command = 44},
    // add 10
    {.left = 220,
     .top = 8,
     .right = 236,
     .bottom = 24,
     .previous = &sectorControls[4],
     .next = &sectorControls[6],
     .framed = true,
     .icon = 2,
     .command = 45},
    // subtract 10
    {.left = 220,
     .top = 26,
     .right = 236,
     .bottom = 42,
     .previous = &sectorControls[5],
     .next = &sectorControls[7],
     .framed = true,
     .icon = 3,
     .command = 46},
    // save
    {.left = 176,
     .top = 47,
     .right = 236,
     .bottom = 63,
     .previous = &sectorControls[6],
     .next = &sectorControls[8],
     .framed = true,
     .icon = 9,
     .command = 47},
    // leave
    {.left = 176,
     .top = 65,
     .right = 236,
     .bottom = 81,
     .previous = &sectorControls[7],
     .next = &sectorControls[0],
     .framed = true,
     .icon = 8,
     .command = 48},
};

// The settings dialog, in ring order: one button per language, with that language's flag.
// The settings screen lays the buttons out each time it opens, from the size of the flags.
Control languageControls[2] = {
    // English
    {.left = 0,
     .top = 0,
     .right = 0,
     .bottom = 0,
     .previous = &languageControls[1],
     .next = &languageControls[1],
     .framed = true,
     .icon = 0,
     .command = 49},
    // Deutsch
    {.left = 0,
     .top = 0,
     .right = 0,
     .bottom = 0,
     .previous = &languageControls[0],
     .next = &languageControls[0],
     .framed = true,
     .icon = 1,
     .command = 50},
};
} // namespace

Dialog mapEditorDialog = {.originX = 0,
                          .originY = 0,
                          .first = &mapEditorControls[0],
                          .focused = &mapEditorControls[0],
                          .icons = nullptr};
Dialog gameValueDialog = {.originX = 51,
                          .originY = 80,
                          .first = &gameValueControls[0],
                          .focused = &gameValueControls[0],
                          .icons = nullptr};
Dialog infoDialog = {.originX = 45,
                     .originY = 75,
                     .first = &infoControls[0],
                     .focused = &infoControls[0],
                     .icons = nullptr};
Dialog sectorDialog = {.originX = 39,
                       .originY = 75,
                       .first = &sectorControls[0],
                       .focused = &sectorControls[0],
                       .icons = nullptr};
Dialog languageDialog = {.originX = 0,
                         .originY = 90,
                         .first = &languageControls[0],
                         .focused = &languageControls[0],
                         .icons = nullptr};

void drawFrame(int x1, int y1, int x2, int y2, uint16_t colourA, uint16_t colourB) {
    displayLine(x1, y1, x2, y1, colourA);
    displayLine(x2, y1, x2, y2 - 1, colourA);
    displayLine(x2, y2, x1, y2, colourB);
    displayLine(x1, y2, x1, y1 + 1, colourB);
}

void drawPanel(int x1, int y1, int x2, int y2, int fill, uint16_t colourA, uint16_t colourB) {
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
        if (control == dialog.first) {
            break;
        }
    }
    if (dialog.focused != nullptr && dialog.focused->framed) {
        drawFocusFrame(dialog, *dialog.focused);
    }
    return 1;
}

namespace {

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

int commandOfKey(const KeyCommand* table, size_t count, int16_t key) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].key == key) {
            return table[i].command;
        }
    }
    return CMD_NONE;
}

} // namespace rovan
