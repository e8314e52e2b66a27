// The game value editor: a window that steps through the 24 values kept in XENON2.EXE, shows
// each with its icon, its two lines of description and the value the game ships with, changes
// it in steps of 10 or 100 and writes the block back on request.
#pragma once

#include "ui/dialog.h"

namespace rovan {

// Screen commands of the editor, shared by its keys and buttons.
inline constexpr int CMD_VALUE_PREVIOUS = 23;
inline constexpr int CMD_VALUE_NEXT = 24;
inline constexpr int CMD_VALUE_PLUS_10 = 25;
inline constexpr int CMD_VALUE_MINUS_10 = 26;
inline constexpr int CMD_VALUE_PLUS_100 = 27;
inline constexpr int CMD_VALUE_MINUS_100 = 28;
inline constexpr int CMD_VALUE_SAVE = 29;
inline constexpr int CMD_VALUE_LEAVE = 30;

// The window covers (x, y)-(x + GAME_VALUE_WINDOW_WIDTH_PX, y + GAME_VALUE_WINDOW_HEIGHT_PX).
inline constexpr int GAME_VALUE_WINDOW_WIDTH_PX = 216;
inline constexpr int GAME_VALUE_WINDOW_HEIGHT_PX = 78;

// Edits never take a value above this; a larger value from the file can only be lowered.
inline constexpr uint16_t GAME_VALUE_MAX = 9999;

inline constexpr int CATALOGUE_FIRST_VALUE_LINE = 15;  // entries 15 to 38
inline constexpr int CATALOGUE_SECOND_VALUE_LINE = 39; // entries 39 to 62
inline constexpr int CATALOGUE_REFERENCE_LABEL = 63;
inline constexpr int CATALOGUE_VALUE_LABEL = 64;
inline constexpr int CATALOGUE_VALUES_SAVED = 65;

// `value` after one of the commands 25 to 28; unchanged when the step would leave 1 to 9999
// (or for any other command).
uint16_t stepGameValue(uint16_t value, int command);

// Reads the values of the executable below `gameDirectory` and returns 0 at once when that
// fails (the error has been shown, nothing is drawn). Otherwise shows the editor in a window
// at (x, y) with `dialog`, whose focus is kept from one opening to the next, until the user
// leaves; then fills the window with colour 0, drops unsaved changes and returns 1. The
// buttons show the button icons of the loaded rovan.dat (none while it is not loaded).
int runGameValueEditor(Dialog& dialog, const char* gameDirectory, int x, int y);

// The screen's dialog; it lives for the whole run, so it keeps its focus from one opening of
// the screen to the next.
extern Dialog gameValueDialog;

} // namespace rovan
