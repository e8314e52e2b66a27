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

// Modifications 0 to 2 are percentages, 3 to 6 offsets.
inline constexpr int PERCENTAGE_COUNT = 3;

struct ModificationLimits {
    int16_t lower = 0;
    int16_t upper = 0;
};

// The values the sector table editor lets a modification take.
inline constexpr ModificationLimits MODIFICATION_LIMITS[MODIFICATION_COUNT] = {
    {0, 100}, {0, 100}, {0, 100}, {-100, 100}, {-100, 100}, {-100, 100}, {-100, 100},
};

// Holds each value of `row` within its limits (a value above becomes the upper limit, one
// below the lower limit).
inline void holdSectorModifications(SectorModifications& row) {
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        const ModificationLimits& limits = MODIFICATION_LIMITS[i];
        if (row.values[i] > limits.upper) {
            row.values[i] = limits.upper;
        } else if (row.values[i] < limits.lower) {
            row.values[i] = limits.lower;
        }
    }
}

} // namespace rovan
