// rovan-tool: the game's files from the command line, and the bridge between them and the tools
// designers use today (Tiled, image editors). It is built on the base and formats layers only.
#pragma once

#include <cstdio>

namespace rovan {

inline constexpr int TOOL_EXIT_OK = 0;
inline constexpr int TOOL_EXIT_FAILURE = 1; // one line on the error stream says what failed
inline constexpr int TOOL_EXIT_USAGE = 2;

// Runs rovan-tool with its arguments (argv[0] is the program's name): output to `out`, errors
// and usage faults to `err`. Returns the exit status.
int runTool(int argc, const char* const* argv, FILE* out, FILE* err);

} // namespace rovan
