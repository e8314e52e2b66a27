// The one place where a fault that a file codec returns becomes a message box: the catalogue
// text for the fault, formatted with the file's path, in the accent colour of errors at the
// place of every message box.
#pragma once

#include "base/file_io.h"
#include "base/image_set.h"

namespace rovan {

// Formats catalogue entry `entry` with `path` (nullptr counts as "") into messageBuffer and
// shows it in an error box.
void showFileError(int entry, const char* path);

// The box of a file that could not be read whole: entry 11, "cannot open the file".
void showReadFault(const FileResult& result);

// The box of a failed save of a game file: entry 109 with the copy's path in the folder of
// backups when the backup copy could not be made, 108 when another save held the game
// directory, 11 when the file could not be read, looked at or created, `renameEntry` when the
// new file could not be renamed over the old one, 105 when the executable is too short for its
// values, and 104 when a write failed.
void showSaveFault(const FileResult& result, int renameEntry);

// The box of an image set that could not be made for lack of memory: entry 93 for the set,
// 94 for its pixels; none for any other fault.
void showImageSetFault(ImageSetFault fault);

} // namespace rovan
