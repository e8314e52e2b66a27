// Paths of game files. The game was made for DOS, where file names ignore letter case and
// folders are separated by backslashes; its files may lie on a case-sensitive file system in
// any mix of cases (S1/MAP.CMP, s1/Map.Cmp).
#pragma once

#include <cstddef>

namespace rovan {

// Room for a game file's path and its terminating zero; a longer path is not provided for.
inline constexpr size_t GAME_PATH_BUFFER_BYTES = 256;

// Forms the path of `relativePath` (backslash-separated, as the game names its files, such as
// "s1\\map.cmp" or "\\s1\\EVENTS.PC") below `gameDirectory`, which is used exactly as given;
// each backslash becomes '/'. Each component below the directory is looked up in its folder
// ignoring ASCII letter case: an exact match wins, else the first match in byte order of the
// names. Returns 1 when every component was found, with `out` holding the real path. Returns 0
// when one was not: `out` then holds the components found in their real case followed by the
// rest as given, so a new file can be created there. Returns -1 when a folder on the way could
// not be listed (a read error, no permission): `out` is formed as for 0, to name the file in a
// box, but the file may well be there under another case and must be neither read nor created.
// Returns 0 with `out` = "" when the path does not fit in `outSize` bytes.
int resolveGamePath(const char* gameDirectory, const char* relativePath, char* out, size_t outSize);

// The path of `fileName` in the level directory of sector `sectorIndex` (0 to 4): "s1" to "s5"
// below `gameDirectory`, looked up as resolveGamePath does, with its results.
int resolveLevelPath(const char* gameDirectory, int sectorIndex, const char* fileName, char* out,
                     size_t outSize);

// Whether `relativePath` below `gameDirectory` names a regular file, whatever its letter case.
int gameFileExists(const char* gameDirectory, const char* relativePath);

} // namespace rovan
