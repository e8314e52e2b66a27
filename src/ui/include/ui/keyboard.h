// Key codes: a character gives its code (1 to 255); an extended key (cursor keys, Home, End,
// Page Up, Page Down, Insert, Delete, Shift-Tab, function keys) gives its PC scan code. The two
// share one number space, so capital H acts as Up wherever Up has a meaning, just as on the
// original PC keyboard interface.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int16_t KEY_NONE = -1;
inline constexpr int16_t KEY_BACKSPACE = 8;
inline constexpr int16_t KEY_TAB = 9;
inline constexpr int16_t KEY_ENTER = 13;
inline constexpr int16_t KEY_SHIFT_TAB = 15;
inline constexpr int16_t KEY_ESC = 27;
inline constexpr int16_t KEY_SPACE = 32;
inline constexpr int16_t KEY_F1 = 59;
inline constexpr int16_t KEY_PLUS = 43;
inline constexpr int16_t KEY_MINUS = 45;
inline constexpr int16_t KEY_HOME = 71;
inline constexpr int16_t KEY_UP = 72;
inline constexpr int16_t KEY_PAGE_UP = 73;
inline constexpr int16_t KEY_LEFT = 75;
inline constexpr int16_t KEY_RIGHT = 77;
inline constexpr int16_t KEY_END = 79;
inline constexpr int16_t KEY_DOWN = 80;
inline constexpr int16_t KEY_PAGE_DOWN = 81;
inline constexpr int16_t KEY_DELETE = 83;
inline constexpr int16_t KEY_SMALL_S = 115;

// Ctrl with a letter ("A" to "Z") gives the letter's control code, 1 to 26.
constexpr int16_t controlKey(char letter) {
    return static_cast<int16_t>(letter - 'A' + 1);
}

// A key code, or KEY_NONE when no key is waiting. Never waits for a key (the back end may
// sleep until the next hundredth of a second when none is there).
int16_t pollKey();

// Waits for one key and consumes it, an extended key's scan code included; returns its code.
int16_t waitKey();

} // namespace rovan
