#include "base/game_path.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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
        // Where the file system ignores letter case (Windows), a second name that differs from
        // the first in case alone is the first file.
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
#ifdef _WIN32
        // One file of each name: the one there, in any case.
        {"s3\\EVENTS.PC", 1, "/s3/EVENTS.PC"},
        {"s3\\events.pc", 1, "/s3/EVENTS.PC"},
        {"s4\\MODS.VGA", 1, "/s4/mods.VGA"},
#else
        // An exact match wins over the others.
        {"s3\\EVENTS.PC", 1, "/s3/EVENTS.PC"},
        {"s3\\events.pc", 1, "/s3/events.pc"},
        // Otherwise the first in byte order, the same on every run.
        {"s3\\Events.Pc", 1, "/s3/EVENTS.PC"},
        {"s4\\MODS.VGA", 1, "/s4/Mods.vga"},
#endif
        // What is missing stays as given, after the part that was found.
        {"s1\\EVENTS.NEW", 0, "/S1/EVENTS.NEW"},
        {"s9\\map.cmp", 0, "/s9/map.cmp"},
        {"xenon2.exe\\map.cmp", 0, "/XENON2.EXE/map.cmp"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.request);
        std::string out;
        const FileResult result = findGameFile(root_.c_str(), c.request, out);
        EXPECT_EQ(result.ok(), c.found == 1);
        EXPECT_EQ(isMissingFile(result), c.found == 0);
        EXPECT_EQ(out, root_ + c.expected);
    }
}

TEST_F(GamePathTest, GameDirectoryIsUsedAsGiven) {
    std::string out;
    // A separator at the end of the directory is not doubled.
    const std::string withSlash = root_ + "/";
    EXPECT_TRUE(findGameFile(withSlash.c_str(), "s1\\map.cmp", out).ok());
    EXPECT_EQ(out, root_ + "/S1/MAP.CMP");

    // The directory itself is not matched ignoring case: it is the system's to find, which on
    // Windows takes it in any case.
    std::string upper = root_;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, root_);
#ifdef _WIN32
    EXPECT_TRUE(findGameFile(upper.c_str(), "s1\\map.cmp", out).ok());
    EXPECT_EQ(out, upper + "/S1/MAP.CMP");
#else
    EXPECT_TRUE(isMissingFile(findGameFile(upper.c_str(), "s1\\map.cmp", out)));
    EXPECT_EQ(out, upper + "/s1/map.cmp");
#endif

    // An empty directory: a relative path from the current folder, or one from the root when
    // the request starts with a separator.
    EXPECT_TRUE(findGameFile("", "s1\\map.cmp", out).ok());
    EXPECT_EQ(out, "S1/MAP.CMP");
    EXPECT_TRUE(isMissingFile(findGameFile("", "\\rovan-no-such-folder\\x", out)));
    EXPECT_EQ(out, "/rovan-no-such-folder/x");
}

TEST_F(GamePathTest, PathThatDoesNotFitIsRefused) {
    const std::string fits = root_ + "/" + std::string(254 - root_.size() - 11, 'x');
    std::filesystem::create_directories(fits + "/s1");
    test::writeFile(fits + "/s1/map.cmp", {1});
    std::string out;
    // 255 characters fit; a file of 256 is refused, found or not.
    EXPECT_TRUE(findGameFile(fits.c_str(), "s1\\map.cmp", out).ok());
    EXPECT_EQ(out.size(), GAME_PATH_BUFFER_BYTES - 1);
    const FileResult tooLong = findGameFile((fits + "/").c_str(), "s1\\map.cmpx", out);
    EXPECT_EQ(tooLong.fault, FileFault::NotOpened);
    EXPECT_EQ(tooLong.error, ENAMETOOLONG);
}

// A folder whose listing fails is never taken for one without the file: the fault carries the
// listing's own reason.
TEST_F(GamePathTest, AFolderThatCannotBeListedGivesItsReason) {
    for (const int error : {EIO, ENOSPC, ENOMEM}) {
        SCOPED_TRACE(error);
        test::ScopedFolderReadFault fault(error);
        std::string out;
        const FileResult result = findGameFile(root_.c_str(), "s2\\map.cmp", out);
        EXPECT_EQ(result.fault, FileFault::NotOpened);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.step, FileStep::Find);
        EXPECT_FALSE(isMissingFile(result));
    }
}

TEST_F(GamePathTest, FileExistsOnlyForRegularFiles) {
    struct ExistsCase {
        std::string directory;
        const char* request;
        FileFault fault;
        int error;
        std::string path;
    };
    const ExistsCase cases[] = {
        {root_, "xenon2.exe", FileFault::None, 0, root_ + "/XENON2.EXE"},
        {root_, "s2\\MAP.CMP", FileFault::None, 0, root_ + "/s2/Map.Cmp"},
        {root_, "s1", FileFault::NotRegular, 0, root_ + "/S1"},
        {root_, "s1\\mods.vga", FileFault::NotOpened, ENOENT, root_ + "/S1/mods.vga"},
        {root_ + "/nowhere", "xenon2.exe", FileFault::NotOpened, ENOENT,
         root_ + "/nowhere/xenon2.exe"},
    };
    for (const ExistsCase& c : cases) {
        SCOPED_TRACE(c.request);
        const FileResult result = gameFileExists(c.directory.c_str(), c.request);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.path, c.path);
    }
}

} // namespace
} // namespace rovan
