// Paths of game files. The game was made for DOS, where file names ignore letter case and
// folders are separated by backslashes; its files may lie on a case-sensitive file system in
// any mix of cases (S1/MAP.CMP, s1/Map.Cmp).
#pragma once

#include "base/file_io.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rovan {

// Room for a game file's path and its terminating zero; a longer path is not provided for.
inline constexpr size_t GAME_PATH_BUFFER_BYTES = 256;

// The call that lists a folder (sys::listFolder): 0 and every name, or the errno of its failure.
// Tests point it at one that fails, to show what a listing error does.
using FolderListFunction = int (*)(const char* folder, std::vector<std::string>& names);
extern FolderListFunction folderList;

// Finds the file `relativePath` (backslash-separated, as the game names its files, such as
// "s1\\map.cmp" or "\\s1\\EVENTS.PC") below `gameDirectory`, which is used exactly as given;
// each backslash becomes '/'. Each component below the directory is looked up in its folder
// ignoring ASCII letter case: an exact match wins, else the first match in byte order of the
// names. Sets `path` to the real path and returns no fault when every component was found.
// When one was not there: NotOpened with ENOENT (isMissingFile), and `path` holds the components
// found in their real case followed by the rest as given, so a new file can be created there.
// When a folder on the way could not be listed whole: NotOpened with the errno of the listing,
// step Find, and `path` formed as for a missing file, to name it in a message; the file may well
// be there under another case and must be neither read nor created. A path of
// GAME_PATH_BUFFER_BYTES or more is NotOpened with ENAMETOOLONG.
[[nodiscard]] FileResult findGameFile(const char* gameDirectory, const char* relativePath,
                                      std::string& path);

// "sN\\fileName": the name of `fileName` in the level directory of sector `sectorIndex` (0 to 4),
// as the game names it.
std::string levelFileName(int sectorIndex, const char* fileName);

// Whether `path` names a folder (links followed).
bool isFolder(const char* path);

// Whether `relativePath` below `gameDirectory` names a regular file, whatever its letter case:
// no fault, and its real path, when it does; else findGameFile's fault, or NotRegular for
// anything there that is no regular file.
[[nodiscard]] FileResult gameFileExists(const char* gameDirectory, const char* relativePath);

} // namespace rovan
