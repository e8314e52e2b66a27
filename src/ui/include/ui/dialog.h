// Panels (a filled rectangle in a two-coloured frame) and dialogs (a ring of controls through
// which the keyboard focus moves). Each screen holds its own dialog.
#pragma once

#include "ui/image.h"

#include <cstddef>
#include <cstdint>

namespace rovan {

inline constexpr int CMD_NONE = -1;
inline constexpr int CMD_FOCUS_NEXT = 20;
inline constexpr int CMD_FOCUS_PREVIOUS = 21;
inline constexpr int CMD_ACTIVATE = 22;
// CMD_NONE as a control's unsigned 16-bit command field holds it: a control that does nothing
// when it is activated (the map window, the tile picker, the sector table).
inline constexpr uint16_t NO_COMMAND = 0xFFFF;
// A control without an icon.
inline constexpr int16_t NO_ICON = -1;

struct Control {
    int16_t left = 0; // rectangle relative to the dialog's origin, corners inclusive
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    Control* previous = nullptr;
    Control* next = nullptr;
    bool framed = true;
    int16_t icon = -1;    // image number in the dialog's icons, -1 for none
    uint16_t command = 0; // 65535 reads as CMD_NONE
};

// Links `count` controls into a closed ring in array order: each one's next is the one after
// it and its previous the one before, the last one's next is the first and the first one's
// previous the last. Returns the first control (nullptr for none), for a dialog's `first`.
Control* linkControlRing(Control* controls, size_t count);

template <size_t N> Control* linkControlRing(Control (&controls)[N]) {
    return linkControlRing(controls, N);
}

struct Dialog {
    int16_t originX = 0;
    int16_t originY = 0;
    Control* first = nullptr;
    Control* focused = nullptr;
    const ImageSet* icons = nullptr;
};

// One row of a screen's key table: a key code and the command it stands for.
struct KeyCommand {
    int16_t key = -1;
    int command = CMD_NONE;
};

// The command of `key` in a screen's key table; CMD_NONE for a key the table does not hold.
int commandOfKey(const KeyCommand* table, size_t count, int16_t key);

template <size_t N> int commandOfKey(const KeyCommand (&table)[N], int16_t key) {
    return commandOfKey(table, N, key);
}

// Carries out what every dialog window does alike with a command: CMD_ACTIVATE becomes the
// focused button's command (65535, no button, reads as CMD_NONE); CMD_FOCUS_NEXT and
// CMD_FOCUS_PREVIOUS move the focus and give CMD_NONE. Any other command is returned as it is.
int dialogCommand(Dialog& dialog, int command);

void drawFrame(int x1, int y1, int x2, int y2, uint16_t colourA, uint16_t colourB);
void drawPanel(int x1, int y1, int x2, int y2, int fill, uint16_t colourA, uint16_t colourB);
int drawDialog(Dialog& dialog);
int focusNext(Dialog& dialog);
int focusPrevious(Dialog& dialog);
uint16_t focusedCommand(const Dialog& dialog);

} // namespace rovan
