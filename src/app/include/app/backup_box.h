// The editor's game directory as every save sees it: its copies of game files before a change
// (base/backup.h) go to the folder "backups" of the folder the editor runs in, where rovan.cfg
// lives.
#pragma once

#include "base/backup.h"
#include "base/game_files.h"

namespace rovan {

// Starts a new run of copies in `root`: the next save of each game file copies it again.
void startBackupRun(const char* root = BACKUP_FOLDER_NAME);

// The copies of the current run.
BackupRun& programBackups();

// `gameDirectory` with the run's copies, for the saves of the editor's screens.
GameDirectory programGameDirectory(const char* gameDirectory);

// Asks, in a box naming `path`, whether to save over a file that another program changed since
// the editor read it: true for Enter, false for Esc.
bool askToSaveOverChange(const char* path);

// What the user answers when leaving an editor with changes not saved.
enum class LeaveAnswer { Save, Discard, Stay };

// Asks, in a box, what to do with changes not saved: s (or S) saves and leaves, n (or N) leaves
// without saving, Esc goes back to the editor.
LeaveAnswer askBeforeLeaving();

} // namespace rovan
