#include "shell/program.h"
#include "test_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/random.h"
#include "ui/starfield.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rovan {
namespace {

struct RunResult {
    int status = -1;
    std::string err;
};

// Runs the program in-process with the headless display, with stderr captured and an empty
// standard input.
RunResult run(std::vector<const char*> args) {
    args.insert(args.begin(), "rovan");
    FILE* err = std::tmpfile();
    FILE* in = std::tmpfile();
    RunResult result;
    result.status = runProgram(static_cast<int>(args.size()), args.data(), err, in);
    std::rewind(err);
    char buffer[1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) {
        result.err.append(buffer, n);
    }
    std::fclose(err);
    std::fclose(in);
    return result;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        starfieldReset();
        randomSetState(1);
        test::writeFile("english.msg", test::catalogueBytes(test::sampleTexts(
                                           "ERROR: No VGA graphics here.\n")));
    }
    void TearDown() override { displaySetMode(DISPLAY_MODE_OFF); }
    test::ScopedWorkFolder folder;
};

TEST_F(ProgramTest, EscEndsTheRunWithStatusZeroAndWritesTheConfiguration) {
    bool starsSeen = false;
    headlessPushDelay(2000);
    headlessPushAction([&] {
        EXPECT_TRUE(headlessScreenOpen());
        for (int p = 0; p < 64000; ++p) {
            starsSeen = starsSeen || headlessFrame()[p] != 0;
        }
    });
    headlessPushKey(KEY_ESC);
    RunResult result = run({"-d", "/games/xenon2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(starsSeen);
    EXPECT_FALSE(headlessScreenOpen());
    std::vector<uint8_t> cfg = test::readFile("rovan.cfg");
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
        {"no catalogue", {}, true, false,
         "ERROR: Could not open message-file \"english.msg\".\n"},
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
        EXPECT_EQ(result.status, 255);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        } else {
            EXPECT_NE(result.err.find("Unknown argument \"-x\""), std::string::npos) << result.err;
        }
        EXPECT_FALSE(test::fileExists("rovan.cfg"));
        EXPECT_FALSE(headlessScreenOpen());
    }
}

TEST_F(ProgramTest, WithoutTheGraphicsCheckTheProgramGoesOnWithoutADisplay) {
    headlessSetDisplayAvailable(false);
    headlessPushDelay(500);
    headlessPushKey(KEY_ESC);
    RunResult result = run({"-vga"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Nothing could be drawn: the frame stayed black.
    for (int p = 0; p < 64000; ++p) {
        ASSERT_EQ(headlessFrame()[p], 0);
    }
    EXPECT_EQ(test::readFile("rovan.cfg").size(), 37u);
}

TEST_F(ProgramTest, ClosingTheWindowQuitsLikeTheMenu) {
    test::writeFile("german.msg", test::catalogueBytes(test::sampleTexts()));
    EXPECT_EXIT(
        {
            headlessPushDelay(100);
            headlessPushClose();
            run({"-lg", "-d", "dir"});
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<uint8_t> cfg = test::readFile("rovan.cfg");
    ASSERT_EQ(cfg.size(), 40u);
    EXPECT_EQ(cfg[0], 1);
}

} // namespace
} // namespace rovan
