// Paths between the program (UTF-8, '/' between folders) and std::filesystem, whose narrow
// strings are in the system's code page on Windows and whose separator there is '\\'.
#pragma once

#include <filesystem>
#include <string>

namespace rovan::sys {

// A path for std::filesystem from a UTF-8 path.
std::filesystem::path fsPath(const std::string& path);

// The UTF-8 path of a std::filesystem path, with '/' between folders.
std::string fromFsPath(const std::filesystem::path& path);

} // namespace rovan::sys
