// Backup copies of game files: made once a run before the first change, kept in ROVAN's own
// folder, the newest run folders kept; a copy that cannot be made stops the change, in the
// editor's screens and in rovan-tool.
#include "app/backup_box.h"
#include "app/game_value_editor.h"
#include "app/map_editor.h"
#include "app/sector_editor.h"
#include "base/backup.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/game_files.h"
#include "base/system.h"
#include "formats/catalogue.h"
#include "formats/event_file.h"
#include "formats/game_values.h"
#include "formats/map_file.h"
#include "formats/sector_table.h"
#include "formats/tile_set.h"
#include "test_support.h"
#include "tool/tool.h"
#include "ui/headless/headless.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovan {
namespace {

// The variable that names the user's data folder (sys::userDataFolder).
#ifdef _WIN32
constexpr const char* DATA_HOME = "LOCALAPPDATA";
#else
constexpr const char* DATA_HOME = "XDG_DATA_HOME";
#endif

// Sets the environment variable `name` to `value`, or unsets it for nullptr.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    // An empty value unsets; the C runtime passes the change on to the process's environment.
    ASSERT_EQ(_putenv_s(name, value != nullptr ? value : ""), 0) << name;
#else
    if (value != nullptr) {
        ASSERT_EQ(::setenv(name, value, 1), 0) << name;
    } else {
        ASSERT_EQ(::unsetenv(name), 0) << name;
    }
#endif
}

// rovan-tool copies game files into the user's own data folder unless told otherwise: every test
// of this program gets a data folder of its own, so none writes into the real one.
class PrivateDataHome : public ::testing::Environment {
  public:
    void SetUp() override {
#ifdef _WIN32
        // A death test's statement runs in a new process of this program (on Windows), which
        // takes the folder of the process that started it; that one removes it.
        const char* inherited = std::getenv(FOLDER_VARIABLE);
        if (inherited != nullptr && *inherited != '\0') {
            setVariable(DATA_HOME, inherited);
            return;
        }
#endif
        folder = test::makeTemporaryFolder("rovan-data");
        ASSERT_NE(folder, "");
        setVariable(DATA_HOME, folder.c_str());
#ifdef _WIN32
        setVariable(FOLDER_VARIABLE, folder.c_str());
#endif
    }
    void TearDown() override {
        if (folder.empty()) {
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(sys::fsPath(folder), error);
    }

  private:
#ifdef _WIN32
    static constexpr const char* FOLDER_VARIABLE = "ROVAN_TEST_DATA_HOME";
#endif
    std::string folder;
};

[[maybe_unused]] ::testing::Environment* const privateDataHome =
    ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

// The clock that names run folders in these tests.
std::time_t testNow = 0;
std::time_t testClock() {
    return testNow;
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

const std::time_t T0 = localTime(2026, 12, 17, 6, 15, 2);
constexpr std::time_t DAY_S = 86400;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

bool isFolder(const std::string& path) {
    return std::filesystem::is_directory(std::filesystem::symlink_status(path));
}

// The run folders in `root`, sorted.
std::vector<std::string> runFolders(const std::string& root = BACKUP_FOLDER_NAME) {
    std::vector<std::string> runs;
    if (!isFolder(root)) {
        return runs;
    }
    for (const std::string& name : test::folderEntries(root)) {
        if (isBackupRunName(name) && isFolder(std::string(root).append("/").append(name))) {
            runs.push_back(name);
        }
    }
    return runs;
}

// --- The copies themselves ---

class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testNow = T0;
        run.now = testClock;
        std::filesystem::create_directories("game/S1");
        test::writeFile(mapPath, bytesOf("map before"));
        test::writeFile("game/XENON2.EXE", bytesOf("executable before"));
    }

    // A change of `relativePath` below `directory` to `content`, through the one room that
    // changes game files, with the copies of `backups`.
    static FileResult change(BackupRun& backups, const std::string& relativePath,
                             const std::string& content, const std::string& directory = "game") {
        GameDirectory game{directory, &backups};
        GameFileChange fileChange;
        fileChange.relativePath = relativePath;
        const std::vector<uint8_t> bytes = bytesOf(content);
        return replaceGameFile(game, fileChange, bytes.data(), bytes.size());
    }

    test::ScopedWorkFolder folder;
    BackupRun run;
    const std::string mapPath = "game/S1/Map.CMP";
    const std::string mapName = "s1\\map.cmp";
};

// The first copy ever taken of a file of the game "game", kept in "first".
std::string firstCopy(const std::string& below) {
    return firstCopiesFolder(BACKUP_FOLDER_NAME, "game") + "/" + below;
}

TEST(BackupNames, RunFoldersAreNamedByLocalTimeAndOnlySuchNamesCount) {
    EXPECT_EQ(backupRunName(T0), "2026-12-17_061502");
    const struct {
        const char* name;
        bool run;
    } cases[] = {
        {"2026-12-17_061502", true},
        {"2026-12-17_061502-2", true},
        {"2026-12-17_061502-99", true},
        {"2026-12-17_061502-1", false},
        {"2026-12-17_061502-02", false},
        {"2026-12-17_061502-100", false},
        {"2026-12-17_061502-", false},
        {"2026-12-17_061502.txt", false},
        {"2026-12-17-061502", false},
        {"2026-12-17_06150", false},
        {"2026-12-17_06150x", false},
        {"notes", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBackupRunName(c.name), c.run) << c.name;
    }
}

TEST_F(BackupTest, EachFileIsCopiedBeforeTheRunFirstChangesIt) {
    const std::string runName = backupRunName(T0);
    FileResult changed = change(run, mapName, "map 1");
    ASSERT_TRUE(changed.ok()) << changed.path;
    // The path below the game directory as it is on disk; the run folder names its game.
    EXPECT_EQ(changed.backup, "backups/" + runName + "/S1/Map.CMP");
    EXPECT_EQ(changed.path, mapPath);
    EXPECT_EQ(test::readFile(changed.backup), bytesOf("map before"));
    EXPECT_EQ(test::readFile("backups/" + runName + "/" + BACKUP_GAME_MARK_NAME),
              bytesOf(backupGameKey("game") + "\n"));
    EXPECT_EQ(test::readFile(mapPath), bytesOf("map 1"));

    // Later changes of the same run: no new copy, the first one stays as it was.
    testNow = T0 + 5;
    changed = change(run, mapName, "map 2");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "");
    EXPECT_EQ(test::readFile("backups/" + runName + "/S1/Map.CMP"), bytesOf("map before"));

    // Another file of the run goes into the same run folder; a missing one needs no copy.
    changed = change(run, GAME_EXECUTABLE_NAME, "executable 1");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "backups/" + runName + "/XENON2.EXE");
    std::filesystem::create_directories("game/s5");
    changed = change(run, "s5\\EVENTS.PC", "events");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "");
    EXPECT_EQ(runFolders(), std::vector<std::string>{runName});
    EXPECT_EQ(test::folderEntries("backups/" + runName),
              (std::vector<std::string>{BACKUP_GAME_MARK_NAME, "S1", "XENON2.EXE"}));

    // Another program changes the map: the run copies that version before it writes over it,
    // into a run folder of its own, as the first one holds the map already.
    test::writeFile(mapPath, bytesOf("map by another program"));
    changed = change(run, mapName, "map 3");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "backups/" + backupRunName(T0 + 5) + "/S1/Map.CMP");
    EXPECT_EQ(test::readFile(changed.backup), bytesOf("map by another program"));
    EXPECT_EQ(test::readFile("backups/" + runName + "/S1/Map.CMP"), bytesOf("map before"));

    // A new run in the same second gets a folder of its own and copies the file as it is now.
    BackupRun next;
    next.now = testClock;
    testNow = T0;
    changed = change(next, mapName, "map 4");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "backups/" + runName + "-2/S1/Map.CMP");
    EXPECT_EQ(test::readFile(changed.backup), bytesOf("map 3"));

    // A run that moves to another game directory keeps its copies apart from the first one's.
    std::filesystem::create_directories("other/s1");
    test::writeFile("other/s1/map.cmp", bytesOf("the other game's map"));
    changed = change(next, mapName, "other map", "other");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.backup, "backups/" + runName + "-3/s1/map.cmp");
    EXPECT_EQ(test::readFile(changed.backup), bytesOf("the other game's map"));

    // The first copy ever taken of each file of each game stays as it was.
    EXPECT_EQ(test::readFile(firstCopy("S1/Map.CMP")), bytesOf("map before"));
    EXPECT_EQ(test::readFile(firstCopy("XENON2.EXE")), bytesOf("executable before"));
    EXPECT_EQ(test::readFile(firstCopiesFolder(BACKUP_FOLDER_NAME, "other") + "/s1/map.cmp"),
              bytesOf("the other game's map"));
    EXPECT_NE(firstCopiesFolder(BACKUP_FOLDER_NAME, "other"),
              firstCopiesFolder(BACKUP_FOLDER_NAME, "game"));
}

// A change to the content the file holds already writes nothing and copies nothing: the file
// keeps its inode and time.
TEST_F(BackupTest, AChangeToTheSameBytesWritesNothing) {
    sys::EntryStatus before;
    ASSERT_EQ(sys::statusOf(mapPath.c_str(), true, before), 0);
    const FileResult same = change(run, mapName, "map before");
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.backup, "");
    sys::EntryStatus after;
    ASSERT_EQ(sys::statusOf(mapPath.c_str(), true, after), 0);
    EXPECT_EQ(after.device, before.device);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.modifiedNs, before.modifiedNs);
    EXPECT_FALSE(std::filesystem::exists("backups"));
    EXPECT_EQ(test::folderEntries("game/S1"), std::vector<std::string>{"Map.CMP"});

    // One byte more, or one less, or one other, is a change.
    for (const char* content : {"map before!", "map befor", "map bEfor"}) {
        const FileResult changed = change(run, mapName, content);
        ASSERT_TRUE(changed.ok());
        EXPECT_FALSE(changed.unchanged) << content;
        EXPECT_EQ(test::readFile(mapPath), bytesOf(content));
    }
}

TEST_F(BackupTest, ACopyThatCannotBeMadeIsReportedAndLeavesNothing) {
    std::optional<test::ScopedWriteFault> writeFault;
    std::optional<test::ScopedReadFault> readFault;
    const std::string copy = "backups/" + backupRunName(T0) + "/S1/Map.CMP";
    // The new content is written first, then the run folder's mark, then the copy.
    const size_t beforeTheCopy = std::string("new").size() + backupGameKey("game").size() + 1;
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
        FileFault fault;
        FileStep step;
    } cases[] = {
        {"a write of the copy fails", [&] { writeFault.emplace(beforeTheCopy); },
         [&] { writeFault.reset(); }, FileFault::WriteFailed, FileStep::Backup},
        {"the game file cannot be read", [&] { readFault.emplace(4); }, [&] { readFault.reset(); },
         FileFault::ReadFailed, FileStep::Read},
        {"the folder of backups is a file", [] { test::writeFile("backups", {}); },
         [] { std::filesystem::remove("backups"); }, FileFault::NotCreated, FileStep::Backup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("backups");
        BackupRun fresh;
        fresh.now = testClock;
        c.make();
        const FileResult changed = change(fresh, mapName, "new");
        c.undo();
        EXPECT_EQ(changed.fault, c.fault);
        EXPECT_EQ(changed.step, c.step);
        EXPECT_EQ(changed.path, mapPath);
        EXPECT_EQ(changed.backup, c.step == FileStep::Backup ? copy : "");
        // No copy, no temporary file, no run folder without a copy, and the file as it was.
        EXPECT_TRUE(runFolders().empty());
        EXPECT_EQ(test::readFile(mapPath), bytesOf("map before"));
        EXPECT_EQ(test::folderEntries("game/S1"), std::vector<std::string>{"Map.CMP"});

        // The file was not taken for copied: the next change of the run copies it.
        const FileResult again = change(fresh, mapName, "new");
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(test::readFile(copy), bytesOf("map before"));
        test::writeFile(mapPath, bytesOf("map before"));
    }
}

TEST_F(BackupTest, TheTwentyNewestRunFoldersAndTheFirstCopiesStay) {
    // 25 older runs, a day apart, each holding a copy.
    std::vector<std::string> older;
    for (int day = 1; day <= 25; ++day) {
        older.push_back(backupRunName(T0 - day * DAY_S));
        std::filesystem::create_directories("backups/" + older.back() + "/s1");
        test::writeFile("backups/" + older.back() + "/s1/map.cmp", {1});
    }
    // What is not a run folder stays, however old its name: a file, folders of other names, and
    // (where the system has symbolic links) a link named like the oldest run, with what it
    // points to.
    test::writeFile("backups/2000-01-01_000000.txt", {2});
    std::filesystem::create_directories("backups/notes");
    std::filesystem::create_directories("backups/2000-01-01_000000-x");
    std::filesystem::create_directories("elsewhere");
    test::writeFile("elsewhere/keep", {3});
#ifndef _WIN32
    std::filesystem::create_directory_symlink("../elsewhere", "backups/2000-01-01_000000");
#endif

    ASSERT_TRUE(change(run, mapName, "map 1").ok());
    std::vector<std::string> expected(older.begin(), older.begin() + BACKUP_RUNS_KEPT - 1);
    expected.push_back(backupRunName(T0));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(runFolders(), expected);
    std::vector<const char*> kept = {"2000-01-01_000000.txt", "notes", "2000-01-01_000000-x",
                                     BACKUP_FIRST_FOLDER_NAME};
#ifndef _WIN32
    kept.push_back("2000-01-01_000000");
#endif
    for (const char* name : kept) {
        EXPECT_TRUE(std::filesystem::exists(
            std::filesystem::symlink_status(std::string("backups/") + name)))
            << name;
    }
    EXPECT_EQ(test::readFile("elsewhere/keep"), std::vector<uint8_t>{3});

    // A run whose clock names it older than all the others still keeps its own folder, and the
    // 19 newest others.
    testNow = T0 - 100 * DAY_S;
    BackupRun early;
    early.now = testClock;
    ASSERT_TRUE(change(early, mapName, "map 2").ok());
    const std::vector<std::string> runs = runFolders();
    EXPECT_EQ(runs.size(), static_cast<size_t>(BACKUP_RUNS_KEPT));
    EXPECT_EQ(runs.front(), backupRunName(testNow));
    EXPECT_FALSE(std::filesystem::exists("backups/" + older[BACKUP_RUNS_KEPT - 2]));
    EXPECT_TRUE(std::filesystem::exists("backups/" + backupRunName(T0)));

    // 25 more runs, each changing the map: the map as it was before the first change ever is
    // still there.
    for (int i = 1; i <= 25; ++i) {
        testNow = T0 + i * DAY_S;
        BackupRun later;
        later.now = testClock;
        ASSERT_TRUE(change(later, mapName, "map of run " + std::to_string(i)).ok());
    }
    EXPECT_EQ(runFolders().size(), static_cast<size_t>(BACKUP_RUNS_KEPT));
    EXPECT_FALSE(std::filesystem::exists("backups/" + backupRunName(T0)));
    EXPECT_EQ(test::readFile(firstCopy("S1/Map.CMP")), bytesOf("map before"));
}

// Temporary files that a change or a copy left when it was killed go with the next change in
// that folder; files of any other name stay.
TEST_F(BackupTest, TemporaryFilesOfAKilledChangeAreRemovedByTheNext) {
    ASSERT_TRUE(change(run, mapName, "map 1").ok());
    const std::string runFolder = "backups/" + backupRunName(T0);
    const std::vector<std::string> stale = {
        "game/S1/Map.CMP.a1B2c3",         "game/S1/MODS.VGA.Zz9Yy8",
        "game/S1/EVENTS.OLD.qwerty",      "game/S1/events.new",
        "game/XENON2.EXE.000000",         runFolder + "/S1/Map.CMP.x1y2z3",
        runFolder + "/.rovan-game.abc123"};
    const std::vector<std::string> kept = {
        "game/S1/notes.txt.a1b2c3", "game/S1/Map.CMP.toolong7", "game/S1/Map.CMP.ab-12c",
        "game/S1/level.tmx",        "game/S1/map.cmp.a1b2c",    runFolder + "/S1/notes.abcdef"};
    for (const std::string& path : stale) {
        test::writeFile(path, {7});
    }
    for (const std::string& path : kept) {
        test::writeFile(path, {8});
    }
    // A folder of a temporary file's name is never taken away.
    std::filesystem::create_directories("game/S1/map.cmp.folder");

    testNow = T0 + 60;
    BackupRun next;
    next.now = testClock;
    ASSERT_TRUE(change(next, mapName, "map 2").ok());
    ASSERT_TRUE(change(next, GAME_EXECUTABLE_NAME, "executable 2").ok());
    for (const std::string& path : stale) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::is_directory("game/S1/map.cmp.folder"));
}

// --- In the editor's screens ---

using test::Key;
using test::push;
using namespace test::keys;

constexpr Key SAVE{false, KEY_SMALL_S};
// With Caps Lock on, "s" is "S", the code of Delete: it clears the map cell under the cursor.
constexpr Key CAPITAL_S{false, 'S'};
constexpr Key RIGHT{true, KEY_RIGHT};
constexpr Key ANY_KEY{false, ' '};

constexpr int SECTOR_X = 39;
constexpr int SECTOR_Y = 75;
constexpr int VALUES_X = 51;
constexpr int VALUES_Y = 80;

std::vector<uint8_t> mapOfTile(int tile) {
    LevelMap map{};
    map.cells.fill(static_cast<uint16_t>(tile << MAP_TILE_SHIFT));
    std::vector<uint8_t> bytes;
    encodeMapFile(map, bytes);
    return bytes;
}

std::vector<uint8_t> eventFile() {
    const int16_t records[2][EVENT_WORD_COUNT] = {{1600, 5, 20, 7, 150, 100, 12},
                                                  {3300, 9, 33, 8, 160, 120, 17}};
    std::vector<uint8_t> bytes(2 * size_t{EVENT_RECORD_BYTES} + EVENT_END_MARKER_BYTES);
    for (size_t i = 0; i < 2; ++i) {
        EventRecord record;
        std::copy(std::begin(records[i]), std::end(records[i]), record.words);
        encodeEventRecord(record, bytes.data() + i * size_t{EVENT_RECORD_BYTES});
    }
    encodeEventEndMarker(bytes.data() + 2 * size_t{EVENT_RECORD_BYTES});
    return bytes;
}

class BackupScreenTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        std::vector<std::string> texts = test::sampleTexts();
        texts[CATALOGUE_FILE_NOT_OPENED] = "O%s";
        texts[CATALOGUE_MAP_SAVED] = "K%s";
        texts.resize(CATALOGUE_ENTRIES, "");
        texts[CATALOGUE_WRITE_INCOMPLETE] = "W%s";
        texts[CATALOGUE_BACKUP_FAILED] = "C%s";
        ASSERT_NO_FATAL_FAILURE(useTexts(texts));
        for (Dialog* dialog : {&mapEditorDialog, &sectorDialog, &gameValueDialog}) {
            dialog->focused = dialog->first;
        }
        // Level directories in the letter case the copies keep.
        std::filesystem::create_directories(game + "/S2");
        std::filesystem::create_directories(game + "/s3");
        test::writeFile(mapPath, mapOfTile(1));
        test::writeFile(game + "/S2/MODS.vga", std::vector<uint8_t>(2 * TILE_RECORD_BYTES));
        test::writeFile(eventsPath, eventFile());
        std::vector<uint8_t> executable(GAME_VALUES_OFFSET + GAME_VALUES_BYTES, 7);
        test::writeFile(executablePath, executable);
        newRun(T0);
    }
    void TearDown() override {
        startBackupRun();
        ScreenTest::TearDown();
        for (Dialog* dialog : {&mapEditorDialog, &sectorDialog, &gameValueDialog}) {
            dialog->focused = dialog->first;
        }
    }

    // What runProgram does at its start, with the test's clock.
    static void newRun(std::time_t now) {
        testNow = now;
        startBackupRun();
        programBackups().now = testClock;
    }

    int runMap() { return runMapEditor(mapEditorDialog, game.c_str(), 1); }
    int runSector() {
        return runSectorEditor(sectorDialog, game.c_str(), table, 2, SECTOR_X, SECTOR_Y);
    }
    int runValues() {
        return runGameValueEditor(gameValueDialog, game.c_str(), VALUES_X, VALUES_Y);
    }

    std::string game = folder.path + "/game";
    std::string mapPath = game + "/S2/Map.CMP";
    std::string eventsPath = game + "/s3/EVENTS.PC";
    std::string executablePath = game + "/XENON2.EXE";
    SectorTable table{};
};

TEST_F(BackupScreenTest, TheMapIsCopiedBeforeTheRunsFirstSaveAndNotAgain) {
    const std::vector<uint8_t> original = test::readFile(mapPath);
    uint8_t firstAccent = 0;
    std::string firstText;
    uint8_t secondAccent = 0;
    std::string secondText;
    std::vector<uint8_t> afterFirst;
    push(CAPITAL_S);
    test::pushKeyAndReadBox(SAVE, firstAccent, firstText);
    headlessPushAction([&] { afterFirst = test::readFile(mapPath); });
    push(RIGHT);
    push(CAPITAL_S);
    test::pushKeyAndReadBox(SAVE, secondAccent, secondText);
    push(ESC);
    EXPECT_EQ(runMap(), 1);

    EXPECT_EQ(firstAccent, ACCENT_CONFIRMATION);
    EXPECT_EQ(firstText, "K" + mapPath);
    EXPECT_EQ(secondText, "K" + mapPath);
    const std::vector<uint8_t> afterRun = test::readFile(mapPath);
    EXPECT_NE(afterFirst, original);
    EXPECT_NE(afterRun, afterFirst);
    const std::string first = backupRunName(T0);
    EXPECT_EQ(runFolders(), std::vector<std::string>{first});
    EXPECT_EQ(test::folderEntries("backups/" + first + "/S2"), std::vector<std::string>{"Map.CMP"});
    EXPECT_EQ(test::readFile("backups/" + first + "/S2/Map.CMP"), original);

    // The next start of the program copies the map as the last run left it.
    newRun(T0 + 60);
    push(RIGHT);
    push(RIGHT);
    push(CAPITAL_S);
    push(SAVE);
    push(ANY_KEY);
    push(ESC);
    EXPECT_EQ(runMap(), 1);
    const std::string second = backupRunName(T0 + 60);
    EXPECT_EQ(runFolders(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(test::readFile("backups/" + second + "/S2/Map.CMP"), afterRun);
}

// EVENTS.OLD holds the file before the last save only; the copy holds it before the run.
TEST_F(BackupScreenTest, TheEventsBeforeTheRunSurviveRepeatedSaves) {
    const std::vector<uint8_t> original = test::readFile(eventsPath);
    table.rows[2].values[3] = 5; // an offset added to word 5 of every active event
    std::vector<uint8_t> afterFirst;
    uint8_t accent = 0;
    std::string text;
    test::pushKeyAndReadBox(SAVE, accent, text);
    headlessPushAction([&] { afterFirst = test::readFile(eventsPath); });
    push(SAVE);
    push(ANY_KEY);
    push(ESC);
    EXPECT_EQ(runSector(), 1);

    EXPECT_EQ(accent, ACCENT_CONFIRMATION);
    EXPECT_NE(afterFirst, original);
    EXPECT_EQ(test::readFile(game + "/s3/EVENTS.OLD"), afterFirst);
    EXPECT_EQ(test::readFile("backups/" + backupRunName(T0) + "/s3/EVENTS.PC"), original);
}

// A copy that cannot be made stops the save, and the box says why; once the cause is gone, the
// next save makes the copy of the untouched file and saves.
TEST_F(BackupScreenTest, NoSaveWithoutItsCopy) {
    std::optional<test::ScopedWriteFault> writeFault;
    std::optional<test::ScopedReadFault> readFault;
    const std::string runName = backupRunName(T0);
    table.rows[2].values[3] = 5; // so that a save of the events changes them
    // The map save writes the new map.cmp first, then the run folder's mark, then the copy.
    LevelMap cleared{};
    cleared.cells.fill(static_cast<uint16_t>(1 << MAP_TILE_SHIFT));
    mapCell(cleared, MAP_ROWS - 1, 0) = MAP_EMPTY_CELL;
    std::vector<uint8_t> clearedBytes;
    encodeMapFile(cleared, clearedBytes);
    const size_t beforeTheMapCopy = clearedBytes.size() + backupGameKey(game).size() + 1;
    const struct {
        const char* what;
        std::function<int()> run;
        Key change;
        std::string file;
        std::function<void()> make;
        std::function<void()> undo;
        std::string box;
        std::string copy;
    } cases[] = {
        {"map editor, a write of the copy fails", [this] { return runMap(); }, CAPITAL_S, mapPath,
         [&] { writeFault.emplace(beforeTheMapCopy); }, [&] { writeFault.reset(); },
         "C" + runName + "/S2/Map.CMP", runName + "/S2/Map.CMP"},
        {"sector table, the folder of backups cannot be made", [this] { return runSector(); }, DOWN,
         eventsPath, [] { test::writeFile("backups", {}); },
         [] { std::filesystem::remove("backups"); }, "C" + runName + "/s3/EVENTS.PC",
         runName + "/s3/EVENTS.PC"},
        {"game values, the executable cannot be read", [this] { return runValues(); }, UP,
         executablePath, [&] { readFault.emplace(0); }, [&] { readFault.reset(); },
         "O" + executablePath, runName + "/XENON2.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headlessReset();
        std::filesystem::remove_all("backups");
        std::filesystem::remove(game + "/s3/EVENTS.OLD");
        newRun(T0);
        const std::vector<uint8_t> original = test::readFile(c.file);
        uint8_t failedAccent = 0;
        std::string failedText;
        std::vector<uint8_t> afterFailure;
        bool runFolderAfterFailure = true;
        bool oldEventsAfterFailure = true;
        uint8_t savedAccent = 0;
        std::string savedText;
        push(c.change);
        headlessPushAction(c.make);
        test::pushKeyAndReadBox(SAVE, failedAccent, failedText);
        headlessPushAction([&] {
            c.undo();
            afterFailure = test::readFile(c.file);
            runFolderAfterFailure = !runFolders().empty();
            oldEventsAfterFailure = std::filesystem::exists(game + "/s3/EVENTS.OLD");
        });
        test::pushKeyAndReadBox(SAVE, savedAccent, savedText);
        push(ESC);
        EXPECT_EQ(c.run(), 1);

        EXPECT_EQ(failedAccent, ACCENT_ERROR);
        EXPECT_EQ(failedText, c.box);
        EXPECT_EQ(afterFailure, original);
        EXPECT_FALSE(runFolderAfterFailure);
        EXPECT_FALSE(oldEventsAfterFailure);
        EXPECT_EQ(savedAccent, ACCENT_CONFIRMATION);
        EXPECT_NE(test::readFile(c.file), original);
        EXPECT_EQ(test::readFile("backups/" + c.copy), original);
    }
}

// --- In rovan-tool ---

// Sets an environment variable (or unsets it, for nullptr) until the object goes.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* previous = std::getenv(name);
        if (previous != nullptr) {
            previous_ = previous;
        }
        setVariable(name, value);
    }
    ~ScopedVariable() { setVariable(name_.c_str(), previous_ ? previous_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// ROVAN started from within the game directory: its own folder of backups would lie inside it,
// so the copies go to the user's folder; when that is inside the game directory too, none is
// made and the change must not go on.
TEST_F(BackupTest, CopiesNeverGoIntoTheGameDirectory) {
#ifndef _WIN32
    std::filesystem::create_directory_symlink("game", "link");
#endif
    const std::string work = sys::fromFsPath(std::filesystem::current_path());
    const std::string runName = backupRunName(T0);
    const struct {
        const char* what;
        const char* root;
        std::string dataHome;
        std::string copy; // "" when no copy can be made
    } cases[] = {
        {"the run's folder is the game directory", "game/backups", work + "/data",
         work + "/data/rovan/backups/" + runName + "/S1/Map.CMP"},
#ifndef _WIN32
        {"through a link", "link/backups", work + "/data",
         work + "/data/rovan/backups/" + runName + "/S1/Map.CMP"},
#endif
        {"the user's folder is inside it too", "game/backups", work + "/game/data", ""},
        {"beside it, as usual", "backups", work + "/data", "backups/" + runName + "/S1/Map.CMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("data");
        std::filesystem::remove_all("backups");
        ScopedVariable dataHome(DATA_HOME, c.dataHome.c_str());
        BackupRun fresh;
        fresh.now = testClock;
        fresh.root = c.root;
        const FileResult changed = change(fresh, mapName, "map after");
        if (c.copy.empty()) {
            EXPECT_EQ(changed.fault, FileFault::NotCreated);
            EXPECT_EQ(changed.step, FileStep::Backup);
            EXPECT_EQ(test::readFile(mapPath), bytesOf("map before"));
        } else {
            ASSERT_TRUE(changed.ok()) << changed.path;
            EXPECT_EQ(changed.backup, c.copy);
            EXPECT_EQ(test::readFile(c.copy), bytesOf("map before"));
        }
        test::writeFile(mapPath, bytesOf("map before"));
        EXPECT_EQ(test::folderEntries("game"), (std::vector<std::string>{"S1", "XENON2.EXE"}));
        EXPECT_EQ(test::folderEntries("game/S1"), std::vector<std::string>{"Map.CMP"});
    }
}

using test::ToolRun;

class ToolBackupTest : public test::DemoGameToolTest {};

// Each command that changes a game file copies it first, as it was, into a run folder of its own.
TEST_F(ToolBackupTest, EveryChangingCommandCopiesItsFileFirst) {
    ASSERT_EQ(run({"export-map", game, "3", "level.tmx"}).status, 0);
    ASSERT_EQ(run({"export-tiles", game, "4", "tiles.png"}).status, 0);
    // The files before the imports differ from what the exports hold, so that each import
    // changes its file.
    test::writeFile(game + "/s3/map.cmp", mapOfTile(2));
    std::vector<uint8_t> tiles = test::readFile(game + "/s4/mods.vga");
    tiles[0] ^= 0xFF;
    test::writeFile(game + "/s4/mods.vga", tiles);

    const struct {
        std::vector<std::string> command;
        const char* file;
    } cases[] = {
        {{"import-map", game, "3", "level.tmx"}, "s3/map.cmp"},
        {{"import-tiles", game, "4", "tiles.png"}, "s4/mods.vga"},
        {{"values", game, "0=1234"}, "XENON2.EXE"},
        {{"apply-events", game, "2", "0", "0", "0", "5", "0", "0", "0"}, "s2/EVENTS.PC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::filesystem::remove_all("saved");
        const std::vector<uint8_t> before = test::readFile(game + "/" + c.file);
        std::vector<std::string> command = c.command;
        command.insert(command.end(), {"--backups", "saved"});
        const ToolRun result = run(command);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(test::readFile(game + "/" + c.file), before);
        const std::vector<std::string> runs = runFolders("saved");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(test::readFile("saved/" + runs[0] + "/" + c.file), before);
    }

    // Listing the values changes nothing and copies nothing; each call that changes is a run.
    std::filesystem::remove_all("saved");
    ASSERT_EQ(run({"values", game, "--backups", "saved"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists("saved"));
    const std::vector<uint8_t> first = test::readFile(game + "/XENON2.EXE");
    ASSERT_EQ(run({"values", game, "1=20", "--backups", "saved"}).status, 0);
    const std::vector<uint8_t> second = test::readFile(game + "/XENON2.EXE");
    ASSERT_EQ(run({"values", game, "2=30", "--backups", "saved"}).status, 0);
    const std::vector<std::string> runs = runFolders("saved");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(test::readFile("saved/" + runs[0] + "/XENON2.EXE"), first);
    EXPECT_EQ(test::readFile("saved/" + runs[1] + "/XENON2.EXE"), second);
}

// Without --backups the copies go to "backups" in the per-user folder the installed editor runs
// in, found as its launcher finds it.
TEST_F(ToolBackupTest, TheDefaultFolderIsTheEditorsPerUserFolder) {
    const std::string data = folder.path + "/data";
    const std::string home = folder.path + "/home";
    const struct {
        const char* what;
        const char* dataHome;
        const char* home;
        std::string root;
    } cases[] = {
#ifdef _WIN32
        {"LOCALAPPDATA", data.c_str(), nullptr, data + "/rovan/backups"},
#else
        {"XDG_DATA_HOME", data.c_str(), home.c_str(), data + "/rovan/backups"},
        {"a relative XDG_DATA_HOME is ignored", "relative", home.c_str(),
         home + "/.local/share/rovan/backups"},
        {"HOME alone", nullptr, home.c_str(), home + "/.local/share/rovan/backups"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(home);
        const std::vector<uint8_t> before = test::readFile(game + "/s1/EVENTS.PC");
        ToolRun result;
        {
            ScopedVariable dataHome(DATA_HOME, c.dataHome);
            ScopedVariable homeFolder("HOME", c.home);
            result = run({"apply-events", game, "1", "0", "0", "0", "5", "0", "0", "0"});
        }
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> runs = runFolders(c.root);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(test::readFile(c.root + "/" + runs[0] + "/s1/EVENTS.PC"), before);
    }
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

// A copy that cannot be made: one line says why, the status is 1 and no game file changes.
TEST_F(ToolBackupTest, NoChangeWithoutItsCopy) {
    test::writeFile("taken", {});
    std::optional<test::ScopedWriteFault> fault;
    std::optional<ScopedVariable> dataHome;
    std::optional<ScopedVariable> home;
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> command;
        std::vector<std::string> fragments;
    } cases[] = {
        {"the folder of backups is a file",
         [] {},
         {"values", game, "0=1234", "--backups", "taken"},
         {"rovan-tool: taken/", "/XENON2.EXE: the backup copy cannot be created",
          std::strerror(ENOTDIR), game + "/XENON2.EXE was not changed"}},
        {"a write of the copy fails",
         // The rewrite (of the same length: the demo's events end at their marker) is written
         // first, then the run folder's mark, then the copy.
         [&] {
             fault.emplace(test::readFile(game + "/s5/EVENTS.PC").size() +
                           backupGameKey(game).size() + 1);
         },
         {"apply-events", game, "5", "0", "0", "0", "5", "0", "0", "0", "--backups", "saved"},
         {"rovan-tool: saved/", "/s5/EVENTS.PC: the backup copy could not be written",
          std::strerror(ENOSPC), "s5/EVENTS.PC was not changed"}},
        {"no folder for backups",
         [&] {
             dataHome.emplace(DATA_HOME, nullptr);
             home.emplace("HOME", nullptr);
         },
         {"values", game, "0=1234"},
         {"XENON2.EXE: no folder for its backup copy", "--backups DIR"}},
    };
    const auto before = everyFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const ToolRun result = run(c.command);
        fault.reset();
        home.reset();
        dataHome.reset();
        EXPECT_EQ(result.status, TOOL_EXIT_FAILURE);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        for (const std::string& fragment : c.fragments) {
            EXPECT_NE(result.err.find(fragment), std::string::npos) << result.err;
        }
        EXPECT_EQ(everyFile(), before);
        EXPECT_TRUE(runFolders("saved").empty());
    }
}

// An import whose result is what the file holds already writes nothing and copies nothing: the
// file keeps its inode and time, and the tool says so.
TEST_F(ToolBackupTest, AChangeThatChangesNothingWritesNothing) {
    ASSERT_EQ(run({"export-map", game, "2", "level.tmx"}).status, 0);
    ASSERT_EQ(run({"export-tiles", game, "2", "tiles.png"}).status, 0);
    const struct {
        std::vector<std::string> command;
        std::string file;
    } cases[] = {
        {{"import-map", game, "2", "level.tmx"}, level(2, "map.cmp")},
        {{"import-tiles", game, "2", "tiles.png"}, level(2, "mods.vga")},
        {{"values", game, "0=" + std::to_string(referenceValues[0])}, game + "/XENON2.EXE"},
        {{"apply-events", game, "2", "0", "0", "0", "0", "0", "0", "0"}, level(2, "EVENTS.PC")},
    };
    // The demo's value 0 as its reference, so that setting it changes nothing.
    ASSERT_EQ(run({"values", game, "0=" + std::to_string(referenceValues[0])}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::filesystem::remove_all("saved");
        sys::EntryStatus before;
        ASSERT_EQ(sys::statusOf(c.file.c_str(), true, before), 0);
        std::vector<std::string> command = c.command;
        command.insert(command.end(), {"--backups", "saved"});
        const ToolRun result = run(command);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(c.file + " already holds this; nothing was written"),
                  std::string::npos)
            << result.err;
        sys::EntryStatus after;
        ASSERT_EQ(sys::statusOf(c.file.c_str(), true, after), 0);
        EXPECT_EQ(after.device, before.device);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.modifiedNs, before.modifiedNs);
        EXPECT_FALSE(std::filesystem::exists("saved"));
    }
}

// `backups` lists the run folders of a game and its first copies; `restore` puts a run's files,
// or some of them, back as a change like any other: the file as it is goes to the backups first.
TEST_F(ToolBackupTest, BackupsAreListedAndRestored) {
    const std::vector<uint8_t> originalExe = test::readFile(game + "/XENON2.EXE");
    ASSERT_EQ(run({"export-map", game, "1", "other.tmx"}).status, 0);
    test::writeFile(level(1, "map.cmp"), mapOfTile(3));
    ASSERT_EQ(run({"import-map", game, "1", "other.tmx", "--backups", "saved"}).status, 0);
    ASSERT_EQ(run({"values", game, "7=777", "--backups", "saved"}).status, 0);
    const std::vector<std::string> runs = runFolders("saved");
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<uint8_t> importedMap = test::readFile(level(1, "map.cmp"));

    // Another game's runs are not listed for this one.
    const std::string other = folder.path + "/other";
    std::filesystem::copy(game, other, std::filesystem::copy_options::recursive);
    ASSERT_EQ(run({"values", other, "3=333", "--backups", "saved"}).status, 0);

    const ToolRun listed = run({"backups", game, "--backups", "saved"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, runs[0] + "\n  s1/map.cmp\n" + runs[1] + "\n  XENON2.EXE\n" +
                              "first  (the first copy ever taken of each file, kept for good)\n"
                              "  XENON2.EXE\n  s1/map.cmp\n");

    // One file of a run.
    ToolRun restored = run({"restore", game, runs[0], "S1/MAP.CMP", "--backups", "saved"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, level(1, "map.cmp") + ": restored from " + runs[0] + "\n");
    EXPECT_EQ(test::readFile(level(1, "map.cmp")), mapOfTile(3));
    EXPECT_NE(test::readFile(game + "/XENON2.EXE"), originalExe);
    // The restore took its own copy of the map it replaced.
    std::vector<std::string> after = runFolders("saved");
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(test::readFile("saved/" + after.back() + "/s1/map.cmp"), importedMap);

    // Again: nothing to write.
    restored = run({"restore", game, runs[0], "--backups", "saved"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, level(1, "map.cmp") + ": already as in " + runs[0] + "\n");

    // The first copies: every file as it was before the first change ever.
    restored = run({"restore", game, "first", "--backups", "saved"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(test::readFile(level(1, "map.cmp")), mapOfTile(3));
    EXPECT_EQ(test::readFile(game + "/XENON2.EXE"), originalExe);

    // Refused before anything changes: an unknown run, a file the run lacks, another game's run.
    const auto before = everyFile();
    const struct {
        std::vector<std::string> command;
        const char* fragment;
    } refused[] = {
        {{"restore", game, "2000-01-01_000000"}, "holds no backups of"},
        {{"restore", game, runs[0], "s2/map.cmp"}, "is not among the copies there"},
        {{"restore", other, runs[0]}, "holds no backups of"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> command = r.command;
        command.insert(command.end(), {"--backups", "saved"});
        const ToolRun result = run(command);
        EXPECT_EQ(result.status, TOOL_EXIT_FAILURE);
        EXPECT_NE(result.err.find(r.fragment), std::string::npos) << result.err;
    }
    EXPECT_EQ(everyFile(), before);
}

} // namespace
} // namespace rovan
