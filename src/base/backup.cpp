#include "base/backup.h"
#include "base/fs_path.h"
#include "base/game_files.h"
#include "base/game_path.h"
#include "base/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace rovan {
namespace {

constexpr size_t COPY_BLOCK_BYTES = size_t{64} * 1024;
// Run folders of one second: the name, then "-2" to "-99".
constexpr int SAME_SECOND_RUNS_MAX = 99;
constexpr size_t RUN_NAME_LENGTH = 17; // YYYY-MM-DD_HHMMSS

FileResult fault(FileFault kind, int error, const std::string& path) {
    return {kind, error, path};
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(sys::fsPath(path), error);
    return error ? path : sys::fromFsPath(absolute.lexically_normal());
}

// Whether `path` is the folder `folder` or lies below it, links on the way followed as far as
// they lead.
bool isWithin(const std::string& path, const std::string& folder) {
    std::error_code error;
    const std::filesystem::path inner =
        std::filesystem::weakly_canonical(sys::fsPath(absolutePath(path)), error);
    if (error) {
        return false;
    }
    const std::filesystem::path outer =
        std::filesystem::weakly_canonical(sys::fsPath(folder), error);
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
        error = sys::makeFolder(folder.c_str());
        if (error == 0) {
            run.folder = folder;
            const FileResult synced = syncFolderOf(folder.c_str());
            return synced.ok() ? 0 : (synced.error != 0 ? synced.error : EIO);
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return error;
}

// Copies the open `source` to `copy`: a new file beside it, checked, synced, renamed. A read
// fault is returned as it is (it names the source, step Read); any other names the copy.
FileResult copyFile(InputFile& source, const std::string& copy, FileStamp* copied = nullptr) {
    const size_t slash = copy.find_last_of(sys::PATH_SEPARATORS);
    if (slash != std::string::npos) {
        const int error = makeFolders(copy.substr(0, slash));
        if (error != 0) {
            return fault(FileFault::NotCreated, error, copy);
        }
    }
    OutputFile file;
    FileResult result = createTemporaryFile(copy.c_str(), newFileMode(), file);
    std::vector<uint8_t> block(COPY_BLOCK_BYTES);
    bool readFault = false;
    // The stamp of what is copied, so that the file needs no second reading for it.
    const auto digest = startDigest();
    uint64_t total = 0;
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
        addToDigest(*digest, block.data(), got);
        total += got;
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
        result.step = readFault ? FileStep::Read : FileStep::Backup;
        if (!readFault) {
            result.path = copy;
        }
    } else if (copied != nullptr) {
        *copied = FileStamp{};
        copied->present = true;
        copied->size = total;
        copied->device = source.device;
        copied->inode = source.inode;
        copied->modifiedNs = source.modifiedNs;
        endDigest(*digest, *copied);
    }
    return result;
}

// Writes the mark that names the game directory whose files `folder` holds.
int writeGameMark(const std::string& folder, const std::string& gameKey) {
    const std::string text = gameKey + "\n";
    const FileResult written =
        replaceFileContent((folder + "/" + BACKUP_GAME_MARK_NAME).c_str(),
                           reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return written.ok() ? 0 : (written.error != 0 ? written.error : EIO);
}

// The game directory a mark names; "" without one.
std::string readGameMark(const std::string& folder) {
    std::vector<uint8_t> bytes;
    constexpr size_t MARK_BYTES_MAX = 4096;
    if (!readWholeFile((folder + "/" + BACKUP_GAME_MARK_NAME).c_str(), bytes, MARK_BYTES_MAX)
             .ok()) {
        return "";
    }
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Whether the run's folder is the one for this game, and does not hold `key` yet.
bool folderTakes(const BackupRun& run, const std::string& gameKey, const std::string& key) {
    return !run.folder.empty() && run.gameDirectory == gameKey &&
           std::find(run.inFolder.begin(), run.inFolder.end(), key) == run.inFolder.end();
}

BackupRun::Known* knownOf(BackupRun& run, const std::string& key) {
    for (BackupRun::Known& known : run.known) {
        if (known.file == key) {
            return &known;
        }
    }
    return nullptr;
}

void setKnown(BackupRun& run, const std::string& key, const FileStamp& stamp) {
    BackupRun::Known* known = knownOf(run, key);
    if (known != nullptr) {
        known->stamp = stamp;
    } else {
        run.known.push_back({key, stamp});
    }
}

// Whether the open file is, by its identity, size and time, the file of `stamp`: a shortcut
// that spares reading it.
bool sameByIdentity(const InputFile& file, const FileStamp& stamp) {
    return stamp.present && stamp.modifiedNs != 0 && file.device == stamp.device &&
           file.inode == stamp.inode && file.size == stamp.size &&
           file.modifiedNs == stamp.modifiedNs;
}

// Gives the first copy of a game file its place in the game's folder of first copies, unless
// one is there: a second name of the run's copy, or a copy of its own where the file system
// cannot link.
FileResult keepFirstCopy(const std::string& root, const std::string& gameKey,
                         const std::string& below, const std::string& copy) {
    const std::string folder = firstCopiesFolder(root, gameKey);
    const std::string first = folder + "/" + below;
    sys::EntryStatus status;
    if (sys::statusOf(first.c_str(), false, status) == 0) {
        return {};
    }
    int error = makeFolders(first.substr(0, first.find_last_of(sys::PATH_SEPARATORS)));
    if (error == 0 &&
        sys::statusOf((folder + "/" + BACKUP_GAME_MARK_NAME).c_str(), false, status) != 0) {
        error = writeGameMark(folder, gameKey);
    }
    if (error != 0) {
        return fault(FileFault::NotCreated, error, first);
    }
    if (sys::makeLink(copy.c_str(), first.c_str()) == 0) {
        return syncFolderOf(first.c_str());
    }
    InputFile source;
    FileResult result = openInputFile(copy.c_str(), source);
    if (result.ok()) {
        result = copyFile(source, first);
    }
    closeInputFile(source);
    if (!result.ok()) {
        result.path = first;
    }
    return result;
}

// Whether `name` in `root` is a run's folder: a run folder's name, and a folder itself (not a
// link to one).
bool isRunFolder(const std::string& root, const std::string& name) {
    sys::EntryStatus status;
    return isBackupRunName(name) &&
           sys::statusOf((root + "/" + name).c_str(), false, status) == 0 &&
           status.kind == sys::EntryKind::Folder;
}

// Removes temporary files that an interrupted copy left anywhere below the folder of backups.
void removeStaleCopies(const std::string& root) {
    std::error_code error;
    std::vector<std::string> folders;
    for (auto it = std::filesystem::recursive_directory_iterator(sys::fsPath(root), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it.depth() > 8) {
            it.disable_recursion_pending();
        }
        if (it->is_directory(error) && !it->is_symlink(error)) {
            folders.push_back(sys::fromFsPath(it->path()));
        }
    }
    folders.push_back(root);
    for (const std::string& folder : folders) {
        removeStaleTemporaries(folder, false);
    }
}

} // namespace

std::string userBackupFolder() {
    const std::string base = sys::userDataFolder();
    return base.empty() ? base : base + "/rovan/" + BACKUP_FOLDER_NAME;
}

std::string backupRunName(std::time_t when) {
    std::tm local{};
    if (!sys::localTime(when, local)) {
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
    std::vector<std::string> names;
    if (sys::listFolder(root.c_str(), names) != 0) {
        return;
    }
    std::vector<std::string> runs;
    for (const std::string& name : names) {
        if (name != current && isRunFolder(root, name)) {
            runs.push_back(name);
        }
    }
    std::sort(runs.begin(), runs.end(), newerRun);
    // The run's own folder is one of those kept.
    const auto others = static_cast<size_t>(std::max(keep - (current.empty() ? 0 : 1), 0));
    for (size_t i = others; i < runs.size(); ++i) {
        std::error_code error;
        // remove_all takes links inside away as links, never what they point to.
        std::filesystem::remove_all(sys::fsPath(root + "/" + runs[i]), error);
    }
}

std::string backupGameKey(const std::string& gameDirectory) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(
        sys::fsPath(absolutePath(gameDirectory.empty() ? "." : gameDirectory)), error);
    return error ? absolutePath(gameDirectory) : sys::fromFsPath(canonical.lexically_normal());
}

std::string firstCopiesFolder(const std::string& root, const std::string& gameDirectory) {
    const std::string key = backupGameKey(gameDirectory);
    std::string name = sys::fromFsPath(sys::fsPath(key).filename());
    if (name.empty()) {
        name = "game";
    }
    char hash[16] = {};
    std::snprintf(hash, sizeof hash, "-%08x",
                  static_cast<unsigned>(XXH32(key.data(), key.size(), 0)));
    return root + "/" + BACKUP_FIRST_FOLDER_NAME + "/" + name + hash;
}

FileResult backUpBeforeChange(BackupRun& run, const std::string& gameDirectory,
                              const std::string& gameFile, InputFile* current) {
    const std::string key = absolutePath(gameFile);
    if (current == nullptr) {
        // Nothing to keep: the change makes the file.
        setKnown(run, key, FileStamp{});
        return {FileFault::None, 0, gameFile};
    }
    BackupRun::Known* known = knownOf(run, key);
    if (known != nullptr) {
        if (sameByIdentity(*current, known->stamp)) {
            return {FileFault::None, 0, gameFile};
        }
        FileStamp now;
        FileResult read = stampInputFile(*current, now);
        if (!read.ok()) {
            read.step = FileStep::Read;
            return read;
        }
        if (sameContent(now, known->stamp)) {
            return {FileFault::None, 0, gameFile};
        }
    }

    // The path below the game directory, in the letter case found on disk.
    std::string below = gameFile.substr(std::min(gameDirectory.size(), gameFile.size()));
    below.erase(0, below.find_first_not_of('/'));

    const std::string gameKey = backupGameKey(gameDirectory);
    // A copy inside the game directory would be a file the game and its tools find there;
    // ROVAN started from within the game directory keeps its copies in the user's folder.
    if (isWithin(run.root, gameKey)) {
        const std::string user = userBackupFolder();
        if (user.empty() || isWithin(user, gameKey)) {
            FileResult refused = fault(FileFault::NotCreated, EINVAL,
                                       run.root + "/" + backupRunName(run.now()) + "/" + below);
            refused.step = FileStep::Backup;
            refused.backup = refused.path;
            return refused;
        }
        run.root = user;
        run.folder.clear();
    }

    int error = makeFolders(run.root);
    GameLock rootLock;
    FileResult result;
    if (error == 0) {
        result = lockGameDirectory(run.root.c_str(), rootLock);
    }
    if (error == 0 && result.ok()) {
        removeStaleCopies(run.root);
    }
    const bool freshFolder = !folderTakes(run, gameKey, key);
    if (error == 0 && result.ok() && freshFolder) {
        run.folder.clear();
        run.inFolder.clear();
        error = makeRunFolder(run);
        if (error == 0) {
            run.gameDirectory = gameKey;
            error = writeGameMark(run.folder, gameKey);
        }
    }
    const std::string copy =
        (run.folder.empty() ? run.root + "/" + backupRunName(run.now()) : run.folder) + "/" + below;
    if (error != 0) {
        result = fault(FileFault::NotCreated, error, copy);
    } else if (!result.ok()) {
        result.path = copy;
    }
    if (result.ok()) {
        result = rewindInputFile(*current);
        if (!result.ok()) {
            result.step = FileStep::Read;
        }
    }
    FileStamp copied;
    if (result.ok()) {
        result = copyFile(*current, copy, &copied);
    }
    if (result.ok()) {
        result = keepFirstCopy(run.root, gameKey, below, copy);
    }
    if (!result.ok()) {
        if (result.step != FileStep::Read) {
            result.step = FileStep::Backup;
            result.backup = result.path;
        }
        if (freshFolder && !run.folder.empty()) {
            // A run folder without a copy would count among those kept.
            std::error_code removed;
            std::filesystem::remove_all(sys::fsPath(run.folder), removed);
            run.folder.clear();
            run.gameDirectory.clear();
        }
        unlockGameDirectory(rootLock);
        return result;
    }
    run.inFolder.push_back(key);
    setKnown(run, key, copied);
    if (freshFolder) {
        pruneBackupRuns(run.root, BACKUP_RUNS_KEPT,
                        sys::fromFsPath(sys::fsPath(run.folder).filename()));
    }
    unlockGameDirectory(rootLock);
    FileResult made{FileFault::None, 0, gameFile};
    made.backup = copy;
    return made;
}

void noteChangeWritten(BackupRun& run, const std::string& gameFile, const FileStamp& written) {
    setKnown(run, absolutePath(gameFile), written);
}

std::vector<BackupSet> listBackupSets(const std::string& root, const std::string& gameDirectory) {
    const std::string gameKey = backupGameKey(gameDirectory);
    std::vector<BackupSet> sets;
    const auto filesBelow = [](const std::string& folder) {
        std::vector<std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(sys::fsPath(folder), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = sys::fromFsPath(it->path().filename());
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                name != BACKUP_GAME_MARK_NAME && !isTemporaryName(name)) {
                files.push_back(
                    sys::fromFsPath(it->path().lexically_relative(sys::fsPath(folder))));
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    std::vector<std::string> names;
    if (sys::listFolder(root.c_str(), names) == 0) {
        std::vector<std::string> runs;
        for (const std::string& name : names) {
            if (isRunFolder(root, name)) {
                runs.push_back(name);
            }
        }
        std::sort(runs.begin(), runs.end(),
                  [](const std::string& a, const std::string& b) { return newerRun(b, a); });
        for (const std::string& name : runs) {
            std::string path = root;
            path += '/';
            path += name;
            BackupSet set{name, path, readGameMark(path), {}};
            if (!set.gameDirectory.empty() && set.gameDirectory != gameKey) {
                continue;
            }
            set.files = filesBelow(set.folder);
            sets.push_back(std::move(set));
        }
    }
    const std::string first = firstCopiesFolder(root, gameKey);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(sys::fsPath(first)))) {
        BackupSet set{BACKUP_FIRST_FOLDER_NAME, first, readGameMark(first), filesBelow(first)};
        if (!set.files.empty()) {
            sets.push_back(std::move(set));
        }
    }
    return sets;
}

} // namespace rovan
