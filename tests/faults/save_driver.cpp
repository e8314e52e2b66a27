// Performs exactly one save of a game directory, as the editor's screens do, with content that
// save_trials.py can predict, so that the script can run it under strace, break it at each
// system call and then judge every file it finds.
//
//   save_driver map|events|values|config|backup DIR
//
// map     replaces s1\map.cmp with a fixed pattern of cells, under the game directory's lock
// events  rewrites sector 1's EVENTS.PC with offsets only (no random change), so every active
//         event's new words follow from the old ones
// values  writes the values 101, 108, 115, ... into XENON2.EXE
// config  writes rovan.cfg in DIR: German, DIR as the game directory, a fixed sector table
// backup  copies s1\map.cmp of DIR, as a run does before its first change to it, into the
//         folder "backups" in the working folder, with a clock that always reads
//         DRIVER_BACKUP_TIME, so that the run folder is named after that moment
//
// Exit status: 0 when the save reports success, 1 when it reports a fault (named on the error
// stream), 2 for a wrong command line. The save lies between two getppid calls, which the
// script looks for in the trace to find the save's own system calls. The saves are the file
// codecs' own, so the driver needs no display.
#include "base/backup.h"
#include "base/game_files.h"
#include "base/game_path.h"
#include "formats/configuration.h"
#include "formats/event_file.h"
#include "formats/game_values.h"
#include "formats/map_file.h"
#include "formats/program_state.h"

#include <cstdio>
#include <ctime>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace rovan;

// A getppid the C library cannot answer from a cache: the script's mark in the trace.
void markInTrace() {
    (void)::syscall(SYS_getppid);
}

// Cell (row, column) of the saved map: a pattern with runs of empty and filled cells of many
// lengths, some with attribute bits. save_trials.py computes the same cells.
LevelMap savedMap() {
    LevelMap map{};
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int column = 0; column < MAP_COLUMNS; ++column) {
            const int index = row * MAP_COLUMNS + column;
            if (index % 9 < 4) {
                const int tile = index % 300 + 1;
                mapCell(map, row, column) =
                    static_cast<uint16_t>((tile << MAP_TILE_SHIFT) | ((row + column) % 64));
            }
        }
    }
    return map;
}

// The saves go through the one room that changes game files, without copies (the backup has a
// trial of its own).
FileResult saveMap(const char* gameDirectory) {
    GameDirectory directory{gameDirectory};
    return saveMapFile(directory, 0, savedMap());
}

FileResult saveEvents(const char* gameDirectory) {
    // Modifications 0 to 2 are percentages of random changes; at 0 none happens. 3 to 6 are
    // offsets to words 5, 6, 2 and 4.
    const SectorModifications modifications{{0, 0, 0, 3, -2, 5, 7}};
    GameDirectory directory{gameDirectory};
    return rewriteEventFile(directory, 0, modifications);
}

FileResult saveValues(const char* gameDirectory) {
    GameValues values{};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint16_t>(101 + 7 * i);
    }
    GameDirectory directory{gameDirectory};
    return writeGameValues(directory, allGameValues(values));
}

FileResult saveConfig(const char* gameDirectory) {
    ProgramState state{};
    state.language = LANGUAGE_GERMAN;
    std::snprintf(state.gameDirectory, sizeof state.gameDirectory, "%s", gameDirectory);
    for (int sector = 0; sector < SECTOR_COUNT; ++sector) {
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            state.sectorTable.rows[sector].values[i] = static_cast<int16_t>(10 * sector + i - 3);
        }
    }
    return saveConfiguration(state, "rovan.cfg");
}

// 1990-08-07 03:33:20 UTC; save_trials.py names the run folder from the same moment.
constexpr std::time_t DRIVER_BACKUP_TIME = 650000000;

FileResult saveBackup(const char* gameDirectory) {
    BackupRun run;
    run.root = "backups";
    run.now = [] { return DRIVER_BACKUP_TIME; };
    InputFile map;
    FileResult result = openGameFile(gameDirectory, levelFileName(0, MAP_FILE_NAME), map);
    if (result.ok()) {
        result = backUpBeforeChange(run, gameDirectory, map.path, &map);
    }
    closeInputFile(map);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_driver map|events|values|config|backup DIR\n");
        return 2;
    }
    const std::string kind = argv[1];
    const char* gameDirectory = argv[2];
    FileResult (*save)(const char*) = nullptr;
    if (kind == "map") {
        save = saveMap;
    } else if (kind == "events") {
        save = saveEvents;
    } else if (kind == "values") {
        save = saveValues;
    } else if (kind == "config") {
        save = saveConfig;
    } else if (kind == "backup") {
        save = saveBackup;
    } else {
        std::fprintf(stderr, "save_driver: unknown kind %s\n", kind.c_str());
        return 2;
    }

    // rovan.cfg lies in the folder the program runs in, which the program is in from its start.
    if (kind == "config" && ::chdir(gameDirectory) != 0) {
        std::fprintf(stderr, "save_driver: cannot enter %s\n", gameDirectory);
        return 2;
    }
    markInTrace();
    const FileResult saved = save(gameDirectory);
    markInTrace();

    if (!saved.ok()) {
        std::fprintf(stderr, "save_driver: fault %d (errno %d) at step %s on %s\n",
                     static_cast<int>(saved.fault), saved.error,
                     saved.step == FileStep::SyncFolder ? "sync-folder" : "other",
                     saved.path.c_str());
        return 1;
    }
    return 0;
}
