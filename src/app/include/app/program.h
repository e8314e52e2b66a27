// The program entry: start-up, the menu loop and the end.
#pragma once

#include <cstdio>

namespace rovan {

inline constexpr int EXIT_STATUS_QUIT = 0;
// The run ended as after quitting, but rovan.cfg could not be written.
inline constexpr int EXIT_STATUS_CONFIGURATION_NOT_SAVED = 1;
inline constexpr int EXIT_STATUS_EARLY_END = 255;

// Runs the whole program with its arguments (argv[0] is the program's name) and returns the
// exit status. Error texts go to err; the one character a user answers an error line with is
// read from in.
int runProgram(int argc, const char* const* argv, FILE* err, FILE* in);

} // namespace rovan
