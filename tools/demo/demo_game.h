// The demo game directory: a stand-in XENON2.EXE holding the 24 game values, and five level
// directories s1 to s5, each with its own tiles (mods.vga), map (map.cmp) and events
// (EVENTS.PC). Everything is drawn and laid out here from fixed seeds, so every build makes the
// same bytes.
#pragma once

#include "formats/event_file.h"
#include "formats/map_file.h"
#include "formats/tile_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rovan {

inline constexpr int DEMO_SECTOR_COUNT = 5;

// Tiles in each sector's mods.vga: a different number in each.
inline constexpr std::array<int, DEMO_SECTOR_COUNT> demoTileCounts = {68, 90, 122, 156, 192};

// Events in each sector's EVENTS.PC, before the end marker.
inline constexpr std::array<int, DEMO_SECTOR_COUNT> demoEventCounts = {240, 275, 310, 345, 380};

// The stand-in executable: this text first, zeros after it, the game values at their offset,
// zeros to the end.
inline constexpr const char* DEMO_EXECUTABLE_TEXT =
    "ROVAN DEMO STAND-IN - NOT A GAME, NOT RUNNABLE\r\n"
    "This file was made for the ROVAN editor's demo game directory. It holds the 24 game\r\n"
    "values at offset 116226 so that the game value editor has something to edit, and\r\n"
    "nothing else.\r\n\x1A";
inline constexpr size_t DEMO_EXECUTABLE_BYTES = 118784;

// A tile as colour numbers 0 to 15 (not palette indices), row 0 first, column 0 first.
using TileColours = std::array<uint8_t, TILE_PIXEL_BYTES>;

struct DemoSector {
    std::vector<TileColours> tiles; // demoTileCounts[sector] of them; tile 0 is all black
    LevelMap map;
    std::vector<EventRecord> events; // positions rising, the end marker not included
};

// The tiles, map and events of sector `sector` (0 to 4).
DemoSector makeDemoSector(int sector);

// The bytes of each file.
std::vector<uint8_t> demoExecutable();
std::vector<uint8_t> demoTileFile(const DemoSector& sector);
std::vector<uint8_t> demoMapFile(const DemoSector& sector);
std::vector<uint8_t> demoEventFile(const DemoSector& sector);

// Creates `folder` (and its parents) when missing and writes the whole demo into it:
// XENON2.EXE and s1 to s5 with mods.vga, map.cmp and EVENTS.PC. Each file is written complete
// under a temporary name and renamed into place. Returns 1, or 0 with a message naming the
// path in `error`.
int makeDemoGame(const char* folder, std::string& error);

} // namespace rovan
