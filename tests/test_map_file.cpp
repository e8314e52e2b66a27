#include "formats/map_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovan {
namespace {

using Bytes = std::vector<uint8_t>;

// The error of a write beyond the user's disk quota; where the C library names none (Windows),
// that of a write beyond the largest file.
#ifdef EDQUOT
constexpr int QUOTA_ERROR = EDQUOT;
#else
constexpr int QUOTA_ERROR = EFBIG;
#endif

Bytes encoded(const LevelMap& map) {
    Bytes out;
    encodeMapFile(map, out);
    return out;
}

LevelMap decoded(const Bytes& bytes) {
    LevelMap map;
    decodeMapFile(bytes.data(), bytes.size(), map);
    return map;
}

// Cell values whose two bytes differ and are never 0, so a swapped or dropped byte shows.
uint16_t sampleValue(size_t cell) {
    return static_cast<uint16_t>(0x0101 + cell * 0x40 + cell % 7);
}

void appendLiteral(Bytes& out, const std::vector<uint16_t>& values) {
    out.push_back(static_cast<uint8_t>(values.size()));
    for (const uint16_t value : values) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
}

// Escape pairs covering `count` empty cells: 0, 255 while more than 255 remain, then 0, rest.
void appendEscapes(Bytes& out, int count) {
    while (count > 255) {
        out.insert(out.end(), {0, 255});
        count -= 255;
    }
    out.insert(out.end(), {0, static_cast<uint8_t>(count)});
}

TEST(MapFileCodec, EmptyRunsUseOneByteUpTo255AndEscapesBeyond) {
    const struct {
        int count;
        Bytes bytes;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {255, {255}},
        {256, {0, 255, 0, 1}},
        {300, {0, 255, 0, 45}},
        {510, {0, 255, 0, 255}},
        {511, {0, 255, 0, 255, 0, 1}},
    };
    for (const auto& c : cases) {
        Bytes out = {7}; // the run is appended to what is there
        writeEmptyRun(c.count, out);
        Bytes expected = {7};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected) << "count " << c.count;
    }
}

TEST(MapFileCodec, MapsAreWrittenAsExactBytesAndReadBack) {
    struct Case {
        const char* name;
        LevelMap map;
        Bytes bytes;
    };
    std::vector<Case> cases;

    {
        Case c{"all empty", {}, {}};
        appendEscapes(c.bytes, MAP_CELL_COUNT);
        EXPECT_EQ(c.bytes.size(), 48u);
        cases.push_back(c);
    }
    {
        Case c{"none empty", {}, {}};
        for (size_t i = 0; i < c.map.cells.size(); ++i) {
            c.map.cells[i] = sampleValue(i);
        }
        for (size_t first = 0; first < c.map.cells.size(); first += 255) {
            std::vector<uint16_t> run;
            for (size_t i = first; i < first + 255 && i < c.map.cells.size(); ++i) {
                run.push_back(c.map.cells[i]);
            }
            appendLiteral(c.bytes, run);
            if (first + 255 < c.map.cells.size()) {
                c.bytes.insert(c.bytes.end(), {0, 0});
            }
        }
        EXPECT_EQ(c.bytes.size(), 12070u);
        cases.push_back(c);
    }
    {
        // Cell 0 empty, the first tile at cell 5; then 255 empty cells after a literal run, then
        // 256, and a literal run ending with the last cell.
        Case c{"escape start, 255 and 256 empty, last run to the end", {}, {}};
        c.map.cells[5] = 0x1234;
        c.map.cells[6] = 0x0040;
        c.map.cells[6 + 1 + 255] = 0x5678;
        const size_t afterSecondGap = 6 + 1 + 255 + 1 + 256;
        for (size_t i = afterSecondGap; i < c.map.cells.size(); ++i) {
            c.map.cells[i] = sampleValue(i);
        }
        c.bytes = {0, 5};
        appendLiteral(c.bytes, {0x1234, 0x0040});
        c.bytes.push_back(255);
        appendLiteral(c.bytes, {0x5678});
        c.bytes.insert(c.bytes.end(), {0, 255, 0, 1});
        size_t cell = afterSecondGap;
        while (cell < c.map.cells.size()) {
            std::vector<uint16_t> run;
            for (; run.size() < 255 && cell < c.map.cells.size(); ++cell) {
                run.push_back(c.map.cells[cell]);
            }
            appendLiteral(c.bytes, run);
            if (cell < c.map.cells.size()) {
                c.bytes.insert(c.bytes.end(), {0, 0});
            }
        }
        // 6000 - 519 = 5481 cells: 21 runs of 255 and a last one of 126, its true count.
        EXPECT_EQ(c.bytes[c.bytes.size() - 1 - size_t{2} * 126], 126);
        cases.push_back(c);
    }
    {
        // Tile 0 with attribute bits is not the empty cell.
        Case c{"attribute-only cells", {}, {}};
        c.map.cells[0] = 0x0001;
        c.map.cells[1] = 0x003F;
        c.map.cells[MAP_CELL_COUNT - 1] = 0x0020;
        appendLiteral(c.bytes, {0x0001, 0x003F});
        writeEmptyRun(MAP_CELL_COUNT - 3, c.bytes);
        appendLiteral(c.bytes, {0x0020});
        cases.push_back(c);
    }
    {
        Case c{"one empty cell at the end", {}, {}};
        std::vector<uint16_t> run;
        for (size_t i = 0; i < 255; ++i) {
            c.map.cells[i] = sampleValue(i);
            run.push_back(c.map.cells[i]);
        }
        appendLiteral(c.bytes, run);
        writeEmptyRun(MAP_CELL_COUNT - 255, c.bytes);
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.map), c.bytes);
        EXPECT_EQ(decoded(c.bytes).cells, c.map.cells);
    }
}

TEST(MapFileCodec, ScatteredMapsSurviveARoundTrip) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        LevelMap map;
        uint32_t state = seed;
        const uint32_t density = seed % 10; // from nearly empty to nearly full
        for (uint16_t& cell : map.cells) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 10 < density) {
                cell = static_cast<uint16_t>(state >> 8);
            }
        }
        EXPECT_EQ(decoded(encoded(map)).cells, map.cells) << "seed " << seed;
    }
}

// A map with a guard on each side: cells written outside the map show in the guards.
struct GuardedMap {
    std::array<uint16_t, 64> before{};
    LevelMap map;
    std::array<uint16_t, 64> after{};
};

TEST(MapFileCodec, ShortAndOverlongDataIsReadSafely) {
    constexpr uint16_t FILL = 0x7777;
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::pair<size_t, uint16_t>> cells; // the cells that differ from FILL
    };
    Bytes overlong;
    appendEscapes(overlong, MAP_CELL_COUNT - 2);
    appendLiteral(overlong, {0x1111, 0x2222, 0x3333, 0x4444});     // two past the end
    overlong.insert(overlong.end(), {200, 0, 255, 5, 0xAA, 0xBB}); // after the last cell
    Bytes overlongEmpty;
    appendLiteral(overlongEmpty, {0x1111});
    overlongEmpty.insert(overlongEmpty.end(), {0, 255});
    for (int i = 0; i < 30; ++i) { // 7650 cells of escapes
        overlongEmpty.insert(overlongEmpty.end(), {0, 255});
    }
    std::vector<std::pair<size_t, uint16_t>> allCleared;
    for (size_t i = 0; i < MAP_CELL_COUNT; ++i) {
        allCleared.emplace_back(i, i == 0 ? 0x1111 : 0);
    }
    std::vector<std::pair<size_t, uint16_t>> overlongCells;
    for (size_t i = 0; i < MAP_CELL_COUNT - 2; ++i) {
        overlongCells.emplace_back(i, 0);
    }
    overlongCells.emplace_back(MAP_CELL_COUNT - 2, 0x1111);
    overlongCells.emplace_back(MAP_CELL_COUNT - 1, 0x2222);

    const std::vector<Case> cases = {
        {"empty file", {}, {}},
        {"a count and nothing after it", {3}, {{0, 0}}},
        {"a literal cut inside its second value", {3, 0x34, 0x12, 0x78}, {{0, 0x1234}, {1, 0}}},
        {"an escape with its length missing", {0}, {}},
        {"an escape of no cells keeps a literal expected", {0, 0, 1, 0x34, 0x12}, {{0, 0x1234}}},
        {"an empty run then a literal",
         {1, 0x34, 0x12, 2, 1, 0x78, 0x56},
         {{0, 0x1234}, {1, 0}, {2, 0}, {3, 0x5678}}},
        {"runs past the last cell", overlong, overlongCells},
        {"empty runs past the last cell", overlongEmpty, allCleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedMap guarded;
        guarded.before.fill(FILL);
        guarded.after.fill(FILL);
        guarded.map.cells.fill(FILL); // the reader writes only the cells the data reaches
        decodeMapFile(c.bytes.data(), c.bytes.size(), guarded.map);

        std::array<uint16_t, MAP_CELL_COUNT> expected{};
        expected.fill(FILL);
        for (const auto& [cell, value] : c.cells) {
            expected[cell] = value;
        }
        EXPECT_EQ(guarded.map.cells, expected);
        for (size_t i = 0; i < guarded.before.size(); ++i) {
            ASSERT_EQ(guarded.before[i], FILL) << "before " << i;
            ASSERT_EQ(guarded.after[i], FILL) << "after " << i;
        }
    }
}

class MapFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        level = folder.path + "/s2";
        std::filesystem::create_directory(level);
        // The game's files may be in any letter case; the file keeps the name it has.
        path = level + "/MAP.CMP";
        for (size_t i = 0; i < map.cells.size(); i += 3) {
            map.cells[i] = sampleValue(i);
        }
    }

    std::vector<std::string> folderEntries() const { return test::folderEntries(level); }

    // The map save of sector 2, through the one room that changes game files.
    FileResult save(const LevelMap& saved) {
        GameDirectory directory{folder.path};
        return saveMapFile(directory, 1, saved);
    }

    test::ScopedWorkFolder folder;
    std::string level;
    std::string path;
    LevelMap map;
};

// The fault a call returned, and the file it names.
void expectFault(const FileResult& result, FileFault fault, const std::string& path) {
    EXPECT_EQ(result.fault, fault);
    EXPECT_EQ(result.path, path);
}

TEST_F(MapFileTest, ReadingAFileGivesWhatTheDecoderGives) {
    Bytes bytes = encoded(map);
    bytes.insert(bytes.end(), {9, 9, 9}); // ignored after the last cell
    test::writeFile(path, bytes);
    LevelMap read;
    EXPECT_TRUE(readMapFile(path.c_str(), read).ok());
    EXPECT_EQ(read.cells, map.cells);

    test::writeFile(path, {});
    LevelMap untouched;
    untouched.cells.fill(0x4242);
    EXPECT_TRUE(readMapFile(path.c_str(), untouched).ok());
    EXPECT_EQ(untouched.cells[0], 0x4242);
    EXPECT_EQ(untouched.cells[MAP_CELL_COUNT - 1], 0x4242);
}

TEST_F(MapFileTest, AMissingFileIsReportedAndTheMapIsLeftAlone) {
    LevelMap read;
    read.cells[17] = 5;
    expectFault(readMapFile(path.c_str(), read), FileFault::NotOpened, path);
    EXPECT_EQ(read.cells[17], 5);
}

TEST_F(MapFileTest, SavingReplacesTheFileUnderItsOwnName) {
    test::writeFile(path, {1, 2, 3});
#ifndef _WIN32
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
#endif
    EXPECT_TRUE(save(map).ok());
    EXPECT_EQ(test::readFile(path), encoded(map));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"MAP.CMP"});
#ifndef _WIN32
    EXPECT_EQ(test::permissionBits(path), 0640u);
#endif

    // A new file is created when there was none.
    const std::string fresh = level + "/map.cmp";
    std::filesystem::remove(path);
    EXPECT_TRUE(save(map).ok());
    EXPECT_EQ(test::readFile(fresh), encoded(map));
}

TEST_F(MapFileTest, AFailedSaveLeavesTheOldFileByteForByte) {
    const Bytes old = {0, 255, 3, 1, 2, 3, 4, 5, 6};
    const struct {
        size_t bytesBefore;
        int error;
    } faults[] = {{100, ENOSPC}, {0, EIO}, {encoded(map).size() - 1, QUOTA_ERROR}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.bytesBefore);
        test::writeFile(path, old);
        {
            test::ScopedWriteFault fault(f.bytesBefore, f.error);
            const FileResult result = save(map);
            expectFault(result, FileFault::WriteFailed, path);
            EXPECT_EQ(result.error, f.error);
            EXPECT_GT(fault.failures(), 0);
        }
        EXPECT_EQ(test::readFile(path), old);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"MAP.CMP"}); // no temporary left
    }
}

// A read that fails, or a file that is no regular file, never becomes the map: the reader
// returns the fault, and the caller must not go on with what was read.
TEST_F(MapFileTest, AFileThatCannotBeReadWholeIsRefused) {
    const Bytes bytes = encoded(map);
    ASSERT_GT(bytes.size(), 5000u); // several blocks of the reader
    const struct {
        const char* what;
        std::function<void()> make;
        std::optional<size_t> readFailsAfter;
        FileFault fault;
    } cases[] = {
        {"read error at once", [&] { test::writeFile(path, bytes); }, 0, FileFault::ReadFailed},
        {"read error in the middle", [&] { test::writeFile(path, bytes); }, bytes.size() / 2,
         FileFault::ReadFailed},
        {"folder", [&] { std::filesystem::create_directory(path); }, std::nullopt,
         FileFault::NotRegular},
#ifndef _WIN32
        {"FIFO", [&] { ASSERT_TRUE(test::makeNonRegularFile(path)); }, std::nullopt,
         FileFault::NotRegular},
        {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", path); },
         std::nullopt, FileFault::NotRegular},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        std::optional<test::ScopedReadFault> fault;
        if (c.readFailsAfter) {
            fault.emplace(*c.readFailsAfter);
        }
        LevelMap read;
        expectFault(readMapFile(path.c_str(), read), c.fault, path);
        if (fault) {
            EXPECT_EQ(fault->failures(), 1);
        }
    }
}

// A read-only map.cmp is not replaced, and a linked one stays a link: the file it points to
// takes the new map.
TEST_F(MapFileTest, SavingRespectsReadOnlyFilesAndLinks) {
    const Bytes old = {0, 255, 3, 1, 2, 3, 4, 5, 6};
    test::writeFile(path, old);
    test::makeReadOnly(path);
    expectFault(save(map), FileFault::ReadOnly, path);
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"MAP.CMP"});

#ifndef _WIN32
    const std::string target = level + "/elsewhere.cmp";
    std::filesystem::remove(path);
    test::writeFile(target, old);
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    std::filesystem::create_symlink("elsewhere.cmp", path);
    EXPECT_TRUE(save(map).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(test::readFile(target), encoded(map));
    EXPECT_EQ(test::permissionBits(target), 0604u);
#endif
}

TEST_F(MapFileTest, AFileThatCannotBeCreatedIsReportedAsNotCreated) {
    std::filesystem::remove_all(level);
    expectFault(save(map), FileFault::NotCreated, level + "/map.cmp");
    EXPECT_EQ(test::folderEntries(folder.path), std::vector<std::string>{});
}

// A folder's permission bits are a POSIX system's: on Windows a folder's read-only attribute
// refuses nothing.
#ifndef _WIN32
TEST_F(MapFileTest, AFolderWithoutWritePermissionIsReportedAsNotCreated) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser from writing";
    }
    const Bytes old = {0, 255, 3, 1, 2, 3, 4, 5, 6};
    test::writeFile(path, old);
    ASSERT_EQ(chmod(level.c_str(), 0555), 0);
    const FileResult result = save(map);
    chmod(level.c_str(), 0755);
    expectFault(result, FileFault::NotCreated, path);
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"MAP.CMP"});
}
#endif

} // namespace
} // namespace rovan
