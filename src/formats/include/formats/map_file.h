// The map of a level, map.cmp: 300 rows of 20 cells, each a 16-bit value, stored row after row
// with a run-length code for empty cells. The file has no header, no trailer and no checksum;
// it is a series of runs that start with a count byte, literal and empty runs alternating:
//
//   expected kind   count c     meaning                                 then expected
//   literal         1 to 255    c cells follow, 2 bytes each, low first  empty
//   empty           1 to 255    c empty cells, nothing follows           literal
//   either          0           one byte m follows: m empty cells        literal
//
// A literal run is expected at the start. Anything after the 6000th cell is ignored.
#pragma once

#include "base/file_io.h"
#include "base/game_files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovan {

inline constexpr int MAP_COLUMNS = 20;
inline constexpr int MAP_ROWS = 300;
inline constexpr int MAP_CELL_COUNT = MAP_COLUMNS * MAP_ROWS;

// A cell: tile number in bits 15 to 6, six attribute bits in bits 5 to 0 that the program keeps
// but never interprets. The value 0 is the empty cell.
inline constexpr int MAP_TILE_SHIFT = 6;
inline constexpr uint16_t MAP_ATTRIBUTE_MASK = 0x003F;
inline constexpr int MAP_TILE_LIMIT = 1024; // tile numbers a cell can hold
inline constexpr uint16_t MAP_EMPTY_CELL = 0;

// The file's name in each level directory.
inline constexpr const char* MAP_FILE_NAME = "map.cmp";

struct LevelMap {
    // Row 0 (the top row on screen, the first in the file) columns 0 to 19, then row 1, ...
    std::array<uint16_t, MAP_CELL_COUNT> cells{};
};

// The cell at `row` (0 to 299), `column` (0 to 19).
inline uint16_t& mapCell(LevelMap& map, int row, int column) {
    return map.cells[static_cast<size_t>(row) * MAP_COLUMNS + static_cast<size_t>(column)];
}
inline uint16_t mapCell(const LevelMap& map, int row, int column) {
    return map.cells[static_cast<size_t>(row) * MAP_COLUMNS + static_cast<size_t>(column)];
}

// Every cell empty.
void clearLevelMap(LevelMap& map);

// Decodes `size` bytes of a map file into `map`, writing only the cells the runs reach; a run
// that would pass the last cell ends there, and the bytes after the last cell are ignored. A
// literal run cut off by the end of the data leaves its unread cells empty. Never reads outside
// `data` nor writes outside the map.
void decodeMapFile(const uint8_t* data, size_t size, LevelMap& map);

// Appends the bytes of one run of `count` empty cells to `out`: the single byte `count` when it
// is 1 to 255; otherwise pairs 0, 255 while more than 255 remain, then 0 and the rest. A count
// of 0 or less appends nothing.
void writeEmptyRun(int count, std::vector<uint8_t>& out);

// Replaces `out` with the complete file for `map`. Empty cells at the very start are written as
// escapes (0, k), so the first count byte is always 0 or a literal run's length; a literal run
// of 255 cells followed by more non-empty cells is closed with the escape 0, 0.
void encodeMapFile(const LevelMap& map, std::vector<uint8_t>& out);

// Reads map.cmp from the open `file` into `map`, which the caller has cleared; a short or empty
// file is read as far as it goes. Reads no more than the file's size. Fails when a read fails:
// the map then holds no more than a part of the file and must not be used.
[[nodiscard]] FileResult readMapFile(InputFile& file, LevelMap& map);

// The same for the file at `path`, which it opens: fails also when it cannot be opened or is
// not a regular file.
[[nodiscard]] FileResult readMapFile(const char* path, LevelMap& map);

// Reads map.cmp of sector `sectorIndex` (0 to 4) below `gameDirectory`, found whatever its
// letter case, into `map` (cleared first) and, when `stamp` is not nullptr, what the file was,
// for a later save to check. A level directory that cannot be listed is NotOpened with the
// listing's errno.
[[nodiscard]] FileResult loadLevelMap(const char* gameDirectory, int sectorIndex, LevelMap& map,
                                      FileStamp* stamp = nullptr);

// The map save: replaces map.cmp of sector `sectorIndex` below the game directory with the
// encoded `map` through the one room that changes game files (base/game_files.h): under the
// game directory's lock, copied into the backups first, never torn. With `expected`, a map.cmp
// that is no longer what was read gives FileFault::Changed and nothing is written. `written`,
// when not nullptr, gets the stamp of the file as saved. The result names the map file (the
// game directory when another save holds the lock).
[[nodiscard]] FileResult saveMapFile(GameDirectory& directory, int sectorIndex, const LevelMap& map,
                                     const FileStamp* expected = nullptr,
                                     FileStamp* written = nullptr);

} // namespace rovan
