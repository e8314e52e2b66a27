// The program's arguments: interface language, game directory, the graphics check and the
// usage text.
#pragma once

#include "formats/program_state.h"

#include <cstdio>

namespace rovan {

// Reads the arguments (argv[0], the program's own name, is never looked at by itself) into
// `state`: "-le", "-lg" and "-vga" in any letter case, "-d" followed by a directory, and "?",
// "-?", "/?" or "-h" exactly as written for the usage text. The arguments are scanned from the
// last to the first, so of two language options the one further left wins and the leftmost
// unknown argument is the one named. Error and usage texts go to `err` in the language in force
// after the scan, as UTF-8. Returns 1 to go on, 0 when the program is to stop (usage shown, an
// unknown argument, or a directory longer than GAME_DIRECTORY_MAX bytes).
int parseCommandLine(ProgramState& state, int argc, const char* const* argv, FILE* err);

} // namespace rovan
