// Copies of game files, made before a run first changes them and kept in ROVAN's own folder, so
// that a save made by accident (a Caps Lock "S" clears a cell; every save of the sector table
// changes the events anew) can be undone by copying a file back.
//
// A run (one start of the editor, one call of rovan-tool) copies each game file once, before its
// first change, to ROOT/YYYY-MM-DD_HHMMSS/PATH: ROOT the folder of backups, the run folder named
// after the local time of the run's first copy, PATH the file's path below the game directory as
// found on disk (s1/map.cmp, S1/MAP.CMP). Later saves of the same file in the same run make no
// new copy, so the copy holds the file as it was before the run changed it. A run that changes
// the game directory (the settings) starts a new run folder for the files of the new one.
//
// A copy is written as every file is: to a new file beside its name, every read and write
// checked, synced, and renamed into place; the folders are made as needed. When it cannot be
// made, the caller must not change the file. Of the run folders in ROOT, the BACKUP_RUNS_KEPT
// newest stay; older ones are removed once a run has made its first copy. Nothing but folders
// named like run folders is ever removed.
#pragma once

#include "base/file_io.h"

#include <ctime>
#include <string>
#include <vector>

namespace rovan {

inline constexpr int BACKUP_RUNS_KEPT = 20;

// The folder of backups inside ROVAN's own folder.
inline constexpr const char* BACKUP_FOLDER_NAME = "backups";

// What a run knows of its copies.
struct BackupRun {
    // The folder that holds the run folders; made as needed.
    std::string root = BACKUP_FOLDER_NAME;
    // The clock that names the run folder.
    std::time_t (*now)() = [] { return std::time(nullptr); };

    // Set by the first copy: the run folder (ROOT/NAME) and the game directory whose files it
    // holds, made absolute.
    std::string folder;
    std::string gameDirectory;
    // The game files (absolute paths) copied so far, or found missing before their first change.
    std::vector<std::string> handled;
};

struct BackupResult {
    // FileFault::None, or the fault and the file it names: the game file when it could not be
    // read (gameFileFault), else the copy that could not be made.
    FileResult result;
    bool gameFileFault = false;
    // The game file as found below the game directory.
    std::string gameFile;
    // The copy's path (made, or the one that could not be made); "" when no copy was needed
    // because the run has copied the file already or the file is not there.
    std::string copy;
};

// Copies the game file `relativePath` (as the game names it: "s1\\map.cmp", "XENON2.EXE"),
// found below `gameDirectory` whatever its letter case, unless the run has copied it already.
// A file that is not there needs no copy. A folder on the way that cannot be listed is a fault
// of the game file (NotOpened), as it is for the save that would follow.
[[nodiscard]] BackupResult backUpGameFile(BackupRun& run, const char* gameDirectory,
                                          const char* relativePath);

// The same for `fileName` in the level directory of sector `sectorIndex` (0 to 4).
[[nodiscard]] BackupResult backUpLevelFile(BackupRun& run, const char* gameDirectory,
                                           int sectorIndex, const char* fileName);

// The folder of backups of the installed editor and of rovan-tool: "backups" in
// ${XDG_DATA_HOME:-$HOME/.local/share}/rovan (a relative XDG_DATA_HOME is ignored, as the
// launcher ignores it); "" when neither is set. A run whose own folder lies inside the game
// directory (the editor started from there) keeps its copies here instead: copies never go into
// the game directory, and when this folder is inside it too, none is made.
std::string userBackupFolder();

// The name of a run folder made at `when` (local time): "YYYY-MM-DD_HHMMSS".
std::string backupRunName(std::time_t when);

// Whether `name` is the name of a run folder: "YYYY-MM-DD_HHMMSS", or that with "-N" (N from 2)
// when a run folder of the same second was there already.
bool isBackupRunName(const std::string& name);

// Removes the run folders in `root` but the `keep` newest (by name); `current`, the name of the
// run's own folder, always stays and counts among them. Entries of any other name, and links,
// are left alone. A folder that cannot be removed stays.
void pruneBackupRuns(const std::string& root, int keep, const std::string& current);

} // namespace rovan
