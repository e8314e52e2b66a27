// The program-wide state that start-up fills and the screens read: the interface language,
// the game directory, whether a failed switch to graphics ends the program, and the sector
// table.
#pragma once

#include "formats/sector_table.h"

#include <cstdint>

namespace rovan {

inline constexpr uint8_t LANGUAGE_ENGLISH = 0;
inline constexpr uint8_t LANGUAGE_GERMAN = 1;

// rovan.cfg stores the directory's length in one byte.
inline constexpr int GAME_DIRECTORY_MAX = 255;

struct ProgramState {
    uint8_t language = LANGUAGE_ENGLISH;
    char gameDirectory[GAME_DIRECTORY_MAX + 1] = {};
    bool vgaCheck = true;
    SectorTable sectorTable{};
};

} // namespace rovan
