#include "base/game_path.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace rovan {
namespace {

// A game folder whose files lie in several mixes of letter case.
class GamePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = folder_.path;
        for (const char* folder : {"S1", "s2", "s3", "s4"}) {
            std::filesystem::create_directory(root_ + "/" + folder);
        }
        for (const char* file : {"XENON2.EXE", "S1/MAP.CMP", "s2/Map.Cmp", "s3/EVENTS.PC",
                                 "s3/events.pc", "s4/mods.VGA", "s4/Mods.vga"}) {
            test::writeFile(root_ + "/" + file, std::vector<uint8_t>{1, 2, 3});
        }
    }

    test::ScopedWorkFolder folder_;
    std::string root_;
};

TEST_F(GamePathTest, FindsComponentsWhateverTheirCase) {
    struct PathCase {
        const char* request;
        int found;
        std::string expected; // below the game folder
    };
    const PathCase cases[] = {
        {"XENON2.EXE", 1, "/XENON2.EXE"},
        {"xenon2.exe", 1, "/XENON2.EXE"},
        {"s1\\map.cmp", 1, "/S1/MAP.CMP"},
        {"S2\\MAP.CMP", 1, "/s2/Map.Cmp"},
        {"\\s2\\map.cmp", 1, "/s2/Map.Cmp"},
        // An exact match wins over the others.
        {"s3\\EVENTS.PC", 1, "/s3/EVENTS.PC"},
        {"s3\\events.pc", 1, "/s3/events.pc"},
        // Otherwise the first in byte order, the same on every run.
        {"s3\\Events.Pc", 1, "/s3/EVENTS.PC"},
        {"s4\\MODS.VGA", 1, "/s4/Mods.vga"},
        // What is missing stays as given, after the part that was found.
        {"s1\\EVENTS.NEW", 0, "/S1/EVENTS.NEW"},
        {"s9\\map.cmp", 0, "/s9/map.cmp"},
        {"xenon2.exe\\map.cmp", 0, "/XENON2.EXE/map.cmp"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.request);
        char out[256];
        EXPECT_EQ(resolveGamePath(root_.c_str(), c.request, out, sizeof out), c.found);
        EXPECT_EQ(std::string(out), root_ + c.expected);
    }
}

TEST_F(GamePathTest, GameDirectoryIsUsedAsGiven) {
    char out[256];
    // A separator at the end of the directory is not doubled.
    const std::string withSlash = root_ + "/";
    EXPECT_EQ(resolveGamePath(withSlash.c_str(), "s1\\map.cmp", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), root_ + "/S1/MAP.CMP");

    // The directory itself is not matched ignoring case.
    std::string upper = root_;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, root_);
    EXPECT_EQ(resolveGamePath(upper.c_str(), "s1\\map.cmp", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), upper + "/s1/map.cmp");

    // An empty directory: a relative path from the current folder, or one from the root when
    // the request starts with a separator.
    EXPECT_EQ(resolveGamePath("", "s1\\map.cmp", out, sizeof out), 1);
    EXPECT_STREQ(out, "S1/MAP.CMP");
    EXPECT_EQ(resolveGamePath("", "\\rovan-no-such-folder\\x", out, sizeof out), 0);
    EXPECT_STREQ(out, "/rovan-no-such-folder/x");
}

TEST_F(GamePathTest, PathThatDoesNotFitIsRefused) {
    const std::string expected = root_ + "/S1/MAP.CMP";
    char out[512];
    EXPECT_EQ(resolveGamePath(root_.c_str(), "s1\\map.cmp", out, expected.size() + 1), 1);
    EXPECT_EQ(std::string(out), expected);
    EXPECT_EQ(resolveGamePath(root_.c_str(), "s1\\map.cmp", out, expected.size()), 0);
    EXPECT_STREQ(out, "");

    // A missing file in a long directory: no room for the partial path either.
    const std::string longDirectory = root_ + "/" + std::string(250, 'x');
    EXPECT_EQ(resolveGamePath(longDirectory.c_str(), "s1\\map.cmp", out, 256), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(GamePathTest, FileExistsOnlyForRegularFiles) {
    EXPECT_EQ(gameFileExists(root_.c_str(), "xenon2.exe"), 1);
    EXPECT_EQ(gameFileExists(root_.c_str(), "s2\\MAP.CMP"), 1);
    EXPECT_EQ(gameFileExists(root_.c_str(), "s1"), 0);
    EXPECT_EQ(gameFileExists(root_.c_str(), "s1\\mods.vga"), 0);
    EXPECT_EQ(gameFileExists((root_ + "/nowhere").c_str(), "xenon2.exe"), 0);
}

} // namespace
} // namespace rovan
