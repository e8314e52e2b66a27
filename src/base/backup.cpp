#include "base/backup.h"
#include "base/game_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace rovan {
namespace {

// Backups are the user's own: folders made for them are private, as the launcher makes ROVAN's
// per-user folder.
constexpr mode_t FOLDER_MODE = 0700;
constexpr size_t COPY_BLOCK_BYTES = size_t{64} * 1024;
// Run folders of one second: the name, then "-2" to "-99".
constexpr int SAME_SECOND_RUNS_MAX = 99;
constexpr size_t RUN_NAME_LENGTH = 17; // YYYY-MM-DD_HHMMSS

FileResult fault(FileFault kind, int error, const std::string& path) {
    return {kind, error, path};
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Whether `path` is the folder `folder` or lies below it, links on the way followed as far as
// they lead.
bool isWithin(const std::string& path, const std::string& folder) {
    std::error_code error;
    const std::filesystem::path inner =
        std::filesystem::weakly_canonical(absolutePath(path), error);
    if (error) {
        return false;
    }
    const std::filesystem::path outer = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end() && !o->empty(); ++o, ++i) {
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

// Makes the folder `path` and every folder above it that is missing. A name that is there
// already serves when it is a folder or a link to one.
int makeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (folder.empty()) {
            // The root of an absolute path.
        } else if (::mkdir(folder.c_str(), FOLDER_MODE) == 0) {
            // The new folder's entry, so that a copy made in it cannot outlast it on the disk.
            syncFolderOf(folder.c_str());
        } else {
            const int error = errno;
            struct stat status {};
            if (error != EEXIST || ::stat(folder.c_str(), &status) != 0 ||
                !S_ISDIR(status.st_mode)) {
                return error == EEXIST ? ENOTDIR : error;
            }
        }
        if (at == std::string::npos) {
            return 0;
        }
    }
}

// The suffix number of a run folder's name: 1 for none.
int runSuffix(const std::string& name) {
    return name.size() > RUN_NAME_LENGTH ? std::atoi(name.c_str() + RUN_NAME_LENGTH + 1) : 1;
}

bool newerRun(const std::string& a, const std::string& b) {
    const int order = a.compare(0, RUN_NAME_LENGTH, b, 0, RUN_NAME_LENGTH);
    return order != 0 ? order > 0 : runSuffix(a) > runSuffix(b);
}

// Makes a fresh run folder in the run's root and sets run.folder, or returns the errno of the
// failure.
int makeRunFolder(BackupRun& run) {
    int error = makeFolders(run.root);
    if (error != 0) {
        return error;
    }
    const std::string name = backupRunName(run.now());
    for (int n = 1; n <= SAME_SECOND_RUNS_MAX; ++n) {
        const std::string folder =
            run.root + "/" + name + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (::mkdir(folder.c_str(), FOLDER_MODE) == 0) {
            syncFolderOf(folder.c_str());
            run.folder = folder;
            return 0;
        }
        error = errno;
        if (error != EEXIST) {
            return error;
        }
    }
    return error;
}

// Copies the open `source` to `copy`: a new file beside it, checked, synced, renamed. A read
// fault is returned as it is (it names the source); any other names the copy.
FileResult copyFile(InputFile& source, const std::string& copy, bool& readFault) {
    readFault = false;
    const size_t slash = copy.find_last_of('/');
    if (slash != std::string::npos) {
        const int error = makeFolders(copy.substr(0, slash));
        if (error != 0) {
            return fault(FileFault::NotCreated, error, copy);
        }
    }
    OutputFile file;
    FileResult result = createTemporaryFile(copy.c_str(), newFileMode(), file);
    std::vector<uint8_t> block(COPY_BLOCK_BYTES);
    while (result.ok()) {
        size_t got = 0;
        result = readInputFile(source, block.data(), block.size(), got);
        if (!result.ok()) {
            readFault = true;
            break;
        }
        if (got == 0) {
            break;
        }
        result = writeOutputFile(file, block.data(), got);
    }
    if (result.ok()) {
        result = finishOutputFile(file);
    }
    if (result.ok()) {
        result = renameFile(file.path.c_str(), copy.c_str());
    }
    if (!result.ok()) {
        discardOutputFile(file);
        if (!readFault) {
            result.path = copy;
        }
    }
    return result;
}

} // namespace

std::string userBackupFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else if (home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    }
    return base.empty() ? base : base + "/rovan/" + BACKUP_FOLDER_NAME;
}

std::string backupRunName(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        return "0000-00-00_000000";
    }
    char name[32] = {};
    std::strftime(name, sizeof name, "%Y-%m-%d_%H%M%S", &local);
    return name;
}

bool isBackupRunName(const std::string& name) {
    constexpr const char* PATTERN = "dddd-dd-dd_dddddd";
    if (name.size() < RUN_NAME_LENGTH) {
        return false;
    }
    for (size_t i = 0; i < RUN_NAME_LENGTH; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (PATTERN[i] == 'd' ? !digit : name[i] != PATTERN[i]) {
            return false;
        }
    }
    if (name.size() == RUN_NAME_LENGTH) {
        return true;
    }
    // "-N", N from 2 to 99 without a leading zero.
    const std::string suffix = name.substr(RUN_NAME_LENGTH);
    if (suffix.size() < 2 || suffix.size() > 3 || suffix[0] != '-' || suffix[1] == '0' ||
        !std::all_of(suffix.begin() + 1, suffix.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return runSuffix(name) >= 2;
}

void pruneBackupRuns(const std::string& root, int keep, const std::string& current) {
    DIR* folder = ::opendir(root.c_str());
    if (folder == nullptr) {
        return;
    }
    std::vector<std::string> runs;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat status {};
        std::string path = root;
        path += '/';
        path += name;
        if (name != current && isBackupRunName(name) && ::lstat(path.c_str(), &status) == 0 &&
            S_ISDIR(status.st_mode)) {
            runs.push_back(name);
        }
    }
    ::closedir(folder);
    std::sort(runs.begin(), runs.end(), newerRun);
    // The run's own folder is one of those kept.
    const auto others = static_cast<size_t>(std::max(keep - (current.empty() ? 0 : 1), 0));
    for (size_t i = others; i < runs.size(); ++i) {
        std::error_code error;
        // remove_all takes links inside away as links, never what they point to.
        std::filesystem::remove_all(root + "/" + runs[i], error);
    }
}

BackupResult backUpGameFile(BackupRun& run, const char* gameDirectory, const char* relativePath) {
    BackupResult backup;
    const std::string directory = gameDirectory != nullptr ? gameDirectory : "";
    char found[GAME_PATH_BUFFER_BYTES] = {};
    const int lookup = resolveGamePath(directory.c_str(), relativePath, found, sizeof found);
    const std::string source = found;
    backup.gameFile = source;
    if (lookup < 0 || source.empty()) {
        backup.result = fault(FileFault::NotOpened, lookup < 0 ? EIO : ENAMETOOLONG, source);
        backup.gameFileFault = true;
        return backup;
    }
    const std::string key = absolutePath(source);
    if (std::find(run.handled.begin(), run.handled.end(), key) != run.handled.end()) {
        backup.result = {FileFault::None, 0, source};
        return backup;
    }

    InputFile input;
    FileResult opened = lookup == 0 ? fault(FileFault::NotOpened, ENOENT, source)
                                    : openInputFile(source.c_str(), input);
    if (opened.fault == FileFault::NotOpened && opened.error == ENOENT) {
        // Nothing to keep: the change makes the file.
        run.handled.push_back(key);
        backup.result = {FileFault::None, 0, source};
        return backup;
    }
    if (!opened.ok()) {
        backup.result = opened;
        backup.gameFileFault = true;
        return backup;
    }

    // The path below the game directory, in the letter case found on disk.
    std::string below = source.substr(std::min(directory.size(), source.size()));
    below.erase(0, below.find_first_not_of('/'));

    const std::string gameKey = absolutePath(directory.empty() ? "." : directory);
    const bool freshFolder = run.folder.empty() || run.gameDirectory != gameKey;
    if (freshFolder) {
        run.folder.clear();
        int error = 0;
        // A copy inside the game directory would be a file the game and its tools find there;
        // ROVAN started from within the game directory keeps its copies in the user's folder.
        if (isWithin(run.root, gameKey)) {
            const std::string user = userBackupFolder();
            if (user.empty() || isWithin(user, gameKey)) {
                error = EINVAL;
            } else {
                run.root = user;
            }
        }
        if (error == 0) {
            error = makeRunFolder(run);
        }
        if (error != 0) {
            closeInputFile(input);
            backup.copy = run.root + "/" + backupRunName(run.now()) + "/" + below;
            backup.result = fault(FileFault::NotCreated, error, backup.copy);
            return backup;
        }
        run.gameDirectory = gameKey;
    }

    backup.copy = run.folder + "/" + below;
    bool readFault = false;
    backup.result = copyFile(input, backup.copy, readFault);
    closeInputFile(input);
    if (!backup.result.ok()) {
        backup.gameFileFault = readFault;
        if (freshFolder) {
            // A run folder without a copy would count among those kept.
            std::error_code error;
            std::filesystem::remove_all(run.folder, error);
            run.folder.clear();
            run.gameDirectory.clear();
        }
        return backup;
    }
    run.handled.push_back(key);
    if (freshFolder) {
        pruneBackupRuns(run.root, BACKUP_RUNS_KEPT,
                        std::filesystem::path(run.folder).filename().string());
    }
    return backup;
}

BackupResult backUpLevelFile(BackupRun& run, const char* gameDirectory, int sectorIndex,
                             const char* fileName) {
    char relative[GAME_PATH_BUFFER_BYTES] = {};
    std::snprintf(relative, sizeof relative, "s%1d\\%s", sectorIndex + 1,
                  fileName != nullptr ? fileName : "");
    return backUpGameFile(run, gameDirectory, relative);
}

} // namespace rovan
