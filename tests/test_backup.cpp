// Backup copies of game files: made once a run before the first change, kept in ROVAN's own
// folder, the newest run folders kept; a copy that cannot be made stops the change, in the
// editor's screens and in rovan-tool.
#include "app/backup_box.h"
#include "app/game_value_editor.h"
#include "app/map_editor.h"
#include "app/sector_editor.h"
#include "base/backup.h"
#include "base/file_io.h"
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
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovan {
namespace {

// rovan-tool copies game files into the user's own data folder unless told otherwise: every test
// of this program gets a data folder of its own, so none writes into the real one.
class PrivateDataHome : public ::testing::Environment {
  public:
    void SetUp() override {
        char name[] = "/tmp/rovan-data-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        ::setenv("XDG_DATA_HOME", name, 1);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

  private:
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

    test::ScopedWorkFolder folder;
    BackupRun run;
    const std::string mapPath = "game/S1/Map.CMP";
};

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

TEST_F(BackupTest, EachFileIsCopiedOnceARunAsItWasBeforeTheFirstChange) {
    const std::string runName = backupRunName(T0);
    BackupResult backup = backUpLevelFile(run, "game", 0, MAP_FILE_NAME);
    ASSERT_TRUE(backup.result.ok()) << backup.result.path;
    // The path below the game directory as it is on disk.
    EXPECT_EQ(backup.copy, "backups/" + runName + "/S1/Map.CMP");
    EXPECT_EQ(backup.gameFile, "game/S1/Map.CMP");
    EXPECT_EQ(test::readFile(backup.copy), bytesOf("map before"));

    // Later saves of the same run: no new copy, the first one stays as it was.
    test::writeFile(mapPath, bytesOf("map after the first save"));
    testNow = T0 + 5;
    backup = backUpLevelFile(run, "game", 0, MAP_FILE_NAME);
    ASSERT_TRUE(backup.result.ok());
    EXPECT_EQ(backup.copy, "");
    EXPECT_EQ(test::readFile("backups/" + runName + "/S1/Map.CMP"), bytesOf("map before"));

    // Another file of the run goes into the same run folder; a missing one needs no copy.
    backup = backUpGameFile(run, "game", GAME_EXECUTABLE_NAME);
    ASSERT_TRUE(backup.result.ok());
    EXPECT_EQ(backup.copy, "backups/" + runName + "/XENON2.EXE");
    backup = backUpLevelFile(run, "game", 4, EVENT_FILE_NAME);
    ASSERT_TRUE(backup.result.ok());
    EXPECT_EQ(backup.copy, "");
    EXPECT_EQ(runFolders(), std::vector<std::string>{runName});
    EXPECT_EQ(test::folderEntries("backups/" + runName),
              (std::vector<std::string>{"S1", "XENON2.EXE"}));
    EXPECT_EQ(test::folderEntries("backups/" + runName + "/S1"),
              std::vector<std::string>{"Map.CMP"});

    // A new run in the same second gets a folder of its own and copies the file as it is now.
    testNow = T0;
    BackupRun next;
    next.now = testClock;
    backup = backUpLevelFile(next, "game", 0, MAP_FILE_NAME);
    ASSERT_TRUE(backup.result.ok());
    EXPECT_EQ(backup.copy, "backups/" + runName + "-2/S1/Map.CMP");
    EXPECT_EQ(test::readFile(backup.copy), bytesOf("map after the first save"));

    // A run that moves to another game directory keeps its copies apart from the first one's.
    std::filesystem::create_directories("other/s1");
    test::writeFile("other/s1/map.cmp", bytesOf("the other game's map"));
    backup = backUpLevelFile(next, "other", 0, MAP_FILE_NAME);
    ASSERT_TRUE(backup.result.ok());
    EXPECT_EQ(backup.copy, "backups/" + runName + "-3/s1/map.cmp");
    EXPECT_EQ(test::readFile(backup.copy), bytesOf("the other game's map"));
    EXPECT_EQ(test::readFile("backups/" + runName + "-2/S1/Map.CMP"),
              bytesOf("map after the first save"));
}

TEST_F(BackupTest, ACopyThatCannotBeMadeIsReportedAndLeavesNothing) {
    std::optional<test::ScopedWriteFault> writeFault;
    std::optional<test::ScopedReadFault> readFault;
    const std::string copy = "backups/" + backupRunName(T0) + "/S1/Map.CMP";
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
        FileFault fault;
        bool gameFileFault;
    } cases[] = {
        {"a write of the copy fails", [&] { writeFault.emplace(4); }, [&] { writeFault.reset(); },
         FileFault::WriteFailed, false},
        {"the game file cannot be read", [&] { readFault.emplace(4); }, [&] { readFault.reset(); },
         FileFault::ReadFailed, true},
        {"the folder of backups is a file", [] { test::writeFile("backups", {}); },
         [] { std::filesystem::remove("backups"); }, FileFault::NotCreated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("backups");
        BackupRun fresh;
        fresh.now = testClock;
        c.make();
        const BackupResult backup = backUpLevelFile(fresh, "game", 0, MAP_FILE_NAME);
        c.undo();
        EXPECT_EQ(backup.result.fault, c.fault);
        EXPECT_EQ(backup.gameFileFault, c.gameFileFault);
        EXPECT_EQ(backup.result.path, c.gameFileFault ? mapPath : copy);
        EXPECT_EQ(backup.copy, copy);
        // No copy, no temporary file, and no run folder without a copy.
        EXPECT_TRUE(runFolders().empty());
        EXPECT_EQ(test::readFile(mapPath), bytesOf("map before"));

        // The file was not taken for copied: the next save of the run copies it.
        const BackupResult again = backUpLevelFile(fresh, "game", 0, MAP_FILE_NAME);
        ASSERT_TRUE(again.result.ok());
        EXPECT_EQ(test::readFile(copy), bytesOf("map before"));
    }
}

TEST_F(BackupTest, TheTwentyNewestRunFoldersStayAndNothingElseIsRemoved) {
    // 25 older runs, a day apart, each holding a copy.
    std::vector<std::string> older;
    for (int day = 1; day <= 25; ++day) {
        older.push_back(backupRunName(T0 - day * DAY_S));
        std::filesystem::create_directories("backups/" + older.back() + "/s1");
        test::writeFile("backups/" + older.back() + "/s1/map.cmp", {1});
    }
    // What is not a run folder stays, however old its name: a file, folders of other names, and
    // a link named like the oldest run, with what it points to.
    test::writeFile("backups/2000-01-01_000000.txt", {2});
    std::filesystem::create_directories("backups/notes");
    std::filesystem::create_directories("backups/2000-01-01_000000-x");
    std::filesystem::create_directories("elsewhere");
    test::writeFile("elsewhere/keep", {3});
    std::filesystem::create_directory_symlink("../elsewhere", "backups/2000-01-01_000000");

    ASSERT_TRUE(backUpLevelFile(run, "game", 0, MAP_FILE_NAME).result.ok());
    std::vector<std::string> expected(older.begin(), older.begin() + BACKUP_RUNS_KEPT - 1);
    expected.push_back(backupRunName(T0));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(runFolders(), expected);
    for (const char* kept :
         {"2000-01-01_000000.txt", "notes", "2000-01-01_000000-x", "2000-01-01_000000"}) {
        EXPECT_TRUE(std::filesystem::exists(
            std::filesystem::symlink_status(std::string("backups/") + kept)))
            << kept;
    }
    EXPECT_EQ(test::readFile("elsewhere/keep"), std::vector<uint8_t>{3});

    // A run whose clock names it older than all the others still keeps its own folder, and the
    // 19 newest others.
    testNow = T0 - 100 * DAY_S;
    BackupRun early;
    early.now = testClock;
    ASSERT_TRUE(backUpLevelFile(early, "game", 0, MAP_FILE_NAME).result.ok());
    const std::vector<std::string> runs = runFolders();
    EXPECT_EQ(runs.size(), static_cast<size_t>(BACKUP_RUNS_KEPT));
    EXPECT_EQ(runs.front(), backupRunName(testNow));
    EXPECT_FALSE(std::filesystem::exists("backups/" + older[BACKUP_RUNS_KEPT - 2]));
    EXPECT_TRUE(std::filesystem::exists("backups/" + backupRunName(T0)));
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
         [&] { writeFault.emplace(0); }, [&] { writeFault.reset(); }, "C" + runName + "/S2/Map.CMP",
         runName + "/S2/Map.CMP"},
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
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (previous_) {
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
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
    std::filesystem::create_directory_symlink("game", "link");
    const std::string work = std::filesystem::current_path().string();
    const std::string runName = backupRunName(T0);
    const struct {
        const char* what;
        const char* root;
        std::string dataHome;
        std::string copy; // "" when no copy can be made
    } cases[] = {
        {"the run's folder is the game directory", "game/backups", work + "/data",
         work + "/data/rovan/backups/" + runName + "/S1/Map.CMP"},
        {"through a link", "link/backups", work + "/data",
         work + "/data/rovan/backups/" + runName + "/S1/Map.CMP"},
        {"the user's folder is inside it too", "game/backups", work + "/game/data", ""},
        {"beside it, as usual", "backups", work + "/data", "backups/" + runName + "/S1/Map.CMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("data");
        std::filesystem::remove_all("backups");
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome.c_str());
        BackupRun fresh;
        fresh.now = testClock;
        fresh.root = c.root;
        const BackupResult backup = backUpLevelFile(fresh, "game", 0, MAP_FILE_NAME);
        if (c.copy.empty()) {
            EXPECT_EQ(backup.result.fault, FileFault::NotCreated);
            EXPECT_FALSE(backup.gameFileFault);
        } else {
            ASSERT_TRUE(backup.result.ok()) << backup.result.path;
            EXPECT_EQ(backup.copy, c.copy);
            EXPECT_EQ(test::readFile(c.copy), bytesOf("map before"));
        }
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
        {"XDG_DATA_HOME", data.c_str(), home.c_str(), data + "/rovan/backups"},
        {"a relative XDG_DATA_HOME is ignored", "relative", home.c_str(),
         home + "/.local/share/rovan/backups"},
        {"HOME alone", nullptr, home.c_str(), home + "/.local/share/rovan/backups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(home);
        const std::vector<uint8_t> before = test::readFile(game + "/s1/EVENTS.PC");
        ToolRun result;
        {
            ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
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
         {"rovan-tool: taken/", "/XENON2.EXE: the backup copy cannot be created", "Not a directory",
          game + "/XENON2.EXE was not changed"}},
        {"a write of the copy fails",
         [&] { fault.emplace(0); },
         {"apply-events", game, "5", "0", "0", "0", "5", "0", "0", "0", "--backups", "saved"},
         {"rovan-tool: saved/", "/s5/EVENTS.PC: the backup copy could not be written",
          "No space left on device", "s5/EVENTS.PC was not changed"}},
        {"no folder for backups",
         [&] {
             dataHome.emplace("XDG_DATA_HOME", nullptr);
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

} // namespace
} // namespace rovan
