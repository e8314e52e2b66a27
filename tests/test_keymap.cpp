/*
 * Tests the keymap's two translations: a key-down event into either an action or the bytes a
 * keyboard read returns, and UTF-8 text into code page 437 bytes. The first two tests are
 * table-driven, each row going through translateKeyDown or translateText and being compared as a
 * byte vector. The third types every code point below U+3000 one at a time, outside the
 * surrogates, and counts which byte each one yields. That way a printable byte reached twice, or
 * never, fails.
 */
#include "ui/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rovan {
namespace {

// Short aliases for the modifier bits, so that each table row fits on one line; rows combine them
// with |, as in NUM | SHIFT.
constexpr uint16_t SHIFT = KEYMOD_SHIFT;
constexpr uint16_t CTRL = KEYMOD_CTRL;
constexpr uint16_t ALT = KEYMOD_ALT;
constexpr uint16_t NUM = KEYMOD_NUMLOCK;

// Keypad 1 to 9 are taken as consecutive usages from USAGE_KEYPAD_1, so keypad(8) is
// USAGE_KEYPAD_1 + 7; keypad 0 lies outside that run and needs its own constant.
constexpr uint16_t keypad(int digit) {
    return static_cast<uint16_t>(digit == 0 ? USAGE_KEYPAD_0 : USAGE_KEYPAD_1 + digit - 1);
}
// Only for lowercase letters, whose usages are taken as consecutive from USAGE_A: usageOf('q') is
// USAGE_A + 16, the physical key used in the AZERTY and Ctrl+Alt rows.
constexpr uint16_t usageOf(char letter) {
    return static_cast<uint16_t>(USAGE_A + letter - 'a');
}

// The rows give the event as the key's usage, the character it types (0 if none), then the
// modifier bits. bytes is empty whenever the action is not Keys. An extended key expects a 0
// followed by its scan code, for example {0, 72} for Up.
struct KeyCase {
    const char* name;
    KeyEvent event;
    KeyAction action;
    std::vector<int> bytes;
};

// A held key repeats as further key downs of the same kind, so the table covers repeats too.
const KeyCase KEY_CASES[] = {
    {"backspace", {USAGE_BACKSPACE, 8, 0}, KeyAction::Keys, {8}},
    {"tab", {USAGE_TAB, 9, 0}, KeyAction::Keys, {9}},
    {"shift tab", {USAGE_TAB, 9, SHIFT}, KeyAction::Keys, {0, 15}},
    {"enter", {USAGE_ENTER, 13, 0}, KeyAction::Keys, {13}},
    {"keypad enter", {USAGE_KEYPAD_ENTER, 0, NUM}, KeyAction::Keys, {13}},
    {"escape", {USAGE_ESCAPE, 27, 0}, KeyAction::Keys, {27}},
    {"alt enter", {USAGE_ENTER, 13, ALT}, KeyAction::ToggleFullscreen, {}},
    {"alt keypad enter", {USAGE_KEYPAD_ENTER, 0, ALT}, KeyAction::ToggleFullscreen, {}},
    {"f12", {USAGE_F12, 0, 0}, KeyAction::Screenshot, {}},
    {"shift f12", {USAGE_F12, 0, SHIFT}, KeyAction::Screenshot, {}},
    {"up", {USAGE_UP, 0, 0}, KeyAction::Keys, {0, 72}},
    {"down", {USAGE_DOWN, 0, 0}, KeyAction::Keys, {0, 80}},
    {"left", {USAGE_LEFT, 0, 0}, KeyAction::Keys, {0, 75}},
    {"right", {USAGE_RIGHT, 0, 0}, KeyAction::Keys, {0, 77}},
    {"ctrl left", {USAGE_LEFT, 0, CTRL}, KeyAction::Keys, {0, 115}},
    {"ctrl right", {USAGE_RIGHT, 0, CTRL}, KeyAction::Keys, {0, 116}},
    {"home", {USAGE_HOME, 0, 0}, KeyAction::Keys, {0, 71}},
    {"end", {USAGE_END, 0, 0}, KeyAction::Keys, {0, 79}},
    {"page up", {USAGE_PAGE_UP, 0, 0}, KeyAction::Keys, {0, 73}},
    {"page down", {USAGE_PAGE_DOWN, 0, 0}, KeyAction::Keys, {0, 81}},
    {"insert", {USAGE_INSERT, 0, 0}, KeyAction::Keys, {0, 82}},
    {"delete", {USAGE_DELETE, 127, 0}, KeyAction::Keys, {0, 83}},
    {"f1", {USAGE_F1, 0, 0}, KeyAction::Keys, {0, 59}},
    {"f10", {USAGE_F10, 0, 0}, KeyAction::Keys, {0, 68}},
    {"f11", {USAGE_F11, 0, 0}, KeyAction::Keys, {0, 133}},
    // The keypad with NumLock off is the cursor block.
    {"keypad 8 numlock off", {keypad(8), 0, 0}, KeyAction::Keys, {0, 72}},
    {"keypad 2 numlock off", {keypad(2), 0, 0}, KeyAction::Keys, {0, 80}},
    {"keypad 4 numlock off", {keypad(4), 0, 0}, KeyAction::Keys, {0, 75}},
    {"keypad 6 numlock off", {keypad(6), 0, 0}, KeyAction::Keys, {0, 77}},
    {"keypad 7 numlock off", {keypad(7), 0, 0}, KeyAction::Keys, {0, 71}},
    {"keypad 1 numlock off", {keypad(1), 0, 0}, KeyAction::Keys, {0, 79}},
    {"keypad 9 numlock off", {keypad(9), 0, 0}, KeyAction::Keys, {0, 73}},
    {"keypad 3 numlock off", {keypad(3), 0, 0}, KeyAction::Keys, {0, 81}},
    {"keypad 0 numlock off", {keypad(0), 0, 0}, KeyAction::Keys, {0, 82}},
    {"keypad point numlock off", {USAGE_KEYPAD_PERIOD, 0, 0}, KeyAction::Keys, {0, 83}},
    {"keypad 5 numlock off", {keypad(5), 0, 0}, KeyAction::None, {}},
    {"ctrl keypad 4 numlock off", {keypad(4), 0, CTRL}, KeyAction::Keys, {0, 115}},
    // With NumLock on the digit comes as text; Shift makes it the cursor key again.
    {"keypad 8 numlock on", {keypad(8), 0, NUM}, KeyAction::None, {}},
    {"keypad point numlock on", {USAGE_KEYPAD_PERIOD, 0, NUM}, KeyAction::None, {}},
    {"shift keypad 8 numlock on", {keypad(8), 0, NUM | SHIFT}, KeyAction::Keys, {0, 72}},
    {"shift keypad 8 numlock off", {keypad(8), 0, SHIFT}, KeyAction::Keys, {0, 72}},
    // Ctrl+letter by the letter on the key: on AZERTY the key at Q's place says 'a'.
    {"ctrl a on qwerty", {usageOf('a'), 'a', CTRL}, KeyAction::Keys, {1}},
    {"ctrl z", {usageOf('z'), 'z', CTRL}, KeyAction::Keys, {26}},
    {"ctrl a on azerty", {usageOf('q'), 'a', CTRL}, KeyAction::Keys, {1}},
    {"ctrl s on dvorak", {usageOf('o'), 's', CTRL}, KeyAction::Keys, {19}},
    {"ctrl shift o", {usageOf('o'), 'o', CTRL | SHIFT}, KeyAction::Keys, {15}},
    {"ctrl alt q is altgr", {usageOf('q'), 'q', CTRL | ALT}, KeyAction::None, {}},
    {"ctrl on a non-letter", {0x33, U'ö', CTRL}, KeyAction::None, {}},
    // Characters arrive as text, not here.
    {"plain letter", {usageOf('h'), 'h', 0}, KeyAction::None, {}},
    {"shifted letter", {usageOf('h'), 'h', SHIFT}, KeyAction::None, {}},
    {"space", {0x2C, ' ', 0}, KeyAction::None, {}},
    {"left shift alone", {0xE1, 0, SHIFT}, KeyAction::None, {}},
};

// SCOPED_TRACE tags any failure with the row's name, so one loop can report each failing row
// separately.
TEST(KeymapTest, KeyDownTranslation) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        KeyTranslation t = translateKeyDown(c.event);
        EXPECT_EQ(t.action, c.action);
        // The pointer and count are copied into a vector so that a mismatch in either the length
        // or the contents prints both sequences.
        std::vector<int> bytes(t.bytes, t.bytes + t.count);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// outSize is the limit passed to translateText, and bytes is all it must write; the limit, not the
// input, decides where output stops.
struct TextCase {
    const char* name;
    std::string utf8;
    size_t outSize;
    std::vector<uint8_t> bytes;
};

// Invalid UTF-8 is dropped without eating the ASCII that follows it, so each malformed row still
// ends with its plain letters. The "output limit" row feeds six characters against a limit of 4
// and keeps only the first four.
const TextCase TEXT_CASES[] = {
    {"ascii", "Az 09~", 16, {'A', 'z', ' ', '0', '9', '~'}},
    {"german",
     "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F",
     16,
     {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}},
    {"accents and symbols",
     "\xC3\xA9\xC3\x87\xC2\xA3\xC2\xB0\xC2\xA0",
     16,
     {0x82, 0x80, 0x9C, 0xF8, 0xFF}},
    {"three-byte box drawing and greek",
     "\xE2\x95\x94\xE2\x96\x88\xCE\xB1\xE2\x82\xA7",
     16,
     {0xC9, 0xDB, 0xE0, 0x9E}},
    {"four-byte emoji dropped",
     "a\xF0\x9F\x98\x80"
     "b",
     16,
     {'a', 'b'}},
    {"no cp437 byte dropped", "x\xE2\x82\xAC\xC5\x93y", 16, {'x', 'y'}}, // euro sign, oe
    {"control characters dropped",
     "a\tb\nc\x7F"
     "d",
     16,
     {'a', 'b', 'c', 'd'}},
    {"stray continuation byte",
     "a\x80\xBF"
     "b",
     16,
     {'a', 'b'}},
    {"truncated sequence",
     "a\xC3"
     "b\xE2\x95"
     "c",
     16,
     {'a', 'b', 'c'}},
    {"sequence cut at the end", "a\xE2\x95", 16, {'a'}},
    {"overlong slash",
     "a\xC0\xAF\xE0\x80\xAF"
     "b",
     16,
     {'a', 'b'}},
    {"surrogate",
     "a\xED\xA0\x80"
     "b",
     16,
     {'a', 'b'}},
    {"beyond unicode",
     "a\xF4\x90\x80\x80\xF8"
     "b",
     16,
     {'a', 'b'}},
    {"output limit",
     "abc\xC3\xA4"
     "de",
     4,
     {'a', 'b', 'c', 0x84}},
    {"output limit zero", "abc", 0, {}},
};

// Each row's output buffer is four bytes longer than its limit. The extra bytes are filled with
// 0xEE and must still hold it afterwards.
TEST(KeymapTest, TextTranslationToCodePage437) {
    for (const TextCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.name);
        // Guard bytes after the limit show any write past it.
        std::vector<uint8_t> out(c.outSize + 4, 0xEE);
        size_t n = translateText(c.utf8.c_str(), out.data(), c.outSize);
        // ASSERT rather than EXPECT: a count over the limit would build the vector below from
        // bytes past what the call may write.
        ASSERT_LE(n, c.outSize);
        // Iterator arithmetic takes a signed difference, hence the cast of the unsigned count.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), c.bytes);
        // With outSize 0 every byte in the buffer is a guard byte, so no byte at all may be
        // written.
        for (size_t i = c.outSize; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEE) << "byte " << i << " written past the limit";
        }
    }
}

// Encodes only the one-, two- and three-byte forms, which covers every code point below U+10000
// and therefore the test's whole range. For example, U+00E9 gives 0xC3 0xA9: 0xE9 >> 6 is 3, and
// 0xE9 & 0x3F is 0x29.
std::string encodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+2554 gives 0xE2 0x95 0x94: 0x2554 >> 12 is 2, (0x2554 >> 6) & 0x3F is 0x15, and 0x2554
        // & 0x3F is 0x14.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(KeymapTest, EachCodePage437ByteComesFromExactlyOneCodePoint) {
    // Every code point up to U+2FFF (all of CP437's lie below) typed one by one: each printable
    // byte must come from exactly one of them, so a missing or doubled table entry shows.
    int sources[256] = {};
    for (char32_t cp = 1; cp < 0x3000; ++cp) {
        // Surrogates have no valid UTF-8 form; the "surrogate" text row already shows that such
        // bytes are dropped.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        uint8_t out[4] = {};
        size_t n = translateText(encodeUtf8(cp).c_str(), out, sizeof out);
        // A single code point may yield at most one byte. out holds 4, so a longer result would
        // still be caught here before anything reads past it.
        ASSERT_LE(n, 1u);
        if (n == 1) {
            ++sources[out[0]];
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        // Bytes 0x00 to 0x1F and 0x7F must have no source, matching the dropped control
        // characters. Every other byte, from 0x80 through 0xFF, needs exactly one.
        bool printable = (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
        EXPECT_EQ(sources[byte], printable ? 1 : 0) << "byte " << byte;
    }
}

} // namespace
} // namespace rovan
