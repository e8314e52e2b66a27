// The settings dialog: the interface language, chosen with two flag buttons, and then the game
// directory, typed into a one-line field that accepts only a folder holding the game's
// executable.
#pragma once

#include "formats/program_state.h"
#include "ui/dialog.h"

namespace rovan {

// The most characters the prompt lets the user type into the game directory.
inline constexpr int PROMPT_DIRECTORY_MAX = 91;

// The screen rectangle of the game directory prompt, corners inclusive.
inline constexpr int PROMPT_X1 = 36;
inline constexpr int PROMPT_Y1 = 100;
inline constexpr int PROMPT_X2 = 285;
inline constexpr int PROMPT_Y2 = 143;

// Clears the sector table, lets the user pick the language with `dialog` (the language dialog,
// whose two buttons are laid out here from the flag images) at origin (x, y), sets
// state.language, clears the dialog's area and runs promptGameDirectory. Returns 1. The flags
// are those of the loaded rovan.dat (none while it is not loaded).
int runSettingsDialog(Dialog& dialog, int x, int y, ProgramState& state);

// Edits state.gameDirectory in place until Enter finds xenon2.exe below it (in any letter case)
// or Esc empties it. Returns 1.
int promptGameDirectory(ProgramState& state);

// The screen's dialog; it lives for the whole run, so it keeps its focus from one opening of
// the screen to the next.
extern Dialog languageDialog;

} // namespace rovan
