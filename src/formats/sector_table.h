// The sector table: for each of the game's five sectors, the seven modifications that the
// sector table editor applies to the sector's events.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int SECTOR_COUNT = 5;
inline constexpr int MODIFICATION_COUNT = 7;

struct SectorModifications {
    int16_t values[MODIFICATION_COUNT] = {};
};

struct SectorTable {
    SectorModifications rows[SECTOR_COUNT] = {};
};

} // namespace rovan
