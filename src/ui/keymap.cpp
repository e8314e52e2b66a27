#include "ui/keymap.h"

namespace rovan {
namespace {

// PC BIOS scan codes of the extended keys.
constexpr uint8_t SCAN_SHIFT_TAB = 15;
constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PAGE_UP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PAGE_DOWN = 81;
constexpr uint8_t SCAN_INSERT = 82;
constexpr uint8_t SCAN_DELETE = 83;
constexpr uint8_t SCAN_CTRL_LEFT = 115;
constexpr uint8_t SCAN_CTRL_RIGHT = 116;
constexpr uint8_t SCAN_F11 = 133;

constexpr uint8_t CHAR_BACKSPACE = 8;
constexpr uint8_t CHAR_TAB = 9;
constexpr uint8_t CHAR_ENTER = 13;
constexpr uint8_t CHAR_ESCAPE = 27;

KeyTranslation character(uint8_t code) {
    return {.action = KeyAction::Keys, .count = 1, .bytes = {code, 0}};
}

KeyTranslation extended(uint8_t scanCode) {
    return {.action = KeyAction::Keys, .count = 2, .bytes = {0, scanCode}};
}

KeyTranslation action(KeyAction kind) {
    return {.action = kind, .count = 0, .bytes = {0, 0}};
}

// With NumLock off the keypad digits are the cursor block's keys, as printed on them.
uint16_t keypadNavigationUsage(uint16_t usage) {
    switch (usage) {
    case USAGE_KEYPAD_1 + 0:
        return USAGE_END;
    case USAGE_KEYPAD_1 + 1:
        return USAGE_DOWN;
    case USAGE_KEYPAD_1 + 2:
        return USAGE_PAGE_DOWN;
    case USAGE_KEYPAD_1 + 3:
        return USAGE_LEFT;
    case USAGE_KEYPAD_1 + 5:
        return USAGE_RIGHT;
    case USAGE_KEYPAD_1 + 6:
        return USAGE_HOME;
    case USAGE_KEYPAD_1 + 7:
        return USAGE_UP;
    case USAGE_KEYPAD_1 + 8:
        return USAGE_PAGE_UP;
    case USAGE_KEYPAD_0:
        return USAGE_INSERT;
    case USAGE_KEYPAD_PERIOD:
        return USAGE_DELETE;
    default:
        return 0; // keypad 5 has no second meaning
    }
}

bool isKeypadDigitOrPeriod(uint16_t usage) {
    return (usage >= USAGE_KEYPAD_1 && usage <= USAGE_KEYPAD_9) || usage == USAGE_KEYPAD_0 ||
           usage == USAGE_KEYPAD_PERIOD;
}

// Code page 437 bytes 0x80 to 0xFF by their Unicode code points.
constexpr char32_t CP437_UPPER[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 0xF8
};

// The CP437 byte of a code point, or 0 when it has none. Bytes 1 to 31 and 127 also have
// pictures in CP437 (smileys, arrows), but as key codes they are control keys, so typed text
// never produces them.
uint8_t cp437Byte(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint <= 0x7E) {
        return static_cast<uint8_t>(codePoint);
    }
    if (codePoint < 0xA0) {
        return 0;
    }
    for (int i = 0; i < 128; ++i) {
        if (CP437_UPPER[i] == codePoint) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return 0;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at text. Returns how many bytes it takes (at least 1) and sets
// codePoint, or 0 in codePoint for a malformed sequence, whose first byte alone is skipped
// so that decoding picks up again at the next byte that can start a character.
size_t decodeUtf8(const unsigned char* text, char32_t& codePoint) {
    unsigned char lead = text[0];
    codePoint = 0;
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 1; // a continuation byte without a lead, or a lead byte UTF-8 never uses
    }
    for (size_t i = 1; i < length; ++i) {
        // The terminating zero is no continuation byte, so this never reads past it.
        if (!isContinuation(text[i])) {
            return 1;
        }
        value = value << 6 | (text[i] & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 1; // overlong form, beyond Unicode, or a UTF-16 surrogate
    }
    codePoint = value;
    return length;
}

} // namespace

KeyTranslation translateKeyDown(const KeyEvent& event) {
    const bool shift = (event.modifiers & KEYMOD_SHIFT) != 0;
    const bool ctrl = (event.modifiers & KEYMOD_CTRL) != 0;
    const bool alt = (event.modifiers & KEYMOD_ALT) != 0;
    const bool numLock = (event.modifiers & KEYMOD_NUMLOCK) != 0;

    uint16_t usage = event.usage;
    if (isKeypadDigitOrPeriod(usage)) {
        // With NumLock on the digit or point arrives as text, unless Shift is held: Shift
        // turns the key back into its cursor key, as on the PC, and then no text comes.
        if (numLock && !shift) {
            return {};
        }
        usage = keypadNavigationUsage(usage);
    }

    switch (usage) {
    case USAGE_ENTER:
    case USAGE_KEYPAD_ENTER:
        return alt ? action(KeyAction::ToggleFullscreen) : character(CHAR_ENTER);
    case USAGE_F12:
        return action(KeyAction::Screenshot);
    case USAGE_ESCAPE:
        return character(CHAR_ESCAPE);
    case USAGE_BACKSPACE:
        return character(CHAR_BACKSPACE);
    case USAGE_TAB:
        return shift ? extended(SCAN_SHIFT_TAB) : character(CHAR_TAB);
    case USAGE_F11:
        return extended(SCAN_F11);
    case USAGE_UP:
        return extended(SCAN_UP);
    case USAGE_DOWN:
        return extended(SCAN_DOWN);
    case USAGE_LEFT:
        return extended(ctrl ? SCAN_CTRL_LEFT : SCAN_LEFT);
    case USAGE_RIGHT:
        return extended(ctrl ? SCAN_CTRL_RIGHT : SCAN_RIGHT);
    case USAGE_HOME:
        return extended(SCAN_HOME);
    case USAGE_END:
        return extended(SCAN_END);
    case USAGE_PAGE_UP:
        return extended(SCAN_PAGE_UP);
    case USAGE_PAGE_DOWN:
        return extended(SCAN_PAGE_DOWN);
    case USAGE_INSERT:
        return extended(SCAN_INSERT);
    case USAGE_DELETE:
        return extended(SCAN_DELETE);
    default:
        break;
    }
    if (usage >= USAGE_F1 && usage <= USAGE_F10) {
        return extended(static_cast<uint8_t>(SCAN_F1 + (usage - USAGE_F1)));
    }
    // Ctrl+letter gives the control code of the letter the layout shows on the key, wherever
    // that key sits. Ctrl with Alt is AltGr on some systems, which types a character instead.
    if (ctrl && !alt && event.symbol >= U'a' && event.symbol <= U'z') {
        return character(static_cast<uint8_t>(event.symbol - U'a' + 1));
    }
    return {};
}

size_t translateText(const char* utf8, uint8_t* out, size_t outSize) {
    if (utf8 == nullptr || out == nullptr) {
        return 0;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(utf8);
    size_t written = 0;
    while (*text != 0 && written < outSize) {
        char32_t codePoint = 0;
        text += decodeUtf8(text, codePoint);
        uint8_t byte = cp437Byte(codePoint);
        if (byte != 0) {
            out[written++] = byte;
        }
    }
    return written;
}

} // namespace rovan
