// Translation of the window system's keyboard events into the byte stream of the PC keyboard
// BIOS: character codes 1 to 255, and extended keys as 0 followed by their scan code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovan {

// Modifier bits of a KeyEvent.
inline constexpr uint16_t KEYMOD_SHIFT = 1;
inline constexpr uint16_t KEYMOD_CTRL = 2;
inline constexpr uint16_t KEYMOD_ALT = 4;
inline constexpr uint16_t KEYMOD_NUMLOCK = 8;

// USB HID keyboard usage IDs (the position of a key, independent of the layout).
inline constexpr uint16_t USAGE_A = 0x04;
inline constexpr uint16_t USAGE_Z = 0x1D;
inline constexpr uint16_t USAGE_ENTER = 0x28;
inline constexpr uint16_t USAGE_ESCAPE = 0x29;
inline constexpr uint16_t USAGE_BACKSPACE = 0x2A;
inline constexpr uint16_t USAGE_TAB = 0x2B;
inline constexpr uint16_t USAGE_F1 = 0x3A;
inline constexpr uint16_t USAGE_F10 = 0x43;
inline constexpr uint16_t USAGE_F11 = 0x44;
inline constexpr uint16_t USAGE_F12 = 0x45;
inline constexpr uint16_t USAGE_INSERT = 0x49;
inline constexpr uint16_t USAGE_HOME = 0x4A;
inline constexpr uint16_t USAGE_PAGE_UP = 0x4B;
inline constexpr uint16_t USAGE_DELETE = 0x4C;
inline constexpr uint16_t USAGE_END = 0x4D;
inline constexpr uint16_t USAGE_PAGE_DOWN = 0x4E;
inline constexpr uint16_t USAGE_RIGHT = 0x4F;
inline constexpr uint16_t USAGE_LEFT = 0x50;
inline constexpr uint16_t USAGE_DOWN = 0x51;
inline constexpr uint16_t USAGE_UP = 0x52;
inline constexpr uint16_t USAGE_KEYPAD_ENTER = 0x58;
inline constexpr uint16_t USAGE_KEYPAD_1 = 0x59; // keypad 1 to 9 follow in order
inline constexpr uint16_t USAGE_KEYPAD_9 = 0x61;
inline constexpr uint16_t USAGE_KEYPAD_0 = 0x62;
inline constexpr uint16_t USAGE_KEYPAD_PERIOD = 0x63;

// One key going down (or repeating while held).
struct KeyEvent {
    uint16_t usage = 0;     // USB HID usage ID of the key
    char32_t symbol = 0;    // the character the layout puts on the key, unshifted; 0 if none
    uint16_t modifiers = 0; // KEYMOD_* bits
};

enum class KeyAction {
    None,             // nothing for the program; characters come through translateText
    Keys,             // bytes[0 .. count) go to the program
    ToggleFullscreen, // Alt+Enter
    Screenshot,       // F12
};

struct KeyTranslation {
    KeyAction action = KeyAction::None;
    uint8_t count = 0;
    uint8_t bytes[2] = {};
};

KeyTranslation translateKeyDown(const KeyEvent& event);

// Translates UTF-8 text into code page 437 bytes, the character set of the PC's text and of
// the program's font. Characters without a CP437 byte, control characters and malformed UTF-8
// are dropped. Writes at most outSize bytes; returns how many it wrote.
size_t translateText(const char* utf8, uint8_t* out, size_t outSize);

} // namespace rovan
