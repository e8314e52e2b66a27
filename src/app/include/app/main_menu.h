// The main menu: a window of fourteen lines, one per choice of the menu loop, with a selection
// frame, a line of rotating tips at its foot and the starfield moving around it.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int MENU_LINE_COUNT = 14;
inline constexpr int MENU_TIP_COUNT = 13;
inline constexpr int MENU_FIRST_LINE_ENTRY = 66; // catalogue entries 66 to 79
inline constexpr int MENU_FIRST_TIP_ENTRY = 80;  // catalogue entries 80 to 92
inline constexpr int MENU_WIDTH_PX = 167;
inline constexpr int MENU_HEIGHT_PX = 121;
// A tip stays at least this long, counted on the wall clock in whole seconds.
inline constexpr int64_t MENU_TIP_INTERVAL_S = 2;

// What the menu keeps from one showing to the next, for the whole run.
struct MainMenuState {
    int16_t menuSelection = 0;  // 0 to 13, the selected line
    int16_t drawnSelection = 0; // the line at which the selection frame was last drawn
    int tipIndex = 0;           // 0 to 12, the next tip to show
    int64_t tipTime_s = 0;      // wall clock when the last tip was shown
};

// The run's menu state, and a reset to the start values for tests that run the menu again.
MainMenuState& mainMenuState();
void mainMenuReset();

// Draws the menu with its top left corner at (x, y), lets the user choose, fills its rectangle
// with colour 0 and returns the chosen line (0 to 13).
int runMainMenu(int x, int y);

// Shows the next tip in the tip line of the menu at (x, y) when the last one has been shown
// for two seconds or more; otherwise does nothing.
void showNextTip(int x, int y);

} // namespace rovan
