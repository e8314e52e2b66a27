// The demo's tile sets: which tiles each sector has, and how each is drawn.
#pragma once

#include "demo/demo_game.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rovan {

// A small, fixed pseudo-random sequence (not the program's own generator, whose single
// sequence belongs to the editor's runs).
struct DemoRandom {
    uint32_t state = 1;

    uint32_t next() {
        state = state * 1664525U + 1013904223U;
        uint32_t x = state;
        x ^= x >> 16;
        x *= 0x7FEB352DU;
        x ^= x >> 15;
        x *= 0x846CA68BU;
        x ^= x >> 16;
        return x;
    }
    // 0 to n - 1 (n > 0).
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    // lo to hi, both included.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // [0, 1).
    double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }
    bool chance(double p) { return unit() < p; }
};

// The kinds of tile. Directional kinds take a parameter: the neighbour mask of a wall or a pipe
// (bit 0 north, bit 1 east, bit 2 south, bit 3 west), or the side a growth is rooted on (0
// south, 1 north, 2 west, 3 east), or 0 horizontal / 1 vertical for a girder, 0 up / 1 down
// for a turret.
enum class TileKind : uint8_t {
    Empty,
    Wall,     // the sector's wall material, cut open on the sides whose neighbour is not solid
    WallFill, // more insides of the wall material
    Plate,    // a bevelled metal plate of a built structure
    Pipe,
    Girder,
    Grate,
    Lamp,
    Crystal,
    Debris,
    Growth, // coral or tendrils
    Turret,
};
inline constexpr int TILE_KIND_COUNT = 12;
inline constexpr int TILE_PARAMETERS = 16;

inline constexpr int SIDE_NORTH = 1;
inline constexpr int SIDE_EAST = 2;
inline constexpr int SIDE_SOUTH = 4;
inline constexpr int SIDE_WEST = 8;

// A sector's tiles and where each kind lies in the set.
struct DemoTileSet {
    std::vector<TileColours> tiles;
    // numbers[kind][parameter]: the tiles of that kind and parameter, in the set's order.
    std::array<std::array<std::vector<uint16_t>, TILE_PARAMETERS>, TILE_KIND_COUNT> numbers;

    const std::vector<uint16_t>& of(TileKind kind, int parameter = 0) const {
        return numbers[static_cast<size_t>(kind)][static_cast<size_t>(parameter)];
    }
};

// The demoTileCounts[sector] tiles of a sector (0 to 4). Tile 0 is all black: the editor shows
// an empty cell as tile 0.
DemoTileSet makeDemoTileSet(int sector);

// The map of a sector laid out with its tiles.
LevelMap makeDemoMap(int sector, const DemoTileSet& tiles);

} // namespace rovan
