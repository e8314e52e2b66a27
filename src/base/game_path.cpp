#include "base/game_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace rovan {

namespace {

char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && foldCase(*a) == foldCase(*b)) {
        ++a;
        ++b;
    }
    return *a == '\0' && *b == '\0';
}

enum class Lookup { Found, Absent, Unreadable };

// The name in `folder` that stands for `component`, in `best`. A folder that is not there holds
// no name; one that is there but cannot be listed whole is Unreadable, never taken for a folder
// without the name (a save would then create a second file beside the real one).
Lookup findEntry(const std::string& folder, const std::string& component, std::string& best) {
    best.clear();
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return errno == ENOENT || errno == ENOTDIR ? Lookup::Absent : Lookup::Unreadable;
    }
    bool complete = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            // The end of the listing, unless the listing failed.
            complete = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (!equalsIgnoringCase(name, component.c_str())) {
            continue;
        }
        if (component == name) {
            best = name;
            complete = true; // an exact match wins whatever else the folder holds
            break;
        }
        if (best.empty() || std::strcmp(name, best.c_str()) < 0) {
            best = name;
        }
    }
    ::closedir(directory);
    if (!complete) {
        return Lookup::Unreadable;
    }
    return best.empty() ? Lookup::Absent : Lookup::Found;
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
    Lookup lookup = Lookup::Found;
    for (size_t i = 0; i < components.size(); ++i) {
        const bool needSeparator =
            path.empty() ? (i == 0 && leadingSeparator) : (path.back() != '/');
        if (needSeparator) {
            path.push_back('/');
        }
        std::string name;
        if (lookup == Lookup::Found) {
            lookup = findEntry(path, components[i], name);
        }
        path += lookup == Lookup::Found ? name : components[i];
    }

    if (path.size() >= outSize) {
        return 0;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    switch (lookup) {
    case Lookup::Found:
        return 1;
    case Lookup::Absent:
        return 0;
    case Lookup::Unreadable:
        break;
    }
    return -1;
}

int resolveLevelPath(const char* gameDirectory, int sectorIndex, const char* fileName, char* out,
                     size_t outSize) {
    char relative[GAME_PATH_BUFFER_BYTES] = {};
    std::snprintf(relative, sizeof relative, "s%1d\\%s", sectorIndex + 1,
                  fileName != nullptr ? fileName : "");
    return resolveGamePath(gameDirectory, relative, out, outSize);
}

int gameFileExists(const char* gameDirectory, const char* relativePath) {
    char path[GAME_PATH_BUFFER_BYTES] = {};
    if (resolveGamePath(gameDirectory, relativePath, path, sizeof path) != 1) {
        return 0;
    }
    struct stat status {};
    return (::stat(path, &status) == 0 && S_ISREG(status.st_mode)) ? 1 : 0;
}

} // namespace rovan
