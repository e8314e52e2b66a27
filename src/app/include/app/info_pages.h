// The information pages: seven pages of help text from the message catalogue, one at a time,
// with buttons for the previous page, the next page and leaving.
#pragma once

#include "ui/dialog.h"

namespace rovan {

inline constexpr int INFO_PAGE_COUNT = 7;
inline constexpr int INFO_FIRST_PAGE_ENTRY = 95;

// Screen commands of the information pages, shared by their keys and buttons.
inline constexpr int CMD_INFO_NEXT_PAGE = 38;
inline constexpr int CMD_INFO_PREVIOUS_PAGE = 39;
inline constexpr int CMD_INFO_LEAVE = 40;

// The window's size: it covers (x, y)-(x + INFO_WINDOW_WIDTH_PX, y + INFO_WINDOW_HEIGHT_PX).
inline constexpr int INFO_WINDOW_WIDTH_PX = 232;
inline constexpr int INFO_WINDOW_HEIGHT_PX = 106;

// Shows the pages in a window at (x, y) with `dialog` (the information dialog) until the user
// leaves, then fills the window with colour 0. Always starts on the first page. Returns 1. The
// buttons show the button icons of the loaded rovan.dat (none while it is not loaded).
int runInfoPages(Dialog& dialog, int x, int y);

// The screen's dialog; it lives for the whole run, so it keeps its focus from one opening of
// the screen to the next.
extern Dialog infoDialog;

} // namespace rovan
