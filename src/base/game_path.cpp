/*
 * Finds a game file on disk whatever the ASCII letter case of its stored names. findGameFile
 * splits the relative path at either slash and walks it folder by folder, listing each through
 * folderList and taking the matching name. Once one component is absent or its folder unreadable,
 * the rest are appended as given. gameFileExists builds on it, and findEntry leaves the errno of a
 * failed listing in lookupError for findGameFile.
 */
#include "base/game_path.h"
#include "base/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace rovan {

// The listing call behind every lookup; it returns 0 or an errno, and can be pointed at another
// function.
FolderListFunction folderList = sys::listFolder;

namespace {

char foldCase(char c) {
    // Only ASCII letters fold; every other byte must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && foldCase(*a) == foldCase(*b)) {
        ++a;
        ++b;
    }
    // Both names must end together, so "map" does not match "map.cmp".
    return *a == '\0' && *b == '\0';
}

enum class Lookup { Found, Absent, Unreadable };

// Why the last lookup was Unreadable.
int lookupError = 0;

// The name in `folder` that stands for `component`, in `best`. A folder that is not there holds
// no name; one that is there but cannot be listed whole is Unreadable, never taken for a folder
// without the name (a save would then create a second file beside the real one).
Lookup findEntry(const std::string& folder, const std::string& component, std::string& best) {
    best.clear();
    std::vector<std::string> names;
    const int error = folderList(folder.c_str(), names);
    if (error != 0) {
        lookupError = error;
        // A missing folder, or a file where a folder should be, counts as Absent, so a file can
        // still be created below it.
        return error == ENOENT || error == ENOTDIR ? Lookup::Absent : Lookup::Unreadable;
    }
    for (const std::string& name : names) {
        if (!equalsIgnoringCase(name.c_str(), component.c_str())) {
            continue;
        }
        if (component == name) {
            best = name; // an exact match wins whatever else the folder holds
            break;
        }
        // Without an exact match the lowest name in byte order wins: for "map.cmp", "MAP.CMP"
        // beats "Map.cmp" since 'A' < 'a'.
        if (best.empty() || std::strcmp(name.c_str(), best.c_str()) < 0) {
            best = name;
        }
    }
    return best.empty() ? Lookup::Absent : Lookup::Found;
}

} // namespace

FileResult findGameFile(const char* gameDirectory, const char* relativePath, std::string& path) {
    path.clear();
    std::vector<std::string> components;
    std::string current;
    // Empty components are dropped: "\\s1\\\\map.cmp" gives "s1" and "map.cmp".
    for (const char* p = relativePath != nullptr ? relativePath : "";; ++p) {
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

    path = gameDirectory != nullptr ? gameDirectory : "";
    const bool leadingSeparator =
        relativePath != nullptr && (relativePath[0] == '\\' || relativePath[0] == '/');
    Lookup lookup = Lookup::Found;
    int error = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        const bool needSeparator =
            path.empty() ? (i == 0 && leadingSeparator) : (path.back() != '/');
        if (needSeparator) {
            path.push_back('/');
        }
        std::string name;
        // After a failed lookup the later components are no longer looked up.
        if (lookup == Lookup::Found) {
            lookup = findEntry(path, components[i], name);
            if (lookup == Lookup::Unreadable) {
                // A listing that failed without saying why is an input/output error.
                error = lookupError != 0 ? lookupError : EIO;
            }
        }
        path += lookup == Lookup::Found ? name : components[i];
    }

    // The length is checked only after the walk, so the result still carries the whole path for a
    // message.
    if (path.size() >= GAME_PATH_BUFFER_BYTES) {
        return {FileFault::NotOpened, ENAMETOOLONG, path, FileStep::Find};
    }
    switch (lookup) {
    case Lookup::Found:
        return {FileFault::None, 0, path};
    case Lookup::Absent:
        return {FileFault::NotOpened, ENOENT, path};
    case Lookup::Unreadable:
        break;
    }
    return {FileFault::NotOpened, error, path, FileStep::Find};
}

std::string levelFileName(int sectorIndex, const char* fileName) {
    // Sector index 0 with "map.cmp" gives "s1\\map.cmp".
    return "s" + std::to_string(sectorIndex + 1) + "\\" + (fileName != nullptr ? fileName : "");
}

bool isFolder(const char* path) {
    sys::EntryStatus status;
    return path != nullptr && sys::statusOf(path, true, status) == 0 &&
           status.kind == sys::EntryKind::Folder;
}

FileResult gameFileExists(const char* gameDirectory, const char* relativePath) {
    std::string path;
    FileResult found = findGameFile(gameDirectory, relativePath, path);
    if (!found.ok()) {
        return found;
    }
    sys::EntryStatus status;
    // Links are followed, so a link to a regular file counts as one.
    const int error = sys::statusOf(path.c_str(), true, status);
    if (error != 0) {
        return {FileFault::NotOpened, error, path};
    }
    if (status.kind != sys::EntryKind::Regular) {
        return {FileFault::NotRegular, 0, path};
    }
    return found;
}

} // namespace rovan
