// The editor's copies of game files before their first change in a run (base/backup.h), kept
// in the folder "backups" of the folder the editor runs in, where rovan.cfg lives, and the box
// that says when a copy could not be made.
#pragma once

#include "base/backup.h"

namespace rovan {

// Starts a new run of copies in `root`: the next save of each game file copies it again.
void startBackupRun(const char* root = BACKUP_FOLDER_NAME);

// The copies of the current run.
BackupRun& programBackups();

// Copies the game file `relativePath` below `gameDirectory` before the run first changes it.
// Returns true when the save may go on. Otherwise a box has said why, and the file must be left
// as it is: entry 109 with the copy's path in the folder of backups when the copy could not be
// written, the box of a file that cannot be opened (entry 11) when the game file could not be
// read.
bool backUpBeforeSave(const char* gameDirectory, const char* relativePath);

// The same for `fileName` in the level directory of sector `sectorIndex` (0 to 4).
bool backUpLevelFileBeforeSave(const char* gameDirectory, int sectorIndex, const char* fileName);

} // namespace rovan
