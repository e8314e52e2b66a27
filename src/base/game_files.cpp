#include "base/game_files.h"
#include "base/game_path.h"
#include "base/system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace rovan {
namespace {

// The names of the game files the program writes or copies, of the file it stages events in,
// and of the mark in a folder of backups; a temporary file is one of them followed by a dot and
// six letters or digits.
constexpr const char* WRITTEN_NAMES[] = {"map.cmp",    "mods.vga",   "xenon2.exe", "events.pc",
                                         "events.old", "events.new", ".rovan-game"};
constexpr const char* STAGED_EVENTS_NAME = "events.new";
constexpr size_t TEMPORARY_ENDING_CHARS = 6;
constexpr size_t COMPARE_BLOCK_BYTES = size_t{64} * 1024;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string folderPart(const std::string& path) {
    const size_t slash = path.find_last_of(sys::PATH_SEPARATORS);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path) {
    const size_t slash = path.find_last_of(sys::PATH_SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` spelt in the letter case of `model`, character by character; characters beyond the
// end of `model` take the case of its last letter. "Events.pc" gives "Events.new".
std::string nameInCaseOf(const std::string& model, const char* name) {
    bool lower = false;
    for (const char c : model) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            lower = std::islower(static_cast<unsigned char>(c)) != 0;
        }
    }
    std::string out;
    for (size_t i = 0; name[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        bool lowerHere = lower;
        if (i < model.size() && std::isalpha(static_cast<unsigned char>(model[i])) != 0) {
            lowerHere = std::islower(static_cast<unsigned char>(model[i])) != 0;
        }
        out.push_back(static_cast<char>(lowerHere ? std::tolower(c) : std::toupper(c)));
    }
    return out;
}

// The file `fileName` in `folder` (which ends with '/', or is empty for the current folder):
// the one there whatever its letter case, else a new name spelt in the case of `model`.
std::string siblingPath(const std::string& folder, const char* fileName, const std::string& model) {
    std::string found;
    if (findGameFile(folder.c_str(), fileName, found).ok()) {
        return found;
    }
    return folder + nameInCaseOf(model, fileName);
}

// Whether two paths name one file.
bool sameFile(const std::string& a, const std::string& b) {
    sys::EntryStatus first;
    sys::EntryStatus second;
    return sys::statusOf(a.c_str(), false, first) == 0 &&
           sys::statusOf(b.c_str(), false, second) == 0 && first.device == second.device &&
           first.inode == second.inode;
}

FileResult failed(FileResult result, FileStep step, const std::string& path) {
    if (result.step == FileStep::None) {
        result.step = step;
    }
    result.path = path;
    return result;
}

// Makes `previous` (EVENTS.OLD) hold the file `target` names now: first under a temporary name
// (a second name of the file, or a checked and synced copy of it where the file system cannot
// link), which then replaces `previous`. Until that rename the earlier `previous` stays whole;
// after it the new one is. `existing` is the name of that kind there now, whatever its case.
FileResult keepPrevious(const std::string& target, InputFile& current, const std::string& previous,
                        const std::string& existing, uint32_t mode) {
    std::string temporary;
    if (!linkTemporary(target.c_str(), previous.c_str(), temporary).ok()) {
        OutputFile copy;
        FileResult result = createTemporaryFile(previous.c_str(), mode, copy);
        if (result.ok()) {
            result = rewindInputFile(current);
        }
        std::vector<uint8_t> block(COMPARE_BLOCK_BYTES);
        while (result.ok()) {
            size_t got = 0;
            result = readInputFile(current, block.data(), block.size(), got);
            if (!result.ok() || got == 0) {
                break;
            }
            result = writeOutputFile(copy, block.data(), got);
        }
        if (result.ok()) {
            result = finishOutputFile(copy);
        }
        if (!result.ok()) {
            discardOutputFile(copy);
            return result;
        }
        temporary = copy.path;
    }
    FileResult result = renameFile(temporary.c_str(), previous.c_str());
    if (!result.ok()) {
        if (result.step == FileStep::Rename) {
            (void)sys::removeFile(temporary.c_str());
        }
        return result;
    }
    // One of another letter case goes only now, when the new one is complete; where the file
    // system ignores case the two names are one file, which stays.
    if (!existing.empty() && existing != previous && !sameFile(existing, previous)) {
        (void)sys::removeFile(existing.c_str());
    }
    return result;
}

// keepPrevious for the game file `path` (whose target is `target`): `previousName` in its level
// directory, spelt in the letter case of its name.
FileResult keepPreviousOf(const std::string& path, const std::string& target, InputFile& current,
                          const char* previousName, uint32_t mode) {
    const std::string level = folderPart(path);
    const std::string previous = level + nameInCaseOf(namePart(path), previousName);
    std::string existing;
    if (!findGameFile(level.c_str(), previousName, existing).ok()) {
        existing.clear();
    }
    return keepPrevious(target, current, previous, existing, mode);
}

// Whether the open file is still the one of `expected`: by identity, size and time as a
// shortcut, else by its content.
FileResult checkStillRead(InputFile* current, const FileStamp& expected, bool& same) {
    same = false;
    if (current == nullptr || !expected.present) {
        same = (current == nullptr) == !expected.present;
        return {};
    }
    if (expected.modifiedNs != 0 && current->device == expected.device &&
        current->inode == expected.inode && current->size == expected.size &&
        current->modifiedNs == expected.modifiedNs) {
        same = true;
        return {};
    }
    FileStamp now;
    FileResult result = stampInputFile(*current, now);
    same = result.ok() && sameContent(now, expected);
    return result;
}

// The change, while the caller holds the game directory's lock.
FileResult changeLocked(GameDirectory& directory, const GameFileChange& change,
                        const ChangeProducer& produce, FileStamp* written) {
    std::string path;
    FileResult found = findGameFile(directory.path.c_str(), change.relativePath.c_str(), path);
    const bool missing = isMissingFile(found);
    if (!found.ok() && !missing) {
        return failed(found, FileStep::Find, path);
    }
    // The file replaced is the one a link names: the link stays a link.
    const std::string target = followLinks(path.c_str());
    removeStaleTemporaries(folderPart(path), true, target);
    if (folderPart(target) != folderPart(path)) {
        removeStaleTemporaries(folderPart(target), true, target);
    }

    InputFile current;
    struct CloseAtEnd {
        InputFile& file;
        ~CloseAtEnd() { closeInputFile(file); }
    } closeCurrent{current};
    bool present = !missing;
    if (present) {
        FileResult opened = openInputFile(path.c_str(), current);
        if (isMissingFile(opened)) {
            present = false;
        } else if (!opened.ok()) {
            return failed(opened, FileStep::Read, path);
        }
    }
    InputFile* currentFile = present ? &current : nullptr;

    if (change.expected != nullptr) {
        bool same = false;
        FileResult checked = checkStillRead(currentFile, *change.expected, same);
        if (!checked.ok()) {
            return failed(checked, FileStep::Read, path);
        }
        if (!same) {
            return failed({FileFault::Changed, 0, path}, FileStep::Check, path);
        }
    }
    if (!present && change.mustExist) {
        return failed({FileFault::NotOpened, ENOENT, path}, FileStep::Read, path);
    }

    uint32_t mode = 0;
    FileResult result = checkReplaceable(target.c_str(), mode);
    if (!result.ok()) {
        return failed(result, FileStep::Create, path);
    }

    // The new content: under the staging name (EVENTS.NEW, beside the file itself, as it is
    // renamed over it), or a temporary name beside the file.
    ChangeOutput out;
    std::string staged;
    if (change.stagingName != nullptr) {
        staged = siblingPath(folderPart(target), change.stagingName, namePart(path));
    }
    const bool stagedIsFile = !staged.empty() && namePart(staged) == namePart(target);
    result = staged.empty() || stagedIsFile ? createTemporaryFile(target.c_str(), mode, out.file)
                                            : createFreshFile(staged.c_str(), mode, out.file);
    const std::string newName = staged.empty() ? path : staged;
    if (!result.ok()) {
        return failed(result, FileStep::Create, newName);
    }
    // The digest of the new content gives the stamp the run and the caller remember.
    if (directory.backups != nullptr || written != nullptr) {
        out.digest = startDigest();
    }
    out.oldFd = present ? current.fd : -1;
    out.differs = !present;

    result = produce(currentFile, out);
    if (!result.ok() && result.fault == FileFault::WriteFailed) {
        discardOutputFile(out.file);
        return failed(result, FileStep::Write, newName);
    }
    if (!result.ok()) {
        discardOutputFile(out.file);
        if (result.step == FileStep::None) {
            result.step = result.fault == FileFault::Damaged ? FileStep::Produce : FileStep::Read;
        }
        if (result.path.empty()) {
            result.path = path;
        }
        return result;
    }
    if (present && out.written != current.size) {
        out.differs = true;
    }
    FileStamp newStamp;
    newStamp.present = true;
    newStamp.size = out.written;
    if (out.digest) {
        endDigest(*out.digest, newStamp);
    }
    sys::EntryStatus status;
    if (sys::statusOfFile(out.file.fd, status) == 0) {
        newStamp.device = status.device;
        newStamp.inode = status.inode;
        newStamp.modifiedNs = status.modifiedNs;
    }

    if (!out.differs) {
        // The file holds the new content already: nothing is written, nothing copied. The name
        // that keeps the file before a change (EVENTS.OLD) still takes it, as after any save,
        // unless the change asks otherwise.
        discardOutputFile(out.file);
        if (change.previousName != nullptr && present && !change.previousOnlyWhenChanged) {
            result = keepPreviousOf(path, target, current, change.previousName, mode);
            if (!result.ok() && result.step != FileStep::SyncFolder) {
                return {FileFault::NotRenamed, result.error, path, FileStep::KeepOld};
            }
        }
        if (written != nullptr) {
            *written = newStamp;
            written->device = current.device;
            written->inode = current.inode;
            written->modifiedNs = current.modifiedNs;
        }
        FileResult same{FileFault::None, 0, path};
        same.unchanged = true;
        return same;
    }

    result = finishOutputFile(out.file);
    if (!result.ok()) {
        discardOutputFile(out.file);
        return failed(result, FileStep::Write, newName);
    }

    std::string copy;
    if (directory.backups != nullptr) {
        result = backUpBeforeChange(*directory.backups, directory.path, path, currentFile);
        if (!result.ok()) {
            discardOutputFile(out.file);
            // The game file that was not changed; a copy that could not be made is in `backup`.
            result.path = path;
            return result;
        }
        copy = result.backup;
    }

    if (change.previousName != nullptr && present) {
        result = keepPreviousOf(path, target, current, change.previousName, mode);
        if (!result.ok() && result.step != FileStep::SyncFolder) {
            // The file stays as it was; the staged new content stays for the message to name.
            FileResult kept{FileFault::NotRenamed, result.error, path, FileStep::KeepOld};
            kept.backup = copy;
            if (staged.empty()) {
                discardOutputFile(out.file);
            } else {
                out.file = OutputFile{};
            }
            return kept;
        }
    }
    closeInputFile(current);

    result = renameFile(out.file.path.c_str(), target.c_str());
    if (!result.ok() && result.step == FileStep::Rename) {
        const std::string stagedPath = out.file.path;
        if (staged.empty() || stagedIsFile) {
            discardOutputFile(out.file);
        }
        result = failed(result, FileStep::Rename, staged.empty() ? path : stagedPath);
        result.backup = copy;
        return result;
    }
    // Renamed: the content is the file's now, whether or not its folder could be synced.
    if (directory.backups != nullptr) {
        noteChangeWritten(*directory.backups, path, newStamp);
    }
    if (written != nullptr) {
        *written = newStamp;
    }
    if (!result.ok()) {
        result = failed(result, FileStep::SyncFolder, path);
        result.backup = copy;
        return result;
    }
    FileResult done{FileFault::None, 0, path};
    done.backup = copy;
    return done;
}

} // namespace

FileResult writeChange(ChangeOutput& out, const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    if (!out.differs) {
        // Compared with the old file where it stands, without moving the producer's reading.
        std::vector<uint8_t> block(std::min(size, COMPARE_BLOCK_BYTES));
        size_t compared = 0;
        while (!out.differs && compared < size) {
            const size_t want = std::min(size - compared, block.size());
            const long got = sys::readFileAt(out.oldFd, block.data(), want, out.written + compared);
            // A read that fails or falls short only means the content is written.
            if (got != static_cast<long>(want) ||
                std::memcmp(block.data(), data + compared, want) != 0) {
                out.differs = true;
            }
            compared += want;
        }
    }
    if (out.digest) {
        addToDigest(*out.digest, data, size);
    }
    out.written += size;
    return writeOutputFile(out.file, data, size);
}

FileResult changeGameFile(GameDirectory& directory, const GameFileChange& change,
                          const ChangeProducer& produce, FileStamp* written) {
    GameLock lock;
    FileResult result = lockGameDirectory(directory.path.c_str(), lock, directory.lockWaitMs);
    if (!result.ok()) {
        result.step = FileStep::Lock;
        return result;
    }
    result = changeLocked(directory, change, produce, written);
    unlockGameDirectory(lock);
    return result;
}

FileResult replaceGameFile(GameDirectory& directory, const GameFileChange& change,
                           const uint8_t* data, size_t size, FileStamp* written) {
    return changeGameFile(
        directory, change,
        [data, size](InputFile*, ChangeOutput& out) { return writeChange(out, data, size); },
        written);
}

FileResult openGameFile(const char* gameDirectory, const std::string& relativePath,
                        InputFile& file) {
    std::string path;
    FileResult result = findGameFile(gameDirectory, relativePath.c_str(), path);
    if (!result.ok()) {
        return result;
    }
    result = openInputFile(path.c_str(), file);
    if (!result.ok()) {
        result.step = FileStep::Read;
    }
    return result;
}

FileResult readGameFile(const char* gameDirectory, const std::string& relativePath,
                        std::vector<uint8_t>& bytes, FileStamp* stamp, size_t limit) {
    bytes.clear();
    InputFile file;
    FileResult result = openGameFile(gameDirectory, relativePath, file);
    if (result.ok()) {
        result = readRestOfFile(file, bytes, limit);
    }
    if (result.ok() && stamp != nullptr) {
        result = stampInputFile(file, *stamp);
    }
    closeInputFile(file);
    if (!result.ok()) {
        bytes.clear();
    }
    return result;
}

bool isTemporaryName(const std::string& name) {
    if (name.size() <= TEMPORARY_ENDING_CHARS + 1) {
        return false;
    }
    const size_t dot = name.size() - TEMPORARY_ENDING_CHARS - 1;
    if (name[dot] != '.') {
        return false;
    }
    for (size_t i = dot + 1; i < name.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) {
            return false;
        }
    }
    const std::string base = lowerCase(name.substr(0, dot));
    return std::any_of(std::begin(WRITTEN_NAMES), std::end(WRITTEN_NAMES),
                       [&base](const char* written) { return base == written; });
}

void removeStaleTemporaries(const std::string& folder, bool withStagedEvents,
                            const std::string& keep) {

    std::vector<std::string> names;
    if (sys::listFolder(folder.c_str(), names) != 0) {
        return;
    }
    std::vector<std::string> stale;
    for (const std::string& name : names) {
        if (isTemporaryName(name) || (withStagedEvents && lowerCase(name) == STAGED_EVENTS_NAME)) {
            stale.push_back(name);
        }
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : stale) {
        const std::string path = prefix + name;
        sys::EntryStatus status;
        // The file being changed may itself bear such a name (EVENTS.PC a link to EVENTS.NEW):
        // it stays. A second name of it (a hard link left by a killed change) goes.
        if (path != keep && sys::statusOf(path.c_str(), false, status) == 0 &&
            (status.kind == sys::EntryKind::Regular || status.kind == sys::EntryKind::Link)) {
            (void)sys::removeFile(path.c_str());
        }
    }
}

} // namespace rovan
