// Copies of game files, made in ROVAN's own folder before a change, so that a save made by
// accident (a Caps Lock "S" clears a cell; every save of the sector table changes the events
// anew) or a change by another program can be undone.
//
// The folder of backups (ROOT) holds:
//   ROOT/YYYY-MM-DD_HHMMSS/PATH   run folders: the files a run copied, PATH the file's path below
//                                 the game directory as found on disk (s1/map.cmp, S1/MAP.CMP),
//                                 and ".rovan-game", the game directory the copies come from
//   ROOT/first/NAME-XXXXXXXX/PATH the first copy ever taken of each file of a game (NAME the game
//                                 directory's own name, XXXXXXXX from its whole path), with
//                                 ".rovan-game" too; kept for good
//
// A run (one start of the editor, one call of rovan-tool) copies a game file before it changes
// it, unless the run already holds a copy of exactly that content or wrote that content itself:
// so a file is copied once a run as it was before the run changed it, and again only when
// another program changed it meanwhile (that copy then goes into a new run folder, as the run's
// folder already holds the file). Of the run folders, the BACKUP_RUNS_KEPT newest stay; older
// ones are removed when a run makes a new one. Nothing but folders named like run folders is
// ever removed, and nothing in "first" is.
//
// A copy is written as every file is: to a new file beside its name, every read and write
// checked, synced, and renamed into place; the folders are made as needed. All of it happens
// under a lock on ROOT, so that runs of several programs never mix, and temporary files that an
// interrupted copy left are removed then. When a copy cannot be made, the file must not change.
#pragma once

#include "base/file_io.h"

#include <ctime>
#include <string>
#include <vector>

namespace rovan {

inline constexpr int BACKUP_RUNS_KEPT = 20;

// The folder of backups inside ROVAN's own folder.
inline constexpr const char* BACKUP_FOLDER_NAME = "backups";

// The folder of first copies inside the folder of backups, and the file in a run folder or a
// game's folder of first copies that names the game directory.
inline constexpr const char* BACKUP_FIRST_FOLDER_NAME = "first";
inline constexpr const char* BACKUP_GAME_MARK_NAME = ".rovan-game";

// What a run knows of its copies.
struct BackupRun {
    // The folder that holds the run folders; made as needed.
    std::string root = BACKUP_FOLDER_NAME;
    // The clock that names the run folder.
    std::time_t (*now)() = [] { return std::time(nullptr); };

    // The run folder the next copy goes into (ROOT/NAME), "" before the first, and the game
    // directory whose files it holds, made absolute.
    std::string folder;
    std::string gameDirectory;
    // The game files (absolute paths) that `folder` holds.
    std::vector<std::string> inFolder;
    // For each game file the run has met (absolute path): the content it has safe, a copy it
    // made or what it wrote itself; a stamp that is not present for a file it found missing.
    struct Known {
        std::string file;
        FileStamp stamp;
    };
    std::vector<Known> known;
};

// Before a change of the game file `gameFile` (its path as found below `gameDirectory`), now
// open as `current` (nullptr when there is none): copies it into the run's folder unless the run
// has this content safe already, and into the game's folder of first copies when that holds no
// copy of it yet. No fault and result.backup the copy's path (or "" when none was needed), or:
// the game file's read fault (step Read, naming it), or the fault of the copy (step Backup,
// naming the copy in the folder of backups). `current` is left at its start.
[[nodiscard]] FileResult backUpBeforeChange(BackupRun& run, const std::string& gameDirectory,
                                            const std::string& gameFile, InputFile* current);

// After a change: the game file now holds `written`, which the run wrote itself, so a next
// change needs no copy while the file still holds it.
void noteChangeWritten(BackupRun& run, const std::string& gameFile, const FileStamp& written);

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

// The game directory as backups name it: absolute, links followed as far as they lead.
std::string backupGameKey(const std::string& gameDirectory);

// The folder of first copies of a game below `root`: ROOT/first/NAME-XXXXXXXX.
std::string firstCopiesFolder(const std::string& root, const std::string& gameDirectory);

// One folder of copies of a game: a run folder, or the game's folder of first copies.
struct BackupSet {
    std::string name;   // the run folder's name, or "first"
    std::string folder; // its path
    // The game directory it holds files of, as its mark says; "" when it has no mark (made by
    // an older version of the program).
    std::string gameDirectory;
    // The copies in it: paths below the game directory, '/' between folders, sorted.
    std::vector<std::string> files;
};

// The sets of copies in `root` of the game `gameDirectory` (run folders whose mark names it, or
// that have none), oldest run first, then the first copies when there are any. A folder that
// cannot be listed is left out.
std::vector<BackupSet> listBackupSets(const std::string& root, const std::string& gameDirectory);

} // namespace rovan
