/*
 * Runs the whole program through test::run against the headless display, with its input queued
 * beforehand: delays, keys, extended keys, window closes and actions that look at the screen while
 * the program waits. SetUp writes an English catalogue and a data file whose title picture comes
 * from titleValues(), and sets the random state to 1 so the starfield repeats from run to run.
 * Each test then checks the exit status, the terminal text, whether the screen is still open and
 * the bytes of rovan.cfg. Closing the window ends the process, so those runs happen inside
 * EXPECT_EXIT, and only the exit code and the files left behind are checked.
 */
#include "app/program.h"
#include "app/program_data.h"
#include "base/fs_path.h"
#include "base/random.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace rovan {
namespace {

using test::run;
using test::RunResult;

// Where the title picture must appear, and its size: titleValues() yields TITLE_WIDTH_PX *
// TITLE_ROWS = 567 values, laid out row by row from (62, 25).
constexpr int TITLE_X = 62;
constexpr int TITLE_Y = 25;
constexpr int TITLE_WIDTH_PX = 189;
constexpr int TITLE_ROWS = 3;

// A title picture of three rows with no black pixel, so that the stars leave it alone.
std::vector<uint8_t> titleValues() {
    constexpr int count = TITLE_WIDTH_PX * TITLE_ROWS;
    std::vector<uint8_t> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Values run from 16 to 215 and are never 0; i = 19 gives 16 + 209 % 200 = 25. Neighbours
        // always differ by 11 modulo 200, so a pixel drawn one place off does not match by chance.
        values.push_back(static_cast<uint8_t>(16 + (i * 11) % 200));
    }
    return values;
}

bool insideTitle(int x, int y) {
    // Half-open bounds: x from 62 to 250 and y from 25 to 27.
    return x >= TITLE_X && x < TITLE_X + TITLE_WIDTH_PX && y >= TITLE_Y && y < TITLE_Y + TITLE_ROWS;
}

// The main menu's window, which the program draws at (76, 70).
bool insideMenu(int x, int y) {
    // Inclusive bounds, x 76..242 and y 70..190, so the window's edge pixels also count as menu
    // and are never taken for stars.
    return x >= 76 && x <= 76 + 166 && y >= 70 && y <= 70 + 120;
}

// A rovan.cfg in English with an empty directory, so that the main menu comes first.
void writeConfiguration() {
    // Byte 0 holds the language and byte 36 the directory's length, as the quit and close tests
    // read back after their runs.
    test::writeFile("rovan.cfg", std::vector<uint8_t>(37, 0));
}

// Chooses the main menu's last line, quit.
void pushQuit() {
    // End is sent as an extended key to reach the last line, then Enter chooses it.
    headlessPushExtended(KEY_END);
    headlessPushKey(KEY_ENTER);
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The headless layer and starfield are reset before seeding, so every test draws the same
        // stars.
        headlessReset();
        starfieldReset();
        randomSetState(1);
        // The missing-display case of the early-end test compares the terminal output with this
        // text exactly.
        test::writeFile("english.msg",
                        test::catalogueBytes(test::sampleTexts("ERROR: No VGA graphics here.\n")));
        test::writeFile("rovan.dat", test::sampleDataFile(test::pictureStream(titleValues())));
    }
    void TearDown() override {
        closeDataFile();
        displaySetMode(DISPLAY_MODE_OFF);
    }
    // Constructed before SetUp runs, so the files written there land in the work folder; the
    // read-only test expects rovan.cfg under folder.path.
    test::ScopedWorkFolder folder;
};

TEST_F(ProgramTest, QuitInTheMenuEndsTheRunWithStatusZeroAndWritesTheConfiguration) {
    writeConfiguration();
    bool starsSeen = false;
    // The 2000 delay gives the starfield time to draw before the action looks at the screen.
    headlessPushDelay(2000);
    headlessPushAction([&] {
        EXPECT_TRUE(headlessScreenOpen());
        const std::vector<uint8_t> values = titleValues();
        // Value i sits at column i % 189 and row i / 189, so i = 200 is checked at (73, 26).
        for (int i = 0; i < TITLE_WIDTH_PX * TITLE_ROWS; ++i) {
            ASSERT_EQ(headlessPixel(TITLE_X + i % TITLE_WIDTH_PX, TITLE_Y + i / TITLE_WIDTH_PX),
                      values[static_cast<size_t>(i)])
                << "title picture value " << i;
        }
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Any pixel that is not black outside the title and the menu counts as a star.
                starsSeen = starsSeen ||
                            (!insideTitle(x, y) && !insideMenu(x, y) && headlessPixel(x, y) != 0);
            }
        }
    });
    headlessPushKey(KEY_ESC); // Esc does nothing in the main menu
    headlessPushDelay(100);
    pushQuit();
    RunResult result = run({"-d", "/games/xenon2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(starsSeen);
    EXPECT_FALSE(headlessScreenOpen());
    std::vector<uint8_t> cfg = test::readFile("rovan.cfg");
    // The 37 bytes are kept, byte 36 becomes 13, the length of /games/xenon2, and the 13
    // characters follow without a terminator.
    ASSERT_EQ(cfg.size(), 37u + 13u);
    EXPECT_EQ(cfg[0], 0);
    EXPECT_EQ(cfg[36], 13);
    EXPECT_EQ(std::string(cfg.begin() + 37, cfg.end()), "/games/xenon2");
}

TEST_F(ProgramTest, EarlyEndsGiveStatus255) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        bool display;
        bool catalogue;
        std::string err;
    };
    const Case cases[] = {
        {"no display", {}, false, true, "ERROR: No VGA graphics here.\n"},
        {"no catalogue", {}, true, false, "ERROR: Could not open message-file \"english.msg\".\n"},
        {"unknown argument", {"-x"}, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        headlessSetDisplayAvailable(c.display);
        if (!c.catalogue) {
            std::remove("english.msg");
        }
        RunResult result = run(c.args);
        // Every case must end with 255 before rovan.cfg is written, and with the screen closed.
        EXPECT_EQ(result.status, 255);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        } else {
            // The unknown-argument message may carry more text, so only the quoted name is looked
            // for.
            EXPECT_NE(result.err.find("Unknown argument \"-x\""), std::string::npos) << result.err;
        }
        EXPECT_FALSE(test::fileExists("rovan.cfg"));
        EXPECT_FALSE(headlessScreenOpen());
    }
}

TEST_F(ProgramTest, WithoutTheGraphicsCheckTheProgramGoesOnWithoutADisplay) {
    writeConfiguration();
    headlessSetDisplayAvailable(false);
    headlessPushDelay(500);
    pushQuit();
    // -vga turns off the graphics check, so the run goes on although no display is available.
    RunResult result = run({"-vga"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Nothing could be drawn: the frame stayed black.
    for (int p = 0; p < 64000; ++p) {
        ASSERT_EQ(headlessFrame()[p], 0);
    }
    // No -d was given, so the configuration keeps its 37 bytes.
    EXPECT_EQ(test::readFile("rovan.cfg").size(), 37u);
}

TEST_F(ProgramTest, WithoutAUsableDataFileTheProgramShowsItsBoxAndEnds) {
    std::vector<std::string> texts = test::sampleTexts();
    // Entry 2 takes the file's name through %s, so the box text can be compared in messageBuffer.
    texts[2] = "NO %s HERE";
    test::writeFile("english.msg", test::catalogueBytes(texts));
    struct Case {
        const char* name;
        bool fileThere;
    };
    const Case cases[] = {{"no rovan.dat", false}, {"the button icons have count 0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        std::remove("rovan.dat");
        if (c.fileThere) {
            // The replacement's second record is an image set with count 0, which the terminal
            // message reports as record 2.
            test::writeFile("rovan.dat",
                            test::dataFileBytes(test::identifyingFontRecord(3, 3),
                                                test::imageSetRecord(2, 2, 0, {}),
                                                test::identifyingImageSetRecord(2, 2, 24, 40),
                                                test::identifyingImageSetRecord(2, 2, 2, 70),
                                                test::pictureStream(titleValues())));
        }
        bool boxSeen = false;
        headlessPushAction([&] {
            EXPECT_TRUE(headlessScreenOpen());
            // A pixel 5 in from the box's corner shows its accent colour.
            boxSeen = headlessPixel(MESSAGE_BOX_X + 5, MESSAGE_BOX_Y + 5) == ACCENT_ERROR;
            if (c.fileThere) {
                // Entry 93, "E93", in the glyph colours of the font that was read.
                EXPECT_EQ(headlessPixel(MESSAGE_BOX_X + 11, MESSAGE_BOX_Y + 10),
                          test::fontColourOf('E'));
                EXPECT_EQ(headlessPixel(MESSAGE_BOX_X + 19, MESSAGE_BOX_Y + 10),
                          test::fontColourOf('3'));
            } else {
                EXPECT_STREQ(messageBuffer, "NO rovan.dat HERE");
            }
        });
        headlessPushKey(KEY_ENTER);
        RunResult result = run({});
        EXPECT_TRUE(boxSeen);
        EXPECT_EQ(result.status, 255);
        // The terminal names the file and says why, as the box may be unreadable.
        const std::string file = sys::fromFsPath(std::filesystem::absolute("rovan.dat"));
        EXPECT_EQ(result.err,
                  c.fileThere
                      ? "rovan: " + file +
                            " is damaged: its button icons (record 2) holds no image\n"
                      : "rovan: " + file + " cannot be opened: " + std::strerror(ENOENT) + "\n");
        EXPECT_FALSE(headlessScreenOpen());
        EXPECT_FALSE(test::fileExists("rovan.cfg"));
    }
}

TEST_F(ProgramTest, ClosingTheWindowQuitsLikeTheMenu) {
    // -lg needs german.msg, written here from the sample texts.
    test::writeFile("german.msg", test::catalogueBytes(test::sampleTexts()));
    EXPECT_EXIT(
        {
            headlessPushDelay(100);
            headlessPushClose();
            run({"-lg", "-d", "dir"});
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<uint8_t> cfg = test::readFile("rovan.cfg");
    // No rovan.cfg existed, so it is written fresh: 37 bytes plus the 3 of dir, with byte 0 set to
    // 1 for German.
    ASSERT_EQ(cfg.size(), 40u);
    EXPECT_EQ(cfg[0], 1);
}

TEST_F(ProgramTest, ClosingTheWindowOnAStartUpErrorEndsAsTheErrorDoes) {
    std::remove("rovan.dat");
    EXPECT_EXIT(
        {
            headlessPushClose(); // answers the box that says rovan.dat is missing
            run({});
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_FALSE(test::fileExists("rovan.cfg"));
}

// A rovan.cfg that may not be written: the run ends as after quitting, the terminal names the
// file with its folder, and the status says that the settings were not kept. Closing the window
// ends the same way.
TEST_F(ProgramTest, AConfigurationThatCannotBeWrittenIsNamedAndEndsWithStatusOne) {
    writeConfiguration();
    const std::vector<uint8_t> before = test::readFile("rovan.cfg");
    // The read-only file makes the write fail while the run still ends as after quitting.
    test::makeReadOnly("rovan.cfg");
    const std::string expected =
        "ERROR: Could not write the configuration file \"" + folder.path + "/rovan.cfg\"";
    pushQuit();
    const RunResult result = run({"-d", "/games/xenon2"});
    EXPECT_EQ(result.status, EXIT_STATUS_CONFIGURATION_NOT_SAVED);
    EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    EXPECT_FALSE(headlessScreenOpen());
    // The failed write leaves the file's bytes as they were.
    EXPECT_EQ(test::readFile("rovan.cfg"), before);

    // The same status follows when the window is closed instead of quitting, checked in a child
    // process.
    EXPECT_EXIT(
        {
            headlessPushDelay(100);
            headlessPushClose();
            run({"-d", "dir"});
        },
        ::testing::ExitedWithCode(EXIT_STATUS_CONFIGURATION_NOT_SAVED), "");
    EXPECT_EQ(test::readFile("rovan.cfg"), before);
}

} // namespace
} // namespace rovan
