#include "tool/tool.h"

#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/random.h"
#include "base/system.h"
#include "formats/event_file.h"
#include "formats/event_table.h"
#include "formats/game_values.h"
#include "formats/map_file.h"
#include "formats/png.h"
#include "formats/sector_table.h"
#include "formats/tile_set.h"
#include "formats/tile_sheet.h"
#include "formats/tmj.h"
#include "formats/tmx.h"
#include "test_support.h"
#include "tool/tiled_extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace rovan {
namespace {

using test::readFile;
using test::writeFile;

using test::ToolRun;

// Writes `map` as a map file at `path`, as a test's own fixture.
void writeMap(const std::string& path, const LevelMap& map) {
    std::vector<uint8_t> bytes;
    encodeMapFile(map, bytes);
    writeFile(path, bytes);
}

class ToolTest : public test::DemoGameToolTest {};

TEST_F(ToolTest, UsageFaultsEndWithStatusTwoAndHelpWithZero) {
    const auto before = everyFile();
    const std::vector<std::vector<std::string>> usageFaults = {
        {},
        {"draw-map", game},
        {"render-map", game, "6", "out.png"},
        {"render-map", game, "1"},
        {"render-map", game, "1", "out.png", "--scale", "0"},
        {"values", game, "24=100"},
        {"values", game, "3=0"},
        {"values", game, "3=10000"},
        {"values", game, "3"},
        {"apply-events", game, "1", "0", "0", "0", "0", "0", "0"},
    };
    for (const auto& args : usageFaults) {
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_EQ(everyFile(), before);

    ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"render-map", "export-map", "import-map", "export-tiles",
                                "import-tiles", "values", "event-stats", "apply-events", "check"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
    help = run({"render-map", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--scale"), std::string::npos) << help.out;
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("rovan-tool "), std::string::npos) << version.out;
}

// Every path below the work folder (the game directory among them), to see that nothing was
// written anywhere a command could put a file.
std::vector<std::string> everyPath() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A command line that names no command of the tool runs none: whatever follows, it ends as the
// usage fault of a missing command.
TEST_F(ToolTest, NoKnownCommandRunsNothing) {
    const auto files = everyFile();
    const auto paths = everyPath();
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"frobnicate"},
        {game},
        {"Check", game},
        {"--json", game},
        {"render-map/", game, "1", "out.png"},
        {"frobnicate", game, "1", "in.png", "--backups", "bk"},
    };
    for (const auto& args : commandLines) {
        const ToolRun result = run(args);
        const std::string line = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(result.status, TOOL_EXIT_USAGE) << line;
        EXPECT_EQ(result.out, "") << line;
        EXPECT_EQ(result.err, "A subcommand is required\nRun with --help for more information.\n")
            << line;
    }
    EXPECT_EQ(everyFile(), files);
    EXPECT_EQ(everyPath(), paths);
}

// The help lists every command, one a line in this order, and nothing else as a command.
TEST_F(ToolTest, HelpListsEveryCommand) {
    const std::vector<std::string> commands = {
        "render-map", "export-map",  "import-map",   "export-tiles",    "import-tiles",
        "values",     "event-stats", "apply-events", "export-events",   "import-events",
        "backups",    "restore",     "check",        "tiled-extension",
    };
    const ToolRun help = run({"--help"});
    ASSERT_EQ(help.status, TOOL_EXIT_OK);
    const std::string heading = "\nSubcommands:\n";
    const size_t start = help.out.find(heading);
    ASSERT_NE(start, std::string::npos) << help.out;
    std::istringstream lines(help.out.substr(start + heading.size()));
    std::vector<std::string> listed;
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name;
        std::string description;
        words >> name >> description;
        EXPECT_FALSE(description.empty()) << line;
        listed.push_back(name);
    }
    EXPECT_EQ(listed, commands) << help.out;
    for (const std::string& command : commands) {
        const ToolRun commandHelp = run({command, "--help"});
        EXPECT_EQ(commandHelp.status, TOOL_EXIT_OK) << command;
        EXPECT_NE(commandHelp.out.find("Usage: rovan-tool " + command + " "), std::string::npos)
            << commandHelp.out;
    }
}

// A failure is one line naming the file and what is wrong with it, status 1, and no file
// written.
TEST_F(ToolTest, FailuresNameTheFileInOneLine) {
    std::filesystem::remove(level(2, "map.cmp"));
    const ToolRun missing = run({"render-map", game, "2", "out.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "rovan-tool: " + level(2, "map.cmp") +
                               " cannot be opened: No such file or directory\n");
    EXPECT_FALSE(test::fileExists("out.png"));

    writeFile("not.tmx", {'<', 'x', '>'});
    const auto before = everyFile();
    const ToolRun damaged = run({"import-map", game, "1", "not.tmx"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(std::count(damaged.err.begin(), damaged.err.end(), '\n'), 1);
    EXPECT_NE(damaged.err.find("not.tmx is damaged"), std::string::npos) << damaged.err;
    EXPECT_EQ(everyFile(), before);
}

TEST_F(ToolTest, ValuesArePrintedAndOnlyTheAssignedOnesWritten) {
    GameValues values{};
    ASSERT_TRUE(readGameValues(game.c_str(), values).ok());
    const std::vector<uint8_t> before = readFile(game + "/XENON2.EXE");

    ToolRun listed = run({"values", game});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 25);
    char line[64] = {};
    std::snprintf(line, sizeof line, "%5d %5u %9u\n", 23, values[23], referenceValues[23]);
    EXPECT_NE(listed.out.find(line), std::string::npos) << listed.out;

    const ToolRun set = run({"values", game, "0=1234", "23=5", "--json"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("{\"index\": 23, \"value\": 5, \"reference\": 6000}"), std::string::npos)
        << set.out;
    std::vector<uint8_t> expected = before;
    expected[GAME_VALUES_OFFSET] = 1234 & 0xFF;
    expected[GAME_VALUES_OFFSET + 1] = 1234 >> 8;
    expected[GAME_VALUES_OFFSET + 46] = 5;
    expected[GAME_VALUES_OFFSET + 47] = 0;
    EXPECT_EQ(readFile(game + "/XENON2.EXE"), expected);

    // An executable too short for the values is refused, listed or set, in one line and before
    // anything is copied or written.
    writeFile(game + "/XENON2.EXE", std::vector<uint8_t>(1000, 7));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"values", game, "1=20", "--backups", "saved"},
          std::vector<std::string>{"values", game, "--backups", "saved"}}) {
        const ToolRun shortFile = run(command);
        EXPECT_EQ(shortFile.status, 1);
        EXPECT_EQ(shortFile.out, "");
        EXPECT_EQ(shortFile.err,
                  "rovan-tool: " + game +
                      "/XENON2.EXE is damaged: it is too short to hold the 24 values "
                      "at offset 116226 (1000 bytes, at least 116274 needed)\n");
        EXPECT_EQ(readFile(game + "/XENON2.EXE"), std::vector<uint8_t>(1000, 7));
        EXPECT_FALSE(std::filesystem::exists("saved"));
    }
}

// Two values commands at the same moment: each reads the values under the lock it writes under,
// so neither change is lost. The commands run in forks of this program; on Windows, which has no
// fork, the lock that keeps two saves apart is shown in this process (FileIo and the savers'
// ASaveWhileAnotherIsUnderWayIsRefused).
#ifndef _WIN32
TEST_F(ToolTest, ValuesSetAtTheSameMomentAreAllKept) {
    constexpr int ROUNDS = 20;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string first = "0=" + std::to_string(100 + round);
        const std::string second = "5=" + std::to_string(500 + round);
        pid_t children[2] = {};
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            ASSERT_GE(children[i], 0);
            if (children[i] == 0) {
                const ToolRun result = run({"values", game, i == 0 ? first : second, "--backups",
                                            "saved-" + std::to_string(i)});
                _exit(result.status);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        GameValues values{};
        ASSERT_TRUE(readGameValues(game.c_str(), values).ok());
        EXPECT_EQ(values[0], 100 + round) << "round " << round;
        EXPECT_EQ(values[5], 500 + round) << "round " << round;
    }
}
#endif

// A save whose folder cannot be synced after the rename has changed the file, but not for sure
// on the disk: it fails and says so, for the tool and the editor's saves alike.
// The folder whose sync fails, by its identity, and how.
sys::EntryStatus failingFolder;
int folderSyncError = 0;

int syncFailingInOneFolder(const char* folder) {
    sys::EntryStatus status;
    if (sys::statusOf(folder, true, status) == 0 && status.device == failingFolder.device &&
        status.inode == failingFolder.inode) {
        return folderSyncError;
    }
    return sys::syncFolder(folder);
}

TEST_F(ToolTest, AFolderThatCannotBeSyncedFailsTheChange) {
    ASSERT_EQ(sys::statusOf(game.c_str(), true, failingFolder), 0);
    for (const int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(error);
        folderSyncError = error;
        const FolderSyncFunction before = folderSync;
        folderSync = syncFailingInOneFolder;
        const std::string value = std::to_string(300 + error);
        const ToolRun result = run({"values", game, "3=" + value, "--backups", "saved"});
        folderSync = before;
        GameValues values{};
        ASSERT_TRUE(readGameValues(game.c_str(), values).ok());
        EXPECT_EQ(std::to_string(values[3]), value);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "rovan-tool: " + game +
                                  "/XENON2.EXE was replaced, but its folder could not be synced "
                                  "to the disk: " +
                                  std::strerror(error) + "\n");
        std::filesystem::remove_all("saved");
    }
}

// A level directory that cannot be listed is named with the listing's own reason.
TEST_F(ToolTest, AFolderThatCannotBeListedIsNamedWithItsReason) {
    const auto before = everyFile();
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        test::ScopedFolderReadFault fault(error);
        const ToolRun result = run({"export-tiles", game, "3", "tiles.png"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(": a folder on the way cannot be listed: " +
                                  std::string(std::strerror(error))),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(everyFile(), before);
}

// The children's address space is limited with setrlimit, which Windows does not have.
#ifndef _WIN32
// The address space of this process now, in bytes (the first field of /proc/self/statm).
size_t addressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// `check` of a large EVENTS.PC and the value save of a large executable stream their files: each
// runs in a child whose address space may grow by 64 MiB, for files of 160 MiB (a file held
// whole would not fit).
TEST_F(ToolTest, LargeFilesAreStreamedNotHeld) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
#endif
    constexpr off_t LARGE_BYTES = off_t{160} * 1024 * 1024;
    constexpr size_t ROOM_BYTES = size_t{64} * 1024 * 1024;
    // Events of zeros, sparse: no end marker, which check reports.
    ASSERT_EQ(::truncate(level(2, "EVENTS.PC").c_str(), LARGE_BYTES), 0);
    std::vector<uint8_t> exe = readFile(game + "/XENON2.EXE");
    exe.resize(static_cast<size_t>(LARGE_BYTES), 0x5A);
    writeFile(game + "/XENON2.EXE", exe);
    exe.clear();
    exe.shrink_to_fit();

    const struct {
        std::vector<std::string> command;
        int status;
    } cases[] = {
        {{"check", game}, 1},
        {{"values", game, "4=444", "--backups", "saved"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlim_t limit = addressSpaceBytes() + ROOM_BYTES;
            const rlimit space{limit, limit};
            if (::setrlimit(RLIMIT_AS, &space) != 0) {
                _exit(100);
            }
            _exit(run(c.command).status);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
    GameValues values{};
    ASSERT_TRUE(readGameValues(game.c_str(), values).ok());
    EXPECT_EQ(values[4], 444);
    EXPECT_EQ(std::filesystem::file_size(game + "/XENON2.EXE"),
              static_cast<uintmax_t>(LARGE_BYTES));
}
#endif

// A sheet taller than a PNG can be is refused with its sides and the columns that would do.
TEST_F(ToolTest, ASheetTooTallForAPngSaysWhy) {
    // 4096 tiles, one a row, would be 65536 pixels high.
    writeFile(level(1, "mods.vga"), std::vector<uint8_t>(4096 * TILE_RECORD_BYTES, 0x11));
    const ToolRun result = run({"export-tiles", game, "1", "tall.png", "--columns", "1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "rovan-tool: tall.png: a sheet of 4096 tiles, 1 a row, would be 65536 "
                          "pixels high, more than the 65535 a PNG holds here; give --columns 2 "
                          "or more\n");
    EXPECT_FALSE(std::filesystem::exists("tall.png"));
    EXPECT_EQ(run({"export-tiles", game, "1", "tall.png", "--columns", "2"}).status, 0);
}

TEST_F(ToolTest, EventStatisticsAreTheEditorsAndApplyIsItsSave) {
    EventStatistics statistics{};
    ASSERT_TRUE(readEventStatistics(game.c_str(), 2, statistics).ok());
    const ToolRun stats = run({"event-stats", game, "3"});
    ASSERT_EQ(stats.status, 0) << stats.err;
    char row[80] = {};
    std::snprintf(row, sizeof row, "%-20s %7d %7d\n", "OFFSET TO WORD 5",
                  statistics.pairs[3].minimum, statistics.pairs[3].maximum);
    EXPECT_NE(stats.out.find(row), std::string::npos) << stats.out;
    EXPECT_NE(
        run({"event-stats", game, "3", "--json"}).out.find("\"label\": \"CHANCE CUT WORD 1\""),
        std::string::npos);

    // The same save on a copy, made the way the editor makes it: the modifications held in
    // their limits (150 becomes 100), the draws from the generator's first value.
    const std::string copy = folder.path + "/copy";
    std::filesystem::copy(game, copy, std::filesystem::copy_options::recursive);
    randomSetState(1);
    SectorModifications held{{150, 20, 30, 5, -2, 10, -100}};
    holdSectorModifications(held);
    GameDirectory copied{copy};
    ASSERT_TRUE(rewriteEventFile(copied, 1, held).ok());
    const std::vector<uint8_t> original = readFile(level(2, "EVENTS.PC"));

    const ToolRun applied =
        run({"apply-events", game, "2", "150", "20", "30", "5", "-2", "10", "-120"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(readFile(level(2, "EVENTS.PC")), readFile(copy + "/s2/EVENTS.PC"));
    EXPECT_NE(readFile(level(2, "EVENTS.PC")), original);
    EXPECT_EQ(readFile(level(2, "EVENTS.OLD")), original);
}

TEST_F(ToolTest, CheckListsWhatIsWrong) {
    const ToolRun clean = run({"check", game});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_NE(clean.out.find("nothing wrong"), std::string::npos);

    std::vector<uint8_t> events = readFile(level(1, "EVENTS.PC"));
    events.resize(events.size() - 4 - 3); // no end marker, and a record cut short
    writeFile(level(1, "EVENTS.PC"), events);
    std::vector<uint8_t> tiles = readFile(level(2, "mods.vga"));
    tiles.resize(tiles.size() - 128 - 5); // a tile fewer, and 123 bytes of a record
    writeFile(level(2, "mods.vga"), tiles);
    LevelMap map{};
    ASSERT_TRUE(readMapFile(level(3, "map.cmp").c_str(), map).ok());
    mapCell(map, 7, 9) = static_cast<uint16_t>(500 << MAP_TILE_SHIFT);
    writeMap(level(3, "map.cmp"), map);
    std::filesystem::remove(level(4, "mods.vga"));
    std::vector<uint8_t> exe = readFile(game + "/XENON2.EXE");
    exe[GAME_VALUES_OFFSET + 6] = 0;
    exe[GAME_VALUES_OFFSET + 7] = 0;
    writeFile(game + "/XENON2.EXE", exe);

    const ToolRun found = run({"check", game});
    EXPECT_EQ(found.status, 1);
    for (const std::string& expected : {
             level(1, "EVENTS.PC") + ": ends inside a record",
             level(1, "EVENTS.PC") + ": has no end marker",
             level(2, "mods.vga") + ": " + std::to_string(tiles.size()) + " bytes, not a whole",
             std::string("sector 3, x 9, y 7 (row 008/300 in the editor): tile 500 is not in"),
             level(4, "mods.vga") + " cannot be opened",
             game + "/XENON2.EXE: value 3 is 0, outside 1 to 9999",
         }) {
        EXPECT_NE(found.out.find(expected), std::string::npos) << expected << "\n" << found.out;
    }
}

// A game directory whose name has letters outside the system's code page (Windows programs get
// the UTF-8 path through the wide calls): the game is found, its files are read and written, and
// so is a file of such a name that the tool writes and reads.
TEST_F(ToolTest, AGameInAFolderOfNonLatinLettersIsFoundReadAndSaved) {
    const std::string named = folder.path + "/\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0";     // Игра
    const std::string tmx = named + "/\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.tmx"; // Карта
    std::filesystem::rename(sys::fsPath(game), sys::fsPath(named));

    const ToolRun checked = run({"check", named});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const std::vector<uint8_t> executable = readFile(named + "/XENON2.EXE");
    const ToolRun saved = run({"values", named, "3=333", "--backups", "saved"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    GameValues values{};
    ASSERT_TRUE(readGameValues(named.c_str(), values).ok());
    EXPECT_EQ(values[3], 333);
    bool copied = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("saved")) {
        copied = copied ||
                 (entry.is_regular_file() && readFile(sys::fromFsPath(entry.path())) == executable);
    }
    EXPECT_TRUE(copied) << "no backup copy of XENON2.EXE as it was";

    const std::vector<uint8_t> before = readFile(named + "/s2/map.cmp");
    ASSERT_EQ(run({"export-map", named, "2", tmx}).status, 0);
    EXPECT_TRUE(test::fileExists(tmx));
    const ToolRun imported = run({"import-map", named, "2", tmx, "--backups", "saved"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(named + "/s2/map.cmp"), before);
}

// A fault repeated thousands of times is shown ten times and counted; a game directory that is
// not there, or holds no XENON2.EXE, is one line.
TEST_F(ToolTest, CheckShowsEachKindOfFaultTenTimesAtMost) {
    LevelMap map{};
    map.cells.fill(static_cast<uint16_t>(900 << MAP_TILE_SHIFT));
    writeMap(level(3, "map.cmp"), map);
    std::vector<uint8_t> exe = readFile(game + "/XENON2.EXE");
    for (size_t i = 0; i < GAME_VALUES_BYTES; ++i) {
        exe[GAME_VALUES_OFFSET + i] = 0;
    }
    writeFile(game + "/XENON2.EXE", exe);

    const ToolRun found = run({"check", game});
    EXPECT_EQ(found.status, 1);
    const auto count = [&found](const std::string& text) {
        size_t n = 0;
        for (size_t at = found.out.find(text); at != std::string::npos;
             at = found.out.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("sector 3, x "), 10u) << found.out;
    EXPECT_EQ(count(": tile 900 is not in"), 10u);
    EXPECT_EQ(
        count("and 5990 more cells of sector 3 naming tiles " + level(3, "mods.vga") + " lacks\n"),
        1u)
        << found.out;
    EXPECT_EQ(count(", outside 1 to 9999"), 10u);
    EXPECT_EQ(count("and 14 more values outside 1 to 9999\n"), 1u) << found.out;
    EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 22);

    const ToolRun missing = run({"check", folder.path + "/nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, folder.path + "/nowhere is not a folder\n");
    std::filesystem::create_directories("empty");
    const ToolRun empty = run({"check", "empty"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "empty holds no XENON2.EXE: it is not the game directory\n");
}

// event-stats and apply-events warn of a damaged EVENTS.PC as check would, and go on as the
// sector table editor does.
TEST_F(ToolTest, EventCommandsWarnOfADamagedEventFile) {
    std::vector<uint8_t> events = readFile(level(2, "EVENTS.PC"));
    events.resize(events.size() - 4 - 3); // no end marker, and a record cut short
    writeFile(level(2, "EVENTS.PC"), events);
    const std::string warnings = "rovan-tool: warning: " + level(2, "EVENTS.PC") +
                                 ": ends inside a record, after " +
                                 std::to_string((events.size() - 7) / 14) +
                                 " whole records\nrovan-tool: warning: " + level(2, "EVENTS.PC") +
                                 ": has no end marker (-1 -1)\n";
    const ToolRun stats = run({"event-stats", game, "2"});
    EXPECT_EQ(stats.status, 0);
    EXPECT_EQ(stats.err, warnings);
    EXPECT_NE(stats.out.find("CHANCE CUT WORD 1"), std::string::npos);
    const ToolRun applied =
        run({"apply-events", game, "2", "0", "0", "0", "5", "0", "0", "0", "--backups", "saved"});
    EXPECT_EQ(applied.status, 0);
    EXPECT_EQ(applied.err, warnings);
    EXPECT_NE(readFile(level(2, "EVENTS.PC")), events);

    // A sound file gives no warning.
    const ToolRun sound = run({"event-stats", game, "3"});
    EXPECT_EQ(sound.err, "");
}

// The picture holds every cell as the editor draws it; a tile the sector lacks shows the missing
// tile's look.
TEST_F(ToolTest, RenderMapDrawsEveryCell) {
    LevelMap map{};
    ASSERT_TRUE(readMapFile(level(1, "map.cmp").c_str(), map).ok());
    mapCell(map, 0, 0) = static_cast<uint16_t>(1000 << MAP_TILE_SHIFT);
    writeMap(level(1, "map.cmp"), map);
    const std::vector<uint8_t> tileFile = readFile(level(1, "mods.vga"));

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const ToolRun rendered =
            run({"render-map", game, "1", "level.png", "--scale", std::to_string(scale)});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        PngImage image;
        ASSERT_TRUE(test::succeeded(readPngFile("level.png", image)));
        ASSERT_TRUE(image.indexed);
        ASSERT_EQ(image.width, 320 * scale);
        ASSERT_EQ(image.height, 4800 * scale);
        uint8_t pixels[TILE_PIXEL_BYTES] = {};
        for (const auto& [row, column] : {std::pair{0, 0}, {150, 7}, {299, 19}, {37, 3}}) {
            const int tile = mapCell(map, row, column) >> MAP_TILE_SHIFT;
            if (static_cast<size_t>(tile) * TILE_RECORD_BYTES < tileFile.size()) {
                decodeTileRecord(tileFile.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile),
                                 pixels);
            } else {
                missingTilePixels(pixels);
            }
            for (int y = 0; y < 16 * scale; ++y) {
                for (int x = 0; x < 16 * scale; ++x) {
                    const size_t at = static_cast<size_t>(row * 16 * scale + y) *
                                          static_cast<size_t>(image.width) +
                                      static_cast<size_t>(column * 16 * scale + x);
                    ASSERT_EQ(image.pixels[at], pixels[static_cast<size_t>(y / scale) * 16 +
                                                       static_cast<size_t>(x / scale)])
                        << "row " << row << " column " << column;
                }
            }
        }
    }
}

// export-map's tileset picture has room for every tile number a cell can hold: those of
// mods.vga in their colour numbers, the others in the missing tile's look, as render-map and the
// editor draw them.
TEST_F(ToolTest, ExportMapsTilesetShowsTheTilesTheSectorLacksAsTheEditorDoes) {
    const std::vector<uint8_t> tileFile = readFile(level(2, "mods.vga"));
    const int count = static_cast<int>(tileFile.size() / TILE_RECORD_BYTES);
    ASSERT_GT(count, 1);
    ASSERT_LT(count, MAP_TILE_LIMIT);
    const ToolRun result = run({"export-map", game, "2", "level.tmx"});
    ASSERT_EQ(result.status, 0) << result.err;
    PngImage sheet;
    ASSERT_TRUE(test::succeeded(readPngFile("level-tiles.png", sheet)));
    ASSERT_TRUE(sheet.indexed);
    ASSERT_EQ(sheet.width, 256);
    ASSERT_EQ(sheet.height, 1024);
    uint8_t missing[TILE_PIXEL_BYTES] = {};
    missingTileColours(missing);
    uint8_t expected[TILE_PIXEL_BYTES] = {};
    for (const int tile : {0, count - 1, count, count + 1, MAP_TILE_LIMIT - 1}) {
        SCOPED_TRACE(tile);
        if (tile < count) {
            decodeTileColours(tileFile.data() + TILE_RECORD_BYTES * static_cast<size_t>(tile),
                              expected);
        } else {
            std::copy(std::begin(missing), std::end(missing), std::begin(expected));
        }
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const size_t at = static_cast<size_t>(tile / 16 * 16 + y) * 256 +
                                  static_cast<size_t>(tile % 16 * 16 + x);
                ASSERT_EQ(sheet.pixels[at], expected[y * 16 + x]) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(ToolTest, MapsAndTilesGoOutAndComeBackByteForByte) {
    const auto before = everyFile();
    ToolRun result = run({"export-map", game, "3", "level.tmx"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* written : {"level.tmx", "level-tiles.png", "level-attributes.png"}) {
        EXPECT_TRUE(test::fileExists(written)) << written;
    }
    result = run({"import-map", game, "3", "level.tmx"});
    ASSERT_EQ(result.status, 0) << result.err;

    result = run({"export-tiles", game, "4", "tiles.png", "--columns", "10"});
    ASSERT_EQ(result.status, 0) << result.err;
    PngImage sheet;
    ASSERT_TRUE(test::succeeded(readPngFile("tiles.png", sheet)));
    EXPECT_EQ(sheet.width, 160);
    EXPECT_EQ(sheet.palette.size(), 16u);
    result = run({"import-tiles", game, "4", "tiles.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(everyFile(), before);

    // A changed cell in the TMX comes back in map.cmp; a refused sheet changes nothing.
    std::string tmx;
    {
        const std::vector<uint8_t> bytes = readFile("level.tmx");
        tmx.assign(bytes.begin(), bytes.end());
    }
    const size_t data = tmx.find("<data encoding=\"csv\">");
    ASSERT_NE(data, std::string::npos);
    const size_t first = tmx.find_first_of("0123456789", data + 21);
    const size_t end = tmx.find(',', first);
    tmx.replace(first, end - first, "8"); // row 0, column 0: tile 7
    writeFile("level.tmx", std::vector<uint8_t>(tmx.begin(), tmx.end()));
    result = run({"import-map", game, "3", "level.tmx"});
    ASSERT_EQ(result.status, 0) << result.err;
    LevelMap map{};
    ASSERT_TRUE(readMapFile(level(3, "map.cmp").c_str(), map).ok());
    EXPECT_EQ(mapCell(map, 0, 0) >> MAP_TILE_SHIFT, 7);

    writeFile("small.png", {});
    const auto now = everyFile();
    result = run({"import-tiles", game, "4", "small.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(everyFile(), now);
}

// The stamp export-map --stamp writes and import-map --unchanged-since takes: the size and the
// digest of map.cmp's bytes.
std::string stampOf(const std::string& path) {
    FileStamp stamp;
    EXPECT_TRUE(test::succeeded(stampFile(path.c_str(), stamp)));
    char text[64] = {};
    std::snprintf(text, sizeof text, "%llu-%016llx%016llx",
                  static_cast<unsigned long long>(stamp.size),
                  static_cast<unsigned long long>(stamp.digestHigh),
                  static_cast<unsigned long long>(stamp.digestLow));
    return text;
}

TmxMap readTmx(const std::string& path) {
    TmxMap map;
    EXPECT_TRUE(test::succeeded(readTiledMapFile(path.c_str(), map)));
    return map;
}

// A map exported with --stamp comes back only while map.cmp is what the stamp says: another
// program's change in between is refused and kept; the import's --stamp says what it left.
TEST_F(ToolTest, ImportUnchangedSinceRefusesAMapFileChangedAfterTheStamp) {
    const std::string map = level(1, "map.cmp");
    const std::string opened = stampOf(map);
    ASSERT_EQ(run({"export-map", game, "1", "level.tmx", "--stamp"}).status, 0);
    EXPECT_EQ(readTmx("level.tmx").stamp, opened);
    // Without --stamp the map holds none, as before.
    ASSERT_EQ(run({"export-map", game, "1", "plain.tmx"}).status, 0);
    EXPECT_EQ(readTmx("plain.tmx").stamp, "");

    // Another program writes map.cmp: the same cells, one byte more at its end, which the game
    // ignores but the stamp does not.
    std::vector<uint8_t> other = readFile(map);
    other.push_back(0);
    writeFile(map, other);
    const auto before = everyFile();
    ToolRun refused = run({"import-map", game, "1", "level.tmx", "--unchanged-since", opened});
    EXPECT_EQ(refused.status, TOOL_EXIT_FAILURE);
    EXPECT_NE(refused.err.find("map.cmp has changed since it was read: another program wrote it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(everyFile(), before);

    // A stamp that is no stamp is refused before anything is read.
    for (const std::string& wrong :
         {std::string("5565"), "x-" + opened.substr(opened.find('-') + 1), opened + "0",
          opened.substr(0, opened.size() - 1) + "g", "-" + opened.substr(opened.find('-') + 1)}) {
        refused = run({"import-map", game, "1", "level.tmx", "--unchanged-since", wrong});
        EXPECT_EQ(refused.status, TOOL_EXIT_FAILURE) << wrong;
        EXPECT_NE(refused.err.find("not a stamp as export-map --stamp writes it"),
                  std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(everyFile(), before);

    // Stamped again, the import goes through and says what it left.
    const ToolRun now =
        run({"import-map", game, "1", "level.tmx", "--unchanged-since", stampOf(map), "--stamp"});
    ASSERT_EQ(now.status, 0) << now.err;
    EXPECT_EQ(now.out, stampOf(map) + "\n");
    // The level's own bytes again, without the other program's extra byte.
    EXPECT_EQ(stampOf(map), opened);

    // JSON maps carry no stamp.
    refused = run({"export-map", game, "1", "level.tmj", "--stamp"});
    EXPECT_EQ(refused.status, TOOL_EXIT_FAILURE);
    EXPECT_NE(refused.err.find("TMX maps only"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists("level.tmj"));
}

// With --pictures the tileset pictures go into a folder of their own, named by their content and
// in the map by absolute path: two exports of one sector share them, another sector's tiles get
// a name of their own, and the pictures are those export-map writes beside a map.
TEST_F(ToolTest, ExportMapPicturesAreNamedByTheirContent) {
    ASSERT_EQ(run({"export-map", game, "1", "a.tmx", "--pictures", "pictures"}).status, 0);
    ASSERT_EQ(run({"export-map", game, "1", "b.tmx", "--pictures", "pictures"}).status, 0);
    ASSERT_EQ(run({"export-map", game, "2", "c.tmx", "--pictures", "pictures"}).status, 0);
    ASSERT_EQ(run({"export-map", game, "1", "plain.tmx"}).status, 0);
    const TmxMap a = readTmx("a.tmx");
    const TmxMap b = readTmx("b.tmx");
    const TmxMap c = readTmx("c.tmx");
    ASSERT_EQ(a.tilesets.size(), 2u);
    const std::string pictures = sys::currentFolder() + "/pictures/";
    EXPECT_EQ(a.tilesets[0].image.rfind(pictures + "tiles-", 0), 0u) << a.tilesets[0].image;
    EXPECT_EQ(a.tilesets[1].image.rfind(pictures + "attributes-", 0), 0u) << a.tilesets[1].image;
    EXPECT_EQ(b.tilesets[0].image, a.tilesets[0].image);
    EXPECT_NE(c.tilesets[0].image, a.tilesets[0].image);
    EXPECT_EQ(c.tilesets[1].image, a.tilesets[1].image);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("pictures")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(readFile(a.tilesets[0].image), readFile("plain-tiles.png"));
    EXPECT_EQ(readFile(a.tilesets[1].image), readFile("plain-attributes.png"));
    // Only the map is written beside it.
    EXPECT_FALSE(std::filesystem::exists("a-tiles.png"));
}

// The extension goes where it is asked, with the line that names the tool holding this program's
// absolute path, the rest as tiled/rovan.js holds it; the tool says where it put it.
TEST_F(ToolTest, TiledExtensionNamesThisTool) {
    const std::string source = TILED_EXTENSION_SOURCE;
    ASSERT_NE(source.find(TILED_EXTENSION_TOOL_LINE), std::string::npos);
    EXPECT_NE(source.find("tiled.registerMapFormat("), std::string::npos);
    const ToolRun result = run({"tiled-extension", "ext/rovan"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("ext/rovan/rovan.js: the Tiled extension, which runs ", 0), 0u)
        << result.out;
    const std::vector<uint8_t> written = readFile("ext/rovan/rovan.js");
    std::string expected = source;
    std::string program = sys::programFile();
    ASSERT_TRUE(sys::isAbsolutePath(program));
    std::string quoted;
    for (const char c : program) {
        quoted += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    }
    expected.replace(expected.find(TILED_EXTENSION_TOOL_LINE),
                     std::strlen(TILED_EXTENSION_TOOL_LINE),
                     "var ROVAN_TOOL = \"" + quoted + "\";");
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
}

#ifndef _WIN32
// Without DIR, Tiled's extensions folder below XDG_CONFIG_HOME, made as needed.
TEST_F(ToolTest, TiledExtensionGoesWhereTiledLooks) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = old != nullptr ? old : "";
    const std::string settings = folder.path + "/settings";
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    const ToolRun result = run({"tiled-extension"});
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string file = settings + "/tiled/extensions/rovan/rovan.js";
    EXPECT_EQ(result.out.rfind(file + ": ", 0), 0u) << result.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}
#endif

// --- The events as a table ---

std::string textOf(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every file below `folder` whose bytes are `bytes`.
bool holdsCopyOf(const std::string& folder, const std::vector<uint8_t>& bytes) {
    if (!std::filesystem::exists(folder)) {
        return false;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && readFile(sys::fromFsPath(entry.path())) == bytes) {
            return true;
        }
    }
    return false;
}

// A table exported and imported as it is, CSV, JSON or CSV as a spreadsheet saves it, gives the
// file back byte for byte and writes nothing: inactive events, records behind the end marker, a
// record cut short after it, and a file without an end marker that ends inside a record.
TEST_F(ToolTest, EventTablesGoOutAndComeBackByteForByte) {
    std::vector<uint8_t> second = readFile(level(2, "EVENTS.PC"));
    const std::vector<uint8_t> behind = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0xFF, 0xFF, 9};
    second.insert(second.end(), behind.begin(), behind.end());
    writeFile(level(2, "EVENTS.PC"), second);
    std::vector<uint8_t> third = readFile(level(3, "EVENTS.PC"));
    third.resize(third.size() - 4); // no end marker
    third.insert(third.end(), {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70});
    writeFile(level(3, "EVENTS.PC"), third);
    const auto before = everyFile();

    for (const int sector : {1, 2, 3}) {
        const std::string table = "events" + std::to_string(sector);
        ASSERT_EQ(run({"export-events", game, std::to_string(sector), table + ".csv"}).status, 0);
        ASSERT_EQ(
            run({"export-events", game, std::to_string(sector), table + ".json", "--json"}).status,
            0);
        // As a spreadsheet saves it: a byte-order mark, `;`, CRLF and every field quoted.
        std::string spreadsheet = "\xEF\xBB\xBF\"";
        for (const char c : textOf(readFile(table + ".csv"))) {
            spreadsheet += c == ',' ? "\";\"" : c == '\n' ? "\"\r\n\"" : std::string(1, c);
        }
        spreadsheet.pop_back();
        writeText(table + "-saved.csv", spreadsheet);
        for (const std::string& name : {table + ".csv", table + ".json", table + "-saved.csv"}) {
            SCOPED_TRACE(name);
            const ToolRun imported =
                run({"import-events", game, std::to_string(sector), name, "--backups", "saved"});
            EXPECT_EQ(imported.status, 0);
            EXPECT_EQ(imported.err, "rovan-tool: " + level(sector, "EVENTS.PC") +
                                        " already holds this; nothing was written\n");
            EXPECT_EQ(everyFile(), before);
            EXPECT_FALSE(std::filesystem::exists(level(sector, "EVENTS.OLD")));
            EXPECT_FALSE(holdsCopyOf("saved", readFile(level(sector, "EVENTS.PC"))));
        }
    }
    EXPECT_NE(textOf(readFile("events2.csv"))
                  .find("#end\n#tail:0100020003000400050006000700\n"
                        "#tail:ffff09\n"),
              std::string::npos);
    EXPECT_NE(textOf(readFile("events3.csv")).find("\n#tail:10203040506070\n"), std::string::npos);
}

// One word edited in the table changes its two bytes and nothing else; EVENTS.OLD holds the file
// before, and the backups a copy of it.
TEST_F(ToolTest, AnEditedWordChangesItsTwoBytesAndEventsOldKeepsTheFileBefore) {
    const std::vector<uint8_t> before = readFile(level(1, "EVENTS.PC"));
    ASSERT_EQ(run({"export-events", game, "1", "events.csv"}).status, 0);
    std::string table = textOf(readFile("events.csv"));
    // The third line is the second event: its word 2, the third field, becomes -1234.
    size_t at = 0;
    for (int line = 0; line < 2; ++line) {
        at = table.find('\n', at) + 1;
    }
    const size_t fieldStart = table.find(',', table.find(',', at) + 1) + 1;
    table.replace(fieldStart, table.find(',', fieldStart) - fieldStart, "-1234");
    writeText("events.csv", table);

    const ToolRun imported = run({"import-events", game, "1", "events.csv", "--backups", "saved"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    std::vector<uint8_t> expected = before;
    const auto word = static_cast<uint16_t>(-1234);
    expected[14 + 4] = static_cast<uint8_t>(word & 0xFF);
    expected[14 + 5] = static_cast<uint8_t>(word >> 8);
    EXPECT_EQ(readFile(level(1, "EVENTS.PC")), expected);
    EXPECT_EQ(readFile(level(1, "EVENTS.OLD")), before);
    EXPECT_TRUE(holdsCopyOf("saved", before));
    EXPECT_EQ(test::folderEntries(game + "/s1"),
              (std::vector<std::string>{"EVENTS.OLD", "EVENTS.PC", "map.cmp", "mods.vga"}));
}

// A refused table names the file, line and column in one line, and nothing is changed or copied.
TEST_F(ToolTest, ARefusedEventTableChangesNothing) {
    const std::string header = std::string(EVENT_TABLE_HEADER) + "\n";
    const struct {
        std::string table;
        std::string why;
    } cases[] = {
        {header + "1,2,40000,4,5,6,7\n",
         "line 2, column 3 (word2): \"40000\" is outside -32768 to 32767"},
        {header + "1,2,3,4,5,6,7\n1,2,3,4.5,5,6,7\n",
         "line 3, column 4 (word3): \"4.5\" is not a whole number"},
        {header + "1,2,3,4,5,6\n", "line 2, column 7 (word6): 6 fields, where an event has 7"},
        {header + "-1,-1,3,4,5,6,7\n#end\n",
         "line 2, column 1 (position): position -1 and activity -1 are the end marker, which "
         "would end the file here"},
        {header + "#end\n#tail:12z4\n",
         "line 3, column 1 (position): a tail line holds \"z\", which is no hexadecimal digit"},
        {"[\n{\"end\": true},\n{\"position\": 1, \"activity\": 2, \"word2\": 3, \"word3\": 4, "
         "\"word4\": 5, \"word5\": 6, \"word6\": 7}\n]",
         "line 3, column 1: an event after #end: the records behind the end marker travel in "
         "the tail"},
    };
    const auto before = everyFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        writeText("table.csv", c.table);
        const ToolRun imported =
            run({"import-events", game, "4", "table.csv", "--backups", "saved"});
        EXPECT_EQ(imported.status, 1);
        EXPECT_EQ(imported.err, "rovan-tool: table.csv: " + c.why + "\n");
        EXPECT_EQ(everyFile(), before);
        EXPECT_FALSE(std::filesystem::exists("saved"));
    }
    const ToolRun missing = run({"import-events", game, "4", "none.csv", "--backups", "saved"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "rovan-tool: none.csv cannot be opened: No such file or directory\n");
    EXPECT_EQ(everyFile(), before);
}

} // namespace
} // namespace rovan
