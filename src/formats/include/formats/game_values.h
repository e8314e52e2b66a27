// The 24 game values that Xenon 2 keeps inside its executable XENON2.EXE: unsigned 16-bit
// numbers, little-endian, value 0 first and no gaps, 48 bytes from file offset 116226. Nothing
// else of the executable is read or changed.
#pragma once

#include "base/file_io.h"
#include "base/game_files.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace rovan {

inline constexpr int GAME_VALUE_COUNT = 24;
inline constexpr size_t GAME_VALUES_OFFSET = 116226; // 0x1C602
inline constexpr size_t GAME_VALUES_BYTES = 2 * static_cast<size_t>(GAME_VALUE_COUNT);

using GameValues = std::array<uint16_t, GAME_VALUE_COUNT>;

// The values as the game ships them, shown beside the edited value for comparison.
inline constexpr GameValues referenceValues = {
    200,  400,  400,  400,  600,  1000, 1000, 1000, 1000, 1200, 2000, 2000,
    3000, 4000, 4000, 4000, 4000, 4000, 4000, 5000, 5000, 6000, 6000, 6000,
};

// The executable's name as the game spells it; it is found below the game directory whatever
// its letter case.
inline constexpr const char* GAME_EXECUTABLE_NAME = "XENON2.EXE";

// The bytes of the block for `values`, low byte first.
std::array<uint8_t, GAME_VALUES_BYTES> encodeGameValues(const GameValues& values);

// The values of the first `size` bytes of a block (at most GAME_VALUES_BYTES are used); values
// the bytes do not reach, including one whose high byte is missing, are 0.
GameValues decodeGameValues(const uint8_t* bytes, size_t size);

// The offset just past the block: an executable shorter than this cannot hold the values.
inline constexpr size_t GAME_VALUES_END = GAME_VALUES_OFFSET + GAME_VALUES_BYTES;

// Reads the values from the executable below `gameDirectory` into `values`. Values that lie
// past the end of a short executable read as 0. On a fault (the executable cannot be opened, is
// no regular file, a read fails, or the game directory cannot be listed) `values` is unchanged.
// With `stamp`, the whole executable is read for its stamp (whose size tells a short one). The
// result names the executable.
[[nodiscard]] FileResult readGameValues(const char* gameDirectory, GameValues& values,
                                        FileStamp* stamp = nullptr);

// Which values a save sets, and to what; the others keep what the executable holds.
struct GameValueChange {
    GameValues values{};
    std::array<bool, GAME_VALUE_COUNT> set{};
};

// A change that sets all 24 values.
GameValueChange allGameValues(const GameValues& values);

// Writes the values `change` sets into the executable below the game directory through the one
// room that changes game files (base/game_files.h), leaving every other byte as it was: the
// executable is copied in blocks into a new file with the block patched, under the game
// directory's lock, so the values it does not set are those the file holds then. On a fault
// the executable is unchanged: Busy (naming the game directory) when another save holds the
// lock; Changed when `expected` is given and the file is no longer that; Damaged (with the
// reason in `why`) when it ends before the end of the block; the faults of reading and
// replacing it otherwise (naming the executable). `written` gets the stamp of the saved file,
// `result` (when not nullptr) the 24 values it holds after the save.
[[nodiscard]] FileResult writeGameValues(GameDirectory& directory, const GameValueChange& change,
                                         const FileStamp* expected = nullptr,
                                         FileStamp* written = nullptr,
                                         GameValues* result = nullptr);

} // namespace rovan
