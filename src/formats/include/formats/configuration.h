// rovan.cfg: the interface language, the first 35 bytes of the sector table and the game
// directory, kept between runs.
//
//   offset 0   1 byte   language (0 English, 1 German; any other value reads as 0)
//   offset 1   35 bytes sector 1's seven values, sector 2's seven values, sector 3's first three
//                       values (int16 LE each) and the low byte of sector 3's fourth value
//   offset 36  1 byte   n, the length of the game directory
//   offset 37  n bytes  the game directory, without a terminating 0
#pragma once

#include "base/file_io.h"
#include "formats/program_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovan {

inline constexpr size_t CONFIGURATION_TABLE_BYTES = 35;
inline constexpr size_t CONFIGURATION_FIXED_BYTES = 1 + CONFIGURATION_TABLE_BYTES + 1;

// Applies the bytes of a configuration file to `state`. The stored sector values replace the
// table's, the high byte of sector 3's fourth value becoming 0 (-10 reads back as 246). The
// directory is read only when `state.gameDirectory` is empty, since a "-d" on the command line
// wins over the file; the language is always read. A field the data ends before (also a value
// of which only one byte is there, or a directory with fewer than n bytes) keeps its value.
void parseConfiguration(const uint8_t* data, size_t size, ProgramState& state);

// The bytes of the configuration file for `state`: 37 + n bytes.
std::vector<uint8_t> encodeConfiguration(const ProgramState& state);

// Reads `fileName` from the current folder into `state`. On a fault (the file is missing, is
// not a regular file or a read failed) `state` is unchanged.
[[nodiscard]] FileResult loadConfiguration(ProgramState& state, const char* fileName);

// Replaces `fileName` in the current folder with the configuration of `state`, through a
// complete new file, so that a failed write leaves the previous file as it was (a read-only
// file, or something other than a regular file, is left alone).
[[nodiscard]] FileResult saveConfiguration(const ProgramState& state, const char* fileName);

} // namespace rovan
