#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/system.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovan {
namespace {

const std::vector<uint8_t> OLD_CONTENT = {'o', 'l', 'd', 0, 1, 2};

using test::permissionBits;

TEST(FileIo, ReplacesContentAndKeepsNameAndPermissions) {
    test::ScopedWorkFolder folder;
    test::writeFile("map.cmp", OLD_CONTENT);
#ifndef _WIN32
    ASSERT_EQ(chmod("map.cmp", 0640), 0);
#endif

    const std::vector<uint8_t> fresh(5000, 0xA5);
    EXPECT_TRUE(replaceFileContent("map.cmp", fresh.data(), fresh.size()).ok());
    EXPECT_EQ(test::readFile("map.cmp"), fresh);
#ifdef _WIN32
    EXPECT_EQ(permissionBits("map.cmp"), 0666u); // not read-only
#else
    EXPECT_EQ(permissionBits("map.cmp"), 0640u);
#endif
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"map.cmp"});

    // A file that did not exist is created; an empty content gives an empty file.
    EXPECT_TRUE(replaceFileContent("new.cfg", nullptr, 0).ok());
    EXPECT_TRUE(test::fileExists("new.cfg"));
    EXPECT_TRUE(test::readFile("new.cfg").empty());
    EXPECT_EQ(test::folderEntries(), (std::vector<std::string>{"map.cmp", "new.cfg"}));
}

TEST(FileIo, FailureLeavesTheOriginalAndNoTemporaryFile) {
    test::ScopedWorkFolder folder;
    const std::vector<uint8_t> fresh = {9, 9, 9};

    // No folder to write the temporary file in.
    EXPECT_EQ(replaceFileContent("missing/map.cmp", fresh.data(), fresh.size()).fault,
              FileFault::NotCreated);
    EXPECT_FALSE(test::fileExists("missing"));

    // The target is a folder: it is not touched.
    std::filesystem::create_directory("EVENTS.PC");
    test::writeFile("EVENTS.PC/inside", OLD_CONTENT);
    EXPECT_EQ(replaceFileContent("EVENTS.PC", fresh.data(), fresh.size()).fault,
              FileFault::NotRegular);
    EXPECT_EQ(test::readFile("EVENTS.PC/inside"), OLD_CONTENT);
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"EVENTS.PC"});
}

// The bytes that a file opened in text mode would change: 0x1A ends such a file when it is read
// on Windows, and "\r\n" is read as "\n" (and "\n" written as "\r\n"). The program's files are
// read and written byte for byte, also through the stream it reads rovan.dat from.
TEST(FileIo, EveryByteIsReadAndWrittenAsItIs) {
    test::ScopedWorkFolder folder;
    const std::vector<uint8_t> bytes = {'a', 0x1A, 'b', 0x0D, 0x0A, 0x0A, 0x0D, 0x00, 0x1A, 0x0D};
    ASSERT_TRUE(replaceFileContent("binary", bytes.data(), bytes.size()).ok());
    EXPECT_EQ(test::readFile("binary"), bytes);
    std::vector<uint8_t> read;
    ASSERT_TRUE(readWholeFile("binary", read).ok());
    EXPECT_EQ(read, bytes);

    std::FILE* stream = sys::openMemoryStream(bytes.data(), bytes.size());
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> streamed(bytes.size() + 1);
    EXPECT_EQ(std::fread(streamed.data(), 1, streamed.size(), stream), bytes.size());
    std::fclose(stream);
    streamed.resize(bytes.size());
    EXPECT_EQ(streamed, bytes);
}

// A write that fails part way leaves the old file; so does a rename that fails (on Windows,
// while another program holds the old file open).
#ifndef _WIN32
TEST(FileIo, FailedWriteLeavesTheOriginal) {
    test::ScopedWorkFolder folder;
    test::writeFile("XENON2.EXE", OLD_CONTENT);

    // A file size limit makes the writes fail part way, as a full disk would.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    const std::vector<uint8_t> fresh(100000, 0x5A);
    const FileResult result = replaceFileContent("XENON2.EXE", fresh.data(), fresh.size());

    std::signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_EQ(result.fault, FileFault::WriteFailed);
    EXPECT_EQ(test::readFile("XENON2.EXE"), OLD_CONTENT);
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"XENON2.EXE"});
}
#else
TEST(FileIo, AFailedRenameLeavesTheOriginal) {
    test::ScopedWorkFolder folder;
    test::writeFile("XENON2.EXE", OLD_CONTENT);
    // The C runtime opens a file sharing reading and writing, but not its deletion or renaming.
    std::ifstream holder(sys::fsPath("XENON2.EXE"), std::ios::binary);
    ASSERT_TRUE(holder.is_open());

    const std::vector<uint8_t> fresh(100000, 0x5A);
    const FileResult result = replaceFileContent("XENON2.EXE", fresh.data(), fresh.size());
    holder.close();

    EXPECT_EQ(result.fault, FileFault::NotRenamed);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(test::readFile("XENON2.EXE"), OLD_CONTENT);
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"XENON2.EXE"});
}
#endif

// A folder's permission bits are a POSIX system's: on Windows a folder's read-only attribute
// refuses nothing.
#ifndef _WIN32
TEST(FileIo, ReadOnlyFolderLeavesTheOriginal) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser from writing";
    }
    test::ScopedWorkFolder folder;
    std::filesystem::create_directory("locked");
    test::writeFile("locked/rovan.cfg", OLD_CONTENT);
    ASSERT_EQ(chmod("locked", 0555), 0);

    const std::vector<uint8_t> fresh = {7, 7};
    EXPECT_FALSE(replaceFileContent("locked/rovan.cfg", fresh.data(), fresh.size()).ok());
    ASSERT_EQ(chmod("locked", 0755), 0);
    EXPECT_EQ(test::readFile("locked/rovan.cfg"), OLD_CONTENT);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("locked"),
                            std::filesystem::directory_iterator{}),
              1);
}
#endif

// Reading takes regular files only, without ever waiting on a FIFO, and reads no more than the
// file's size: a link to an endless device is refused, never read; so is a device's name on
// Windows.
TEST(FileIo, ReadingTakesRegularFilesAndReportsEveryFault) {
    test::ScopedWorkFolder folder;
    test::writeFile("file", OLD_CONTENT);
    std::filesystem::create_directory("folder");
#ifndef _WIN32
    ASSERT_TRUE(test::makeNonRegularFile("fifo"));
    std::filesystem::create_symlink("/dev/zero", "zero");
    std::filesystem::create_symlink("file", "link");
#endif
    const struct {
        const char* path;
        FileFault fault;
    } cases[] = {
        {"file", FileFault::None},         {"folder", FileFault::NotRegular},
        {"missing", FileFault::NotOpened}, {"", FileFault::NotOpened},
#ifdef _WIN32
        {"NUL", FileFault::NotRegular},
#else
        {"link", FileFault::None},         {"fifo", FileFault::NotRegular},
        {"zero", FileFault::NotRegular},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes = {1};
        EXPECT_EQ(readWholeFile(c.path, bytes).fault, c.fault);
        EXPECT_EQ(bytes, c.fault == FileFault::None ? OLD_CONTENT : std::vector<uint8_t>{});
    }

    // A limit below the size reads the start; a read error is a fault, never a short file.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeFile("file", bytes, 2).ok());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'o', 'l'}));
    for (const size_t before : {size_t{0}, size_t{3}}) {
        test::ScopedReadFault fault(before);
        const FileResult result = readWholeFile("file", bytes);
        EXPECT_EQ(result.fault, FileFault::ReadFailed) << before;
        EXPECT_EQ(result.error, EIO);
        EXPECT_TRUE(bytes.empty());
    }
}

// What a file grows by after it was opened is not read: the size at opening bounds the reading.
TEST(FileIo, ReadingStopsAtTheSizeTheFileHadWhenOpened) {
    test::ScopedWorkFolder folder;
    test::writeFile("growing", OLD_CONTENT);
    InputFile file;
    ASSERT_TRUE(openInputFile("growing", file).ok());
    {
        std::FILE* more = std::fopen("growing", "ab");
        ASSERT_NE(more, nullptr);
        std::fputs("appended", more);
        std::fclose(more);
    }
    std::vector<uint8_t> bytes(100);
    size_t got = 0;
    EXPECT_TRUE(readInputFile(file, bytes.data(), bytes.size(), got).ok());
    EXPECT_EQ(got, OLD_CONTENT.size());
    EXPECT_TRUE(rewindInputFile(file).ok());
    EXPECT_TRUE(readInputFile(file, bytes.data(), bytes.size(), got).ok());
    EXPECT_EQ(got, OLD_CONTENT.size());
    closeInputFile(file);
}

// A fresh file takes the place of a stale entry without writing through it: a link goes, and
// the file it pointed to keeps every byte; so does a file that had a second name there.
TEST(FileIo, AFreshFileNeverWritesThroughWhatWasThere) {
    test::ScopedWorkFolder folder;
    test::writeFile("target", OLD_CONTENT);
    test::writeFile("linked", OLD_CONTENT);
    ASSERT_EQ(sys::makeLink("linked", "second"), 0);
    std::vector<const char*> names = {"second"};
#ifndef _WIN32
    std::filesystem::create_symlink("target", "EVENTS.NEW");
    names.push_back("EVENTS.NEW");
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        OutputFile file;
        ASSERT_TRUE(createFreshFile(name, 0640, file).ok());
        const std::vector<uint8_t> fresh = {1, 2, 3};
        EXPECT_TRUE(writeOutputFile(file, fresh.data(), fresh.size()).ok());
        EXPECT_TRUE(finishOutputFile(file).ok());
        EXPECT_FALSE(std::filesystem::is_symlink(name));
        EXPECT_EQ(test::readFile(name), fresh);
#ifdef _WIN32
        EXPECT_EQ(permissionBits(name), 0666u); // not read-only
#else
        EXPECT_EQ(permissionBits(name), 0640u);
#endif
    }
    EXPECT_EQ(test::readFile("target"), OLD_CONTENT);
    EXPECT_EQ(test::readFile("linked"), OLD_CONTENT);
}

// A file the user may not write is left alone, also where the superuser could write it; a
// symbolic link stays a link and the file at its end is replaced, keeping its bits.
TEST(FileIo, ReplacingRespectsReadOnlyFilesAndLinks) {
    test::ScopedWorkFolder folder;
    test::writeFile("locked.cmp", OLD_CONTENT);
    test::makeReadOnly("locked.cmp");
    const std::vector<uint8_t> fresh = {4, 5, 6, 7};
    EXPECT_EQ(replaceFileContent("locked.cmp", fresh.data(), fresh.size()).fault,
              FileFault::ReadOnly);
    EXPECT_EQ(test::readFile("locked.cmp"), OLD_CONTENT);
    EXPECT_EQ(test::folderEntries(), std::vector<std::string>{"locked.cmp"});

#ifndef _WIN32
    std::filesystem::create_directory("real");
    test::writeFile("real/map.cmp", OLD_CONTENT);
    ASSERT_EQ(chmod("real/map.cmp", 0600), 0);
    std::filesystem::create_symlink("real/map.cmp", "hop");
    std::filesystem::create_symlink("hop", "map.cmp");
    EXPECT_TRUE(replaceFileContent("map.cmp", fresh.data(), fresh.size()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink("map.cmp"));
    EXPECT_TRUE(std::filesystem::is_symlink("hop"));
    EXPECT_EQ(test::readFile("real/map.cmp"), fresh);
    EXPECT_EQ(permissionBits("real/map.cmp"), 0600u);
    EXPECT_EQ(test::folderEntries(),
              (std::vector<std::string>{"hop", "locked.cmp", "map.cmp", "real"}));
#endif
}

// The lock keeps a second save waiting; once the first lets go, the second gets it. The lock is
// on the folder's open file description, so two takers in one process exclude each other as
// two programs do.
TEST(FileIo, TheGameLockKeepsASecondSaveOut) {
    test::ScopedWorkFolder folder;
    GameLock first;
    ASSERT_TRUE(lockGameDirectory(folder.path.c_str(), first).ok());
    GameLock second;
    const FileResult busy = lockGameDirectory(folder.path.c_str(), second, 50);
    EXPECT_EQ(busy.fault, FileFault::Busy);
    EXPECT_EQ(second.held.fd, -1);
    unlockGameDirectory(first);
    EXPECT_TRUE(lockGameDirectory(folder.path.c_str(), second, 50).ok());
    unlockGameDirectory(second);

    // Where no lock can be had the save goes on, and its own file operations report faults.
    GameLock none;
    EXPECT_TRUE(lockGameDirectory("no-such-folder", none, 50).ok());
    unlockGameDirectory(none);
}

} // namespace
} // namespace rovan
