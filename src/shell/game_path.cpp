/*
 * Maps a game-relative path, written with either slash, onto the names that really exist on a
 * case-sensitive file system. resolveGamePath splits the path into components and walks them below
 * the game directory, asking findEntry at each level for the entry that matches ignoring ASCII
 * case; gameFileExists then checks the result for a regular file.
 */
#include "shell/game_path.h"

#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace rovan {

namespace {

constexpr size_t PATH_BUFFER_SIZE = 256;

char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    // Only ASCII letters are folded, so any other byte must match exactly.
    while (*a != '\0' && foldCase(*a) == foldCase(*b)) {
        ++a;
        ++b;
    }
    // Both strings must end together, so "map" does not match "maps".
    return *a == '\0' && *b == '\0';
}

// The name in `folder` that stands for `component`, or "" when there is none.
std::string findEntry(const std::string& folder, const std::string& component) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        if (!equalsIgnoringCase(name, component.c_str())) {
            continue;
        }
        // An exact match wins at once; otherwise the smallest name under strcmp is kept, so the
        // choice between "MODS.VGA" and "Mods.vga" does not depend on readdir's order.
        if (component == name) {
            best = name;
            break;
        }
        if (best.empty() || std::strcmp(name, best.c_str()) < 0) {
            best = name;
        }
    }
    ::closedir(directory);
    return best;
}

} // namespace

int resolveGamePath(const char* gameDirectory, const char* relativePath, char* out,
                    size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 0;
    }
    out[0] = '\0';
    if (relativePath == nullptr) {
        return 0;
    }

    std::vector<std::string> components;
    std::string current;
    // Empty components from doubled or trailing separators are dropped: "\maps//a\" gives "maps"
    // and "a".
    for (const char* p = relativePath;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (!current.empty()) {
                components.push_back(current);
                current.clear();
            }
            if (*p == '\0') {
                break;
            }
        } else {
            current.push_back(*p);
        }
    }

    std::string path = gameDirectory != nullptr ? gameDirectory : "";
    const bool leadingSeparator = relativePath[0] == '\\' || relativePath[0] == '/';
    bool allFound = true;
    for (size_t i = 0; i < components.size(); ++i) {
        const bool needSeparator =
            path.empty() ? (i == 0 && leadingSeparator) : (path.back() != '/');
        if (needSeparator) {
            path.push_back('/');
        }
        std::string name;
        // After the first missing component the rest are appended as written, without lookup, so
        // the path can still be named in a message while the result is 0.
        if (allFound) {
            name = findEntry(path, components[i]);
            allFound = !name.empty();
        }
        path += allFound ? name : components[i];
    }

    // A path that does not fit leaves `out` as the empty string written above.
    if (path.size() >= outSize) {
        return 0;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return allFound ? 1 : 0;
}

int gameFileExists(const char* gameDirectory, const char* relativePath) {
    char path[PATH_BUFFER_SIZE] = {};
    if (resolveGamePath(gameDirectory, relativePath, path, sizeof path) == 0) {
        return 0;
    }
    struct stat status {};
    return (::stat(path, &status) == 0 && S_ISREG(status.st_mode)) ? 1 : 0;
}

} // namespace rovan
