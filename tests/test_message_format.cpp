/*
 * Tests two pieces of terminal text handling. The first is formatMessage, which puts one argument
 * into a format at its first plain %s, turns %% into %, keeps every other % sequence as text, cuts
 * the result to the buffer and returns the length it wrote. The second is writeTerminalText, which
 * turns code page 437 bytes into UTF-8; its upper half is checked byte by byte against the
 * system's own converter.
 */
#include "app/terminal_text.h"
#include "ui/message_format.h"

#include "captured_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace rovan {
namespace {

// One formatMessage call: expected is the whole buffer afterwards, and the returned length must
// equal its strlen.
struct FormatCase {
    const char* format;
    const char* argument;
    const char* expected;
};

// Worked case "%%%s" with "x": %% gives one %, then %s takes x, so the output is "%x". A second
// %s, a width such as %5s and a lone % at the end all stay as written.
const FormatCase FORMAT_CASES[] = {
    {"Could not open \"%s\".", "s1\\map.cmp", "Could not open \"s1\\map.cmp\"."},
    {"%s", "whole", "whole"},
    {"no argument", "unused", "no argument"},
    {"", "unused", ""},
    {"%s and %s", "first", "first and %s"},
    {"%n%n%s%x", "A", "%n%nA%x"},
    {"100%% done", "x", "100% done"},
    {"%%s stays", "x", "%s stays"},
    {"%%%s", "x", "%x"},
    {"%d %5s %-18.18s", "x", "%d %5s %-18.18s"},
    {"ends in %", "x", "ends in %"},
    {"%s", nullptr, ""},
    {"[%s]", "", "[]"},
    {"%s%%", "50", "50%"},
    {nullptr, "x", ""},
};

TEST(MessageFormat, SubstitutesOnlyTheFirstPlaceholder) {
    for (const FormatCase& c : FORMAT_CASES) {
        SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
        char buffer[MESSAGE_BUFFER_SIZE];
        // The '#' filler makes a missing terminator or a stale byte show up in the string
        // comparison.
        std::memset(buffer, '#', sizeof buffer);
        const size_t length = formatMessage(buffer, sizeof buffer, c.format, c.argument);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(length, std::strlen(c.expected));
    }
}

TEST(MessageFormat, CutsAtTheBufferAndNeverWritesPastIt) {
    const std::string longPath(400, 'p');
    struct CutCase {
        const char* format;
        const char* argument;
        size_t outSize;
        std::string expected;
    };
    // Each case keeps outSize - 1 characters and the 0. For example, "ab%%cd" with 3 bytes gives
    // "ab", and "%%%%" with 2 gives "%".
    const CutCase cases[] = {
        {"File %s missing", longPath.c_str(), MESSAGE_BUFFER_SIZE, "File " + std::string(250, 'p')},
        {"%s", longPath.c_str(), MESSAGE_BUFFER_SIZE, std::string(255, 'p')},
        {longPath.c_str(), "x", MESSAGE_BUFFER_SIZE, std::string(255, 'p')},
        {"ab%%cd", "x", 3, "ab"},
        {"%%%%", "x", 2, "%"},
        {"abc", "x", 1, ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.outSize);
        // 16 spare bytes past the largest outSize, so writes beyond outSize land where the loop
        // below can see them.
        char buffer[MESSAGE_BUFFER_SIZE + 16];
        std::memset(buffer, '#', sizeof buffer);
        const size_t length = formatMessage(buffer, c.outSize, c.format, c.argument);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(length, c.expected.size());
        for (size_t i = c.outSize; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written";
        }
    }
    // No room even for the 0: nothing is written.
    char untouched = '#';
    // With an outSize of 0 there is no room for the terminator, so the call returns 0 and writes
    // no byte.
    EXPECT_EQ(formatMessage(&untouched, 0, "abc", "x"), 0u);
    EXPECT_EQ(untouched, '#');
}

// Returns exactly the bytes writeTerminalText sent to a captured stream.
std::string terminalText(const char* text) {
    test::CapturedStream stream;
    writeTerminalText(stream.file, text);
    return stream.text();
}

TEST(TerminalText, ConvertsCodePage437ToUtf8) {
    EXPECT_EQ(terminalText("Sprache w\x84hlen\n"), "Sprache w\xC3\xA4hlen\n");
    EXPECT_EQ(terminalText("nicht\x94"
                           "ffnen"),
              "nicht\xC3\xB6"
              "ffnen");
    EXPECT_EQ(terminalText("Plain ASCII, no line end"), "Plain ASCII, no line end");
    // Four input bytes become nine: upper-half bytes turn into two- or three-byte UTF-8 sequences.
    EXPECT_EQ(terminalText("\x80\xDB\xE1\xFF"), "\xC3\x87\xE2\x96\x88\xC3\x9F\xC2\xA0");
    EXPECT_EQ(terminalText(""), "");
    // A null text writes nothing, as an empty one does.
    EXPECT_EQ(terminalText(nullptr), "");
}

#ifdef _WIN32
// Windows converts code page 437 to UTF-16, and UTF-16 to UTF-8.
TEST(TerminalText, UpperHalfMatchesTheSystemConverter) {
    constexpr UINT CODE_PAGE_437 = 437;
    // IsValidCodePage returns 0 when the code page is not installed.
    if (IsValidCodePage(CODE_PAGE_437) == 0) {
        GTEST_SKIP() << "the system has no code page 437";
    }
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const char input[2] = {static_cast<char>(byte), '\0'};
        wchar_t wide[4] = {};
        const int wideLength =
            MultiByteToWideChar(CODE_PAGE_437, MB_ERR_INVALID_CHARS, input, 1, wide, 4);
        ASSERT_GT(wideLength, 0);
        char output[8] = {};
        // The limit is sizeof output - 1, so the zeroed last byte ends the string that std::string
        // builds.
        ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, output, sizeof output - 1,
                                      nullptr, nullptr),
                  0);
        EXPECT_EQ(terminalText(input), std::string(output));
    }
}
#else
TEST(TerminalText, UpperHalfMatchesTheSystemConverter) {
    // iconv names code page 437 "IBM437". The converter is closed at the end of the test.
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports failure as (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "the C library has no code page 437 converter";
    }
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        char input[2] = {static_cast<char>(byte), '\0'};
        char output[8] = {};
        char* in = input;
        char* out = output;
        size_t inLeft = 1;
        // One byte is held back, so output stays terminated for std::string.
        size_t outLeft = sizeof output - 1;
        ASSERT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
        EXPECT_EQ(terminalText(input), std::string(output));
    }
    iconv_close(converter);
}
#endif

} // namespace
} // namespace rovan
