/*
 * Tests for replaceFile, which returns 1 on success and 0 on failure, and for replaceFileContent,
 * which names the failure as a ReplaceResult. Each test runs in its own ScopedWorkFolder. Each
 * checks that a failure leaves the old bytes in place and that the folder listing holds no
 * temporary file afterwards. A POSIX system is assumed: permissions come from stat and chmod, and
 * a write failure is forced through the file size limit.
 */
#include "shell/file_replace.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovan {
namespace {

// Bytes including 0 and other control values, so a comparison shows whether the file was touched
// at all.
const std::vector<uint8_t> OLD_CONTENT = {'o', 'l', 'd', 0, 1, 2};

// The names in the current folder, to see that no temporary file is left behind.
std::vector<std::string> folderEntries() {
    // The names are sorted, so the expected lists compare the same whatever order the directory
    // yields its entries in.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionBits(const char* path) {
    struct stat status {};
    EXPECT_EQ(stat(path, &status), 0);
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with 0640.
    return status.st_mode & 07777;
}

TEST(FileReplace, ReplacesContentAndKeepsNameAndPermissions) {
    test::ScopedWorkFolder folder;
    test::writeFile("map.cmp", OLD_CONTENT);
    ASSERT_EQ(chmod("map.cmp", 0640), 0);

    const std::vector<uint8_t> fresh(5000, 0xA5);
    // 1 means success; the folder listing that follows shows that no temporary file is left beside
    // the target.
    EXPECT_EQ(replaceFile("map.cmp", fresh.data(), fresh.size()), 1);
    EXPECT_EQ(test::readFile("map.cmp"), fresh);
    EXPECT_EQ(permissionBits("map.cmp"), 0640u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"map.cmp"});

    // A file that did not exist is created; an empty content gives an empty file.
    EXPECT_EQ(replaceFile("new.cfg", nullptr, 0), 1);
    EXPECT_TRUE(test::fileExists("new.cfg"));
    EXPECT_TRUE(test::readFile("new.cfg").empty());
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"map.cmp", "new.cfg"}));
}

TEST(FileReplace, FailureLeavesTheOriginalAndNoTemporaryFile) {
    test::ScopedWorkFolder folder;
    const std::vector<uint8_t> fresh = {9, 9, 9};

    // No folder to write the temporary file in.
    EXPECT_EQ(replaceFile("missing/map.cmp", fresh.data(), fresh.size()), 0);
    // The same call through replaceFileContent names why it failed.
    EXPECT_EQ(replaceFileContent("missing/map.cmp", fresh.data(), fresh.size()),
              ReplaceResult::NotCreated);
    EXPECT_FALSE(test::fileExists("missing"));

    // The target is a folder: the rename fails after the new content was written.
    std::filesystem::create_directory("EVENTS.PC");
    test::writeFile("EVENTS.PC/inside", OLD_CONTENT);
    EXPECT_EQ(replaceFile("EVENTS.PC", fresh.data(), fresh.size()), 0);
    // A folder as target is reported as NotWritten, and the folder's contents stay as they were.
    EXPECT_EQ(replaceFileContent("EVENTS.PC", fresh.data(), fresh.size()),
              ReplaceResult::NotWritten);
    EXPECT_EQ(test::readFile("EVENTS.PC/inside"), OLD_CONTENT);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"EVENTS.PC"});
}

TEST(FileReplace, FailedWriteLeavesTheOriginal) {
    test::ScopedWorkFolder folder;
    test::writeFile("XENON2.EXE", OLD_CONTENT);

    // A file size limit makes the writes fail part way, as a full disk would.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    const std::vector<uint8_t> fresh(100000, 0x5A);
    const int result = replaceFile("XENON2.EXE", fresh.data(), fresh.size());

    // Both settings are restored before any assertion, because a failing ASSERT returns at once
    // and would otherwise leave the limit on later tests.
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::readFile("XENON2.EXE"), OLD_CONTENT);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"XENON2.EXE"});
}

TEST(FileReplace, ReadOnlyFolderLeavesTheOriginal) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser from writing";
    }
    test::ScopedWorkFolder folder;
    std::filesystem::create_directory("locked");
    test::writeFile("locked/rovan.cfg", OLD_CONTENT);
    // Without write permission on the folder, no file can be created or renamed inside it.
    ASSERT_EQ(chmod("locked", 0555), 0);

    const std::vector<uint8_t> fresh = {7, 7};
    EXPECT_EQ(replaceFile("locked/rovan.cfg", fresh.data(), fresh.size()), 0);
    // Write permission comes back before the checks, so a failing assertion does not leave a
    // folder whose entries cannot be removed.
    ASSERT_EQ(chmod("locked", 0755), 0);
    EXPECT_EQ(test::readFile("locked/rovan.cfg"), OLD_CONTENT);
    // Exactly one entry: the old file, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("locked"),
                            std::filesystem::directory_iterator{}),
              1);
}

} // namespace
} // namespace rovan
