// The error box of a file operation: a catalogue text formatted with the file's path, shown in
// the accent colour of errors at the place of every message box.
#pragma once

namespace rovan {

// Formats catalogue entry `entry` with `path` (nullptr counts as "") into messageBuffer and
// shows it in an error box.
void showFileError(int entry, const char* path);

// The box of a save that found another save of the same game directory under way.
void showSaveBusy(const char* gameDirectory);

} // namespace rovan
