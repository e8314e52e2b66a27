/*
 * Checks message boxes against the headless display. SetUp installs a font in which each glyph is
 * a solid square of its own colour, so pixels read back as characters. A test queues an action
 * with headlessPushAction and then a key. The action inspects the screen while the box is open,
 * and the key closes the box. The tests then compare whole frames against a snapshot taken before.
 * They cover restoring every pixel, consuming the closing key, wrapping, shortening long paths
 * through formatBoxMessage and messageBuffer, and a starfield that stays still.
 */
#include "base/random.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/message_format.h"
#include "ui/platform.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace rovan {
namespace {

// Glyphs are 3 x 3 squares. The advance adds one blank column, so glyph i starts 4 * i pixels
// right of the text origin.
constexpr int GLYPH_PX = 3;
constexpr int ADVANCE_PX = GLYPH_PX + 1;

// A font whose glyph colours name the characters, as the font fixture of the data file does.
ImageSet* identifyingFont(uint16_t width, uint16_t height) {
    ImageSet* font = createImageSet(test::FONT_GLYPH_COUNT, width, height);
    if (font != nullptr) {
        const size_t glyphBytes = imageBytes(*font);
        for (int i = 0; i < test::FONT_GLYPH_COUNT; ++i) {
            std::memset(font->pixels + glyphBytes * static_cast<size_t>(i),
                        test::FONT_COLOUR_BASE + i, glyphBytes);
        }
    }
    return font;
}

// Resets the headless platform, the starfield and the random state to fixed values, so each test
// starts from the same screen and the same draws.
class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headlessReset();
        starfieldReset();
        randomSetState(1);
        ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
        font = identifyingFont(GLYPH_PX, GLYPH_PX);
        ASSERT_NE(font, nullptr);
        textFont = font;
    }
    // textFont is cleared before the font is freed, so the global never points at freed glyphs
    // between tests.
    void TearDown() override {
        textFont = nullptr;
        freeImageSet(font);
        displaySetMode(DISPLAY_MODE_OFF);
    }

    // Colour (7x + 13y + 1) mod 256 gives neighbouring pixels different values, e.g. 1 at (0, 0)
    // and 8 at (1, 0). A restore that shifts or misses a pixel therefore shows when frames are
    // compared.
    static void fillPattern() {
        for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
            for (int x = 0; x < SCREEN_WIDTH_PX; ++x) {
                displaySetPixel(x, y, (x * 7 + y * 13 + 1) % 256);
            }
        }
    }
    static std::vector<uint8_t> frame() {
        return std::vector<uint8_t>(headlessFrame(), headlessFrame() + VIDEO_MEMORY_BYTES);
    }

    ImageSet* font = nullptr;
};

// Lets the spot checks skip pixels of a box that the screen edges cut away.
bool onScreen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH_PX && y >= 0 && y < SCREEN_HEIGHT_PX;
}

TEST_F(MessageBoxTest, DrawsItsPanelsAndTextAndPutsBackEveryPixelUnderIt) {
    struct Case {
        const char* name;
        int x;
        int y;
        int accent;
    };
    // One box sits at the shared position, and two hang over opposite corners of the screen, so
    // clipping is tested on every edge.
    const Case cases[] = {
        {"the place every caller uses", MESSAGE_BOX_X, MESSAGE_BOX_Y, ACCENT_ERROR},
        {"cut by the right and bottom edges", 150, 170, ACCENT_CONFIRMATION},
        {"cut by the left and top edges", -20, -10, ACCENT_WRONG_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillPattern();
        const std::vector<uint8_t> before = frame();
        // Proves the queued action ran while the box was open, and not only that the frame came
        // back.
        bool looked = false;
        headlessPushAction([&] {
            looked = true;
            struct Spot {
                int dx;
                int dy;
                int colour;
            };
            // Offsets within the box. The three nested frames start at 0, 4 and 8, each with light
            // and dark edges. The text origin is (11, 10).
            const Spot spots[] = {
                // outer panel: top and right white, bottom and left dark grey, light grey fill
                {100, 0, 15},
                {199, 20, 15},
                {100, 44, 8},
                {0, 20, 8},
                {2, 2, 7},
                {197, 42, 7},
                // middle ring in the accent colour, edges the other way round
                {100, 4, 8},
                {196, 20, 8},
                {100, 41, 15},
                {4, 20, 15},
                {5, 5, c.accent},
                {195, 39, c.accent},
                // black content area
                {100, 8, 15},
                {192, 20, 15},
                {100, 37, 8},
                {8, 20, 8},
                {150, 30, 0},
                // "OK" from (11, 10), one blank column between the glyphs
                {11, 10, test::fontColourOf('O')},
                {13, 12, test::fontColourOf('O')},
                {14, 10, 0},
                {15, 10, test::fontColourOf('K')},
                {19, 10, 0}};
            for (const Spot& s : spots) {
                if (onScreen(c.x + s.dx, c.y + s.dy)) {
                    EXPECT_EQ(headlessPixel(c.x + s.dx, c.y + s.dy), s.colour)
                        << "at box offset (" << s.dx << ", " << s.dy << ")";
                }
            }
        });
        // Queued after the action, so the box is closed only once the screen has been checked.
        headlessPushKey('x');
        EXPECT_EQ(messageBox("OK", c.accent, c.x, c.y), 1);
        EXPECT_TRUE(looked);
        // The box must put back exactly the pattern under it, even where it is clipped, and must
        // leave no display lock held.
        EXPECT_EQ(frame(), before);
        EXPECT_EQ(displayState().lockCount, 0);
    }
}

TEST_F(MessageBoxTest, TheClosingKeyIsConsumedWhole) {
    struct Case {
        const char* name;
        // A nonzero value is pushed with headlessPushExtended instead of as a character.
        int scanCode; // 0: a character key
    };
    const Case cases[] = {{"a character", 0},
                          {"Up, an extended key", KEY_UP},
                          {"Delete, an extended key", KEY_DELETE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scanCode == 0) {
            headlessPushKey('x');
        } else {
            headlessPushExtended(c.scanCode);
        }
        // A second key queued behind the closing one shows whether the box swallowed more, or
        // less, than one key press.
        headlessPushKey('a');
        messageBox("KEY", ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
        // The key after the closing one comes next, not a left-over scan code.
        EXPECT_EQ(pollKey(), 'a');
        EXPECT_EQ(pollKey(), KEY_NONE);
    }
}

TEST_F(MessageBoxTest, TextWrapsAt180PixelsAndWhatSpillsBelowTheBoxStays) {
    const int x = MESSAGE_BOX_X;
    const int y = MESSAGE_BOX_Y;
    // 45 glyphs end at most 180 pixels right of the text's start (the 45th ends at 178); the
    // 46th goes to the next line.
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string firstLine;
    for (int i = 0; i < 46; ++i) {
        firstLine += alphabet[static_cast<size_t>(i) % alphabet.size()];
    }
    // Then lines 2 to 11, one glyph each: lines 9 to 11 begin below the box's last row.
    std::string text = firstLine;
    const std::string lineGlyphs = "ABCDEFGHIJKL";
    for (size_t line = 2; line <= 11; ++line) {
        text += '\n';
        text += lineGlyphs[line];
    }
    auto lineTop = [&](int line) { return y + 10 + line * ADVANCE_PX; };

    fillPattern();
    std::vector<uint8_t> expected = frame();
    for (int line = 9; line <= 11; ++line) {
        ASSERT_GT(lineTop(line), y + MESSAGE_BOX_HEIGHT_PX - 1);
        for (int r = 0; r < GLYPH_PX; ++r) {
            for (int col = 0; col < GLYPH_PX; ++col) {
                expected[static_cast<size_t>(lineTop(line) + r) * SCREEN_WIDTH_PX +
                         static_cast<size_t>(x + 11 + col)] =
                    test::fontColourOf(lineGlyphs[static_cast<size_t>(line)]);
            }
        }
    }

    headlessPushAction([&] {
        // The 45th glyph starts at 11 + 176 and ends at 178, within the 180-pixel limit. The
        // column where a 46th would start stays black.
        EXPECT_EQ(headlessPixel(x + 11 + 44 * ADVANCE_PX, lineTop(0)), test::fontColourOf('8'));
        EXPECT_EQ(headlessPixel(x + 11 + 45 * ADVANCE_PX, lineTop(0)), 0);
        EXPECT_EQ(headlessPixel(x + 11, lineTop(1)), test::fontColourOf('9'));
        EXPECT_EQ(headlessPixel(x + 11, lineTop(2)), test::fontColourOf('C'));
        EXPECT_EQ(headlessPixel(x + 11, lineTop(8)), test::fontColourOf('I'));
    });
    headlessPushKey('x');
    EXPECT_EQ(messageBox(text.c_str(), ACCENT_ERROR, x, y), 1);
    EXPECT_EQ(frame(), expected);
}

// The texts of the boxes that show a path, with the 4 x 5 font of the program: the box holds
// four lines of 36 characters. A path too long for it is shortened in the middle; every line
// of the text is then drawn inside the box's black well and nowhere else.
TEST_F(MessageBoxTest, APathTooLongForTheBoxIsShortenedInTheMiddleAndTheTextStaysInside) {
    constexpr int WIDTH = 4;
    constexpr int HEIGHT = 5;
    // The 4 x 5 font advances 5 pixels per character and 6 rows per line, so 36 characters fill
    // the 180-pixel line.
    ImageSet* programFont = identifyingFont(WIDTH, HEIGHT);
    ASSERT_NE(programFont, nullptr);
    textFont = programFont;

    const char* const notOpened = "CANNOT OPEN THE FILE\n%s\nCHECK THE GAME DIRECTORY IN THE\n"
                                  "SETTINGS, AND THE FILE'S RIGHTS.";
    const char* const notOpenedGerman = "KANN DIE DATEI\n%s\nNICHT OEFFNEN. BITTE DAS SPIELVER-\n"
                                        "ZEICHNIS UND DIE RECHTE PRUEFEN.";
    const char* const saved = "THE MAP HAS BEEN SAVED TO\n%s";
    const std::string shortPath = "/GAMES/XENON2/S3/MODS.VGA";
    const std::string path40 = "/HOME/PLAYER/GAMES/XENON-II-1989/S3/MODS.VGA";
    const std::string path100 = "/HOME/A-RATHER-LONG-USER-NAME/DOCUMENTS/GAMES/BITMAP BROTHERS/"
                                "XENON 2 MEGABLAST (1989)/COPY/S3/MAP.CMP";
    const std::string path124 = "/HOME/A-RATHER-LONG-USER-NAME/DOCUMENTS/GAMES/BITMAP BROTHERS/"
                                "XENON 2 MEGABLAST (1989)/COPIES MADE BEFORE EDITING/S3/MAP.CMP";
    struct Case {
        const char* name;
        const char* format;
        std::string path;
        std::vector<std::string> lines; // as the screen shows them; "" where the path goes
    };
    const std::vector<Case> cases = {
        {"a short path, as it is",
         notOpened,
         shortPath,
         {"CANNOT OPEN THE FILE", shortPath, "CHECK THE GAME DIRECTORY IN THE",
          "SETTINGS, AND THE FILE'S RIGHTS."}},
        {"40 characters",
         notOpened,
         path40,
         {"CANNOT OPEN THE FILE", "", "CHECK THE GAME DIRECTORY IN THE",
          "SETTINGS, AND THE FILE'S RIGHTS."}},
        {"106 characters",
         notOpened,
         path100,
         {"CANNOT OPEN THE FILE", "", "CHECK THE GAME DIRECTORY IN THE",
          "SETTINGS, AND THE FILE'S RIGHTS."}},
        {"106 characters, German",
         notOpenedGerman,
         path100,
         {"KANN DIE DATEI", "", "NICHT OEFFNEN. BITTE DAS SPIELVER-",
          "ZEICHNIS UND DIE RECHTE PRUEFEN."}},
        {"40 characters after saving, broken at a slash",
         saved,
         path40,
         {"THE MAP HAS BEEN SAVED TO", "/HOME/PLAYER/GAMES/XENON-II-1989/S3", "/MODS.VGA"}},
        {"106 characters after saving: three lines, all of the path",
         saved,
         path100,
         {"THE MAP HAS BEEN SAVED TO", path100.substr(0, 36), path100.substr(36, 36),
          path100.substr(72)}},
        {"124 characters after saving",
         saved,
         path124,
         {"THE MAP HAS BEEN SAVED TO", "/HOME/A-RATHER-LONG-USER-NAME",
          "/DOCUMENTS/GAMES/BITMAP BROTHERS", ""}},
    };
    const int x = MESSAGE_BOX_X;
    const int y = MESSAGE_BOX_Y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillPattern();
        // An empty box is opened first to capture the box with no text, as the baseline for the
        // well check.
        std::vector<uint8_t> empty;
        headlessPushAction([&] { empty = frame(); });
        headlessPushKey('x');
        messageBox("", ACCENT_ERROR, x, y);

        // Writes the formatted and possibly shortened text into the global messageBuffer, which
        // the next box shows.
        formatBoxMessage(c.format, c.path.c_str());
        std::vector<uint8_t> shown;
        std::vector<std::string> lines;
        headlessPushAction([&] {
            shown = frame();
            for (size_t line = 0; line < 5; ++line) {
                // Reads 36 character cells per line from the text origin. Five lines are read
                // although the box holds four, so text drawn past the fourth line shows in
                // lines[4].
                std::string text = test::fontTextAt(
                    x + 11, y + 10 + static_cast<int>(line) * (HEIGHT + 1), 36, WIDTH + 1);
                // Trailing '?' cells are dropped, leaving the line as drawn.
                text.erase(text.find_last_not_of('?') + 1);
                lines.push_back(text);
            }
        });
        headlessPushKey('x');
        messageBox(messageBuffer, ACCENT_ERROR, x, y);

        // Only the well's inside differs from the empty box.
        ASSERT_EQ(shown.size(), empty.size());
        for (int py = 0; py < SCREEN_HEIGHT_PX; ++py) {
            for (int px = 0; px < SCREEN_WIDTH_PX; ++px) {
                const size_t at =
                    static_cast<size_t>(py) * SCREEN_WIDTH_PX + static_cast<size_t>(px);
                // The well spans box offsets 9 to size minus 9 on each axis. Any pixel outside it
                // must match the empty box.
                const bool inside = px >= x + 9 && px <= x + MESSAGE_BOX_WIDTH_PX - 9 &&
                                    py >= y + 9 && py <= y + MESSAGE_BOX_HEIGHT_PX - 9;
                if (!inside) {
                    ASSERT_EQ(shown[at], empty[at])
                        << "drawn outside the well at " << px << "," << py;
                }
            }
        }
        // The lines as drawn: the fixed ones whole, the path's start and end kept around "...".
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines[4], "");
        std::string pathShown;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            if (c.lines[i].empty()) {
                pathShown = lines[i];
            } else {
                EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
            }
        }
        if (!pathShown.empty()) {
            // The last two path components, e.g. "/S3/MODS.VGA" for path40. The inner rfind starts
            // just before the final slash to find the one before it.
            const std::string end = c.path.substr(c.path.rfind('/', c.path.rfind('/') - 1));
            EXPECT_NE(pathShown.find("..."), std::string::npos) << pathShown;
            EXPECT_EQ(pathShown.substr(pathShown.size() - end.size()), end) << pathShown;
            if (c.lines[1].empty()) {
                EXPECT_EQ(pathShown.substr(0, 6), "/HOME/") << pathShown;
            }
        }
    }
    // A path that fits is passed through unchanged, so the box text equals plain formatting.
    char plain[MESSAGE_BUFFER_SIZE];
    formatMessage(plain, sizeof plain, notOpened, shortPath.c_str());
    formatBoxMessage(notOpened, shortPath.c_str());
    EXPECT_STREQ(messageBuffer, plain);

    // The fixture font is restored before the program font is freed, so textFont never dangles.
    textFont = font;
    freeImageSet(programFont);
}

TEST_F(MessageBoxTest, TheStarfieldStandsStillWhileTheBoxIsOpen) {
    // Let the stars come out over the black screen first.
    for (int i = 0; i < 300; ++i) {
        headlessAdvanceClock(10);
        starfieldStep(0, 0, 0, 0);
    }
    const std::vector<uint8_t> before = frame();
    ASSERT_NE(std::count_if(before.begin(), before.end(), [](uint8_t p) { return p != 0; }), 0);
    // The star state and random state are snapshotted, so any star movement or random draw during
    // the box would show.
    const Starfield stars = starfield();
    const uint32_t draws = randomGetState();

    // A 1000-unit delay passes while the box is open. Afterwards, stars, random state and frame
    // must all be unchanged.
    headlessPushDelay(1000);
    headlessPushKey('x');
    messageBox("WAIT", ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);

    EXPECT_EQ(starfield(), stars);
    EXPECT_EQ(randomGetState(), draws);
    EXPECT_EQ(frame(), before);
}

} // namespace
} // namespace rovan
