// The sector table editor: a window for one sector that shows its seven modifications beside
// the smallest and largest values of the event fields they change, steps them within their
// limits and rewrites the sector's EVENTS.PC with them on request.
#pragma once

#include "formats/sector_table.h"
#include "ui/dialog.h"

#include <cstdint>

namespace rovan {

// Screen commands of the editor, shared by its keys and buttons.
inline constexpr int CMD_SECTOR_PREVIOUS_ROW = 41;
inline constexpr int CMD_SECTOR_NEXT_ROW = 42;
inline constexpr int CMD_SECTOR_PLUS_1 = 43;
inline constexpr int CMD_SECTOR_MINUS_1 = 44;
inline constexpr int CMD_SECTOR_PLUS_10 = 45;
inline constexpr int CMD_SECTOR_MINUS_10 = 46;
inline constexpr int CMD_SECTOR_SAVE = 47;
inline constexpr int CMD_SECTOR_LEAVE = 48;

// The window covers (x, y)-(x + SECTOR_WINDOW_WIDTH_PX, y + SECTOR_WINDOW_HEIGHT_PX).
inline constexpr int SECTOR_WINDOW_WIDTH_PX = 244;
inline constexpr int SECTOR_WINDOW_HEIGHT_PX = 89;

// Labels of the seven rows are entries 3 to 9; entry 10 confirms a save.
inline constexpr int CATALOGUE_FIRST_MODIFICATION_LABEL = 3;
inline constexpr int CATALOGUE_EVENTS_SAVED = 10;

// `value` of modification `row` after one of the commands 43 to 46; unchanged when the step
// would leave the row's limits (a step of 10 is not cut short at a limit) or for any other
// command.
int16_t stepModification(int row, int16_t value, int command);

// Holds row `sectorIndex` (0 to 4) of `table` within its limits, and keeps it so. Reads the
// statistics of the sector's EVENTS.PC and returns 0 at once when that fails (the error has
// been shown, nothing is drawn). Otherwise shows the editor in a window at (x, y) with
// `dialog`, whose focus is kept from one opening to the next, until the user leaves; every
// change is made in the table at once and kept on leaving. Then fills the window with colour 0
// and returns 1. The buttons show the button icons of the loaded rovan.dat (none while it is not
// loaded).
int runSectorEditor(Dialog& dialog, const char* gameDirectory, SectorTable& table, int sectorIndex,
                    int x, int y);

// The screen's dialog; it lives for the whole run, so it keeps its focus from one opening of
// the screen to the next.
extern Dialog sectorDialog;

} // namespace rovan
