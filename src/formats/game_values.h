// The 24 game values that Xenon 2 keeps inside its executable XENON2.EXE: unsigned 16-bit
// numbers, little-endian, value 0 first and no gaps, 48 bytes from file offset 116226. Nothing
// else of the executable is read or changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rovan {

inline constexpr int GAME_VALUE_COUNT = 24;
inline constexpr size_t GAME_VALUES_OFFSET = 116226; // 0x1C602
inline constexpr size_t GAME_VALUES_BYTES = 2 * GAME_VALUE_COUNT;

using GameValues = std::array<uint16_t, GAME_VALUE_COUNT>;

// The values as the game ships them, shown beside the edited value for comparison.
inline constexpr GameValues referenceValues = {
    200,  400,  400,  400,  600,  1000, 1000, 1000, 1000, 1200, 2000, 2000,
    3000, 4000, 4000, 4000, 4000, 4000, 4000, 5000, 5000, 6000, 6000, 6000,
};

// The executable's name as the game spells it; it is found below the game directory whatever
// its letter case.
inline constexpr const char* GAME_EXECUTABLE_NAME = "XENON2.EXE";

// Catalogue entry shown when the executable cannot be opened ("%s": its path).
inline constexpr int CATALOGUE_EXECUTABLE_NOT_OPENED = 11;

// The bytes of the block for `values`, low byte first.
std::array<uint8_t, GAME_VALUES_BYTES> encodeGameValues(const GameValues& values);

// The values of the first `size` bytes of a block (at most GAME_VALUES_BYTES are used); values
// the bytes do not reach, including one whose high byte is missing, are 0.
GameValues decodeGameValues(const uint8_t* bytes, size_t size);

// Reads the values from the executable below `gameDirectory` into `values`. Values that lie
// past the end of a short executable read as 0. When the executable cannot be opened, is not a
// regular file or a read fails, shows entry 11 with its path in an error box and returns 0
// (`values` unchanged); otherwise 1.
int readGameValues(const char* gameDirectory, GameValues& values);

// Writes the 48 bytes of `values` into the executable below `gameDirectory`, leaving every other
// byte as it was: the whole file with the new block is written as a new file, synced and renamed
// over the old one (which keeps its permission bits; a link stays a link), all under the game
// directory's lock. Returns 1 on success. Otherwise the executable is unchanged and an error box
// shows, and it returns 0: entry 108 with the game directory when another save holds the lock;
// entry 11 with the executable's path when it cannot be read, is no regular file or may not be
// written; entry 105 when it ends before the end of the block; entry 104 when writing, syncing
// or renaming failed.
int writeGameValues(const char* gameDirectory, const GameValues& values);

} // namespace rovan
