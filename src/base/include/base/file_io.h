// Reading and writing the files the program works on, with every system call checked.
//
// Reading opens without waiting (a FIFO would otherwise block the open for ever), takes only
// regular files, and reads no more than the size the file had when it was opened, so a link to
// an endless device cannot keep it reading. A read error is always reported: it never passes for
// the end of the file.
//
// Writing never touches an existing file's bytes. New content goes to a file created exclusively
// beside the one it replaces (a link there is never followed), every write is checked, the new
// file gets the permission bits of the old one, is synced to the disk, and only then renamed over
// the old name, after which the folder is synced too. A name that is a symbolic link stays a link:
// the file it points to is the one replaced.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/system.h"

namespace rovan {

enum class FileFault : uint8_t {
    None,
    NotOpened,   // the file is missing or cannot be opened (or the path is empty)
    NotRegular,  // a folder, a FIFO, a device: anything but a regular file
    ReadFailed,  // a read failed after the file was opened
    ReadOnly,    // the file is there but may not be written, so it is not replaced
    NotCreated,  // the new file could not be created beside the old one
    WriteFailed, // writing, setting the permission bits, syncing or closing the new file failed
    NotRenamed,  // the new file could not be renamed over the old one
    Busy,        // another save in the same game directory holds the lock
    Damaged,     // the content cannot be what the file is: too short, no whole record
    NoMemory,    // memory for the content could not be had
    Changed,     // the file is no longer what was read from it (changed or gone since)
};

// The step of a file operation a fault came from, so that a message can say where it stopped.
enum class FileStep : uint8_t {
    None,
    Find,       // looking up the file's name below the game directory
    Lock,       // taking the game directory's lock
    Check,      // comparing the file with what was read from it
    Read,       // reading the file
    Decode,     // making out a format in bytes already read (a refusal of them is one)
    Produce,    // making the new content, or encoding a format (a refusal of the input is one)
    Backup,     // copying the file into the folder of backups
    Create,     // creating the new file beside the old one
    Write,      // writing, syncing and closing the new file
    KeepOld,    // keeping the file as it was under a second name (EVENTS.OLD)
    Rename,     // renaming the new file over the old one
    SyncFolder, // syncing the folder after the rename
};

// Whether the fault came before anything was read or written: the file is not there, is no
// regular file, may not be written, or the new file could not be made. Screens show these with
// the box for a file that cannot be opened.
inline bool isOpeningFault(FileFault fault) {
    return fault == FileFault::NotOpened || fault == FileFault::NotRegular ||
           fault == FileFault::ReadOnly || fault == FileFault::NotCreated;
}

// What a file operation came to: FileFault::None, or the fault and the errno of the call that
// failed (0 where no call failed, such as a FIFO refused after a successful look at it), and the
// path of the file it concerns, as the user knows it (a link's name, not its target; "" where
// the bytes came from memory or a stream). Readers, decoders, encoders and writers all return
// it; the screens and the command-line tool say what it means.
struct FileResult {
    FileResult() = default;
    FileResult(FileFault fault_, int error_, std::string path_, FileStep step_ = FileStep::None)
        : fault(fault_), error(error_), path(std::move(path_)), step(step_) {}

    FileFault fault = FileFault::None;
    int error = 0;
    std::string path;
    // Where a fault came from (None on success, and where no step applies).
    FileStep step = FileStep::None;
    // Why an input was refused, in a few English words ("the executable is too short ..."), or "".
    std::string why;
    // A change that succeeded without writing: the file held the new content already.
    bool unchanged = false;
    // The copy of the file taken into the folder of backups before a change (or, with step
    // Backup, the copy that could not be made); "" when the change took none.
    std::string backup;
    // The kind of fault a format names in a list of its own, which the screens show with
    // catalogue texts of their own: an ImageSetFault (base/image_set.h: imageSetFaultOf) for an
    // image set, a CatalogueFault (formats/catalogue.h: catalogueFaultOf) for a message
    // catalogue; 0 (None in both) for every other result.
    uint8_t detail = 0;

    bool ok() const { return fault == FileFault::None; }
};

// A codec's refusal of its input: Damaged at `step`, with the reason in `why`.
inline FileResult damagedInput(std::string why, FileStep step = FileStep::Decode,
                               std::string path = "") {
    FileResult result{FileFault::Damaged, 0, std::move(path), step};
    result.why = std::move(why);
    return result;
}

// Whether the fault says the file is not there (as opposed to a folder that cannot be listed, or
// a file that cannot be opened for another reason).
inline bool isMissingFile(const FileResult& result) {
    return result.fault == FileFault::NotOpened && result.error == ENOENT;
}

// What the fault means, in a few English words for a terminal line ("cannot be opened", "is not
// a regular file", ...); the screens have catalogue texts of their own.
const char* fileFaultText(FileFault fault);

// The read and write calls behind every file the program reads and writes, with the signatures
// of POSIX read and write. Tests and fuzz targets point them at functions that fail, to show
// what a read or write error does; by default they are the system's own.
using FileReadFunction = long (*)(int fd, uint8_t* data, size_t size);
using FileWriteFunction = long (*)(int fd, const uint8_t* data, size_t size);
extern FileReadFunction fileRead;
extern FileWriteFunction fileWrite;

// The call that syncs a folder after a rename (sys::syncFolder): 0, or the errno of its failure.
// Tests point it at one that fails.
using FolderSyncFunction = int (*)(const char* folder);
extern FolderSyncFunction folderSync;

// --- Reading ---

// What a reader saw of a file, so that a later change can tell whether the file is still what
// was read: its content decides (a 128-bit digest of every byte); its identity, size and time
// serve as a shortcut when they have not moved.
struct FileStamp {
    bool present = false; // false: there was no file
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    uint64_t digestLow = 0;
    uint64_t digestHigh = 0;
};

// Whether two stamps say the same content: both absent, or both present with the same size and
// digest.
bool sameContent(const FileStamp& a, const FileStamp& b);

// The running digest of what a file gave so far (opaque; base/file_io.cpp).
struct FileDigest;
struct FileDigestDeleter {
    void operator()(FileDigest* digest) const;
};

// A digest of its own, for content that is not read from a file (what a change writes).
std::unique_ptr<FileDigest, FileDigestDeleter> startDigest();
void addToDigest(FileDigest& digest, const uint8_t* data, size_t size);
// Sets the digest fields of `stamp` from `digest`.
void endDigest(const FileDigest& digest, FileStamp& stamp);

// A regular file open for reading.
struct InputFile {
    int fd = -1;
    std::string path;
    uint64_t size = 0; // at opening; reading never goes past it
    uint64_t left = 0; // bytes of `size` not yet read
    // The file as fstat found it at opening, and the digest of the bytes read while a stamp is
    // taken (none otherwise).
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    std::unique_ptr<FileDigest, FileDigestDeleter> digest;
};

// Opens `path` (following links) for reading. NotOpened when it cannot be opened, NotRegular
// when it is not a regular file; `file` is then closed.
[[nodiscard]] FileResult openInputFile(const char* path, InputFile& file);

// Reads up to `size` bytes into `data` and sets `got` to the number read. Fewer than asked only
// at the end: the size the file had when it was opened, or an earlier end when it has since
// become shorter. ReadFailed (with `got` the bytes read before the error) when a read fails.
[[nodiscard]] FileResult readInputFile(InputFile& file, uint8_t* data, size_t size, size_t& got);

// Goes back to the start of the file.
[[nodiscard]] FileResult rewindInputFile(InputFile& file);

// Closes the file; does nothing for a closed one.
void closeInputFile(InputFile& file);

// The stamp of the open file: reads it whole from its start for the digest, then goes back to
// the start. ReadFailed when a read fails.
[[nodiscard]] FileResult stampInputFile(InputFile& file, FileStamp& stamp);

// The stamp of the file at `path` (links followed), read whole; a missing file gives a stamp
// that is not present, and no fault.
[[nodiscard]] FileResult stampFile(const char* path, FileStamp& stamp);

// Reads the rest of the open file into `out` (replacing it), no more than `limit` bytes.
[[nodiscard]] FileResult readRestOfFile(InputFile& file, std::vector<uint8_t>& out,
                                        size_t limit = SIZE_MAX);

// Reads the whole of `path`, but no more than `limit` bytes, into `out`. On a fault `out` is
// empty.
[[nodiscard]] FileResult readWholeFile(const char* path, std::vector<uint8_t>& out,
                                       size_t limit = SIZE_MAX);

// Reads the whole of `path` into `out` when it is no larger than `limit` bytes; a larger file is
// refused from its size before anything of it is read: Damaged, with both sizes in `why`.
[[nodiscard]] FileResult readLimitedFile(const char* path, size_t limit, std::vector<uint8_t>& out);

// --- Writing ---

// The permission bits a file created with fopen would get: 0666 less the process's umask.
uint32_t newFileMode();

// A new file open for writing.
struct OutputFile {
    int fd = -1;
    std::string path;
};

// Creates a new file named `path` plus a unique ending, beside `path`, exclusively, with the
// permission bits `mode`.
[[nodiscard]] FileResult createTemporaryFile(const char* path, uint32_t mode, OutputFile& file);

// Creates `path` as a new file, exclusively, with the permission bits `mode`. An entry already
// there under that name (a stale file, or a link) is removed first, never written through.
[[nodiscard]] FileResult createFreshFile(const char* path, uint32_t mode, OutputFile& file);

// Writes all `size` bytes, retrying short writes; WriteFailed when a write fails.
[[nodiscard]] FileResult writeOutputFile(OutputFile& file, const uint8_t* data, size_t size);

// Syncs the file to the disk and closes it; WriteFailed when either fails. The file stays.
[[nodiscard]] FileResult finishOutputFile(OutputFile& file);

// Closes the file if it is open and removes it.
void discardOutputFile(OutputFile& file);

// Makes a second name for the file `existing` (a hard link): `path` plus a unique ending, set in
// `temporary`. NotCreated where the file system cannot link there (another file system, no
// links at all); the caller then copies.
[[nodiscard]] FileResult linkTemporary(const char* existing, const char* path,
                                       std::string& temporary);

// Renames `from` to `to`, replacing what `to` names, then syncs the folder of `to` so that the
// new name survives a power cut. NotRenamed (naming `from`) when the rename fails; WriteFailed
// with step SyncFolder (naming `to`) when the rename was made but the folder could not be
// synced, so the change may not survive a power cut.
[[nodiscard]] FileResult renameFile(const char* from, const char* to);

// Syncs the folder that holds `path`, so that a rename or a new entry in it (a file, a folder
// made) is on the disk. A file system that cannot sync a folder at all (EINVAL, ENOTSUP) is no
// fault: nothing more can be done there. Any other failure is WriteFailed, step SyncFolder.
[[nodiscard]] FileResult syncFolderOf(const char* path);

// Renames `from` to `to` only when no file is named `to`: a second name made with a hard link
// (the first then goes), or a rename that refuses to replace where the file system has no
// links. No fault (naming `to`) when done; NotRenamed, step Rename, with EEXIST and naming `to`
// when the name is taken, or with the errno of the failed call and naming `from`, which then
// stays.
[[nodiscard]] FileResult renameNoReplace(const char* from, const char* to);

// Makes the folder `path` and every folder above it that is missing, each new one synced into
// the folder that holds it: 0, or the errno of the failure (ENOTDIR where a name on the way is
// taken by no folder). A name that is there already serves when it is a folder or a link to one.
int makeFolders(const std::string& path);

// --- Replacing ---

// The file that `path` names once its symbolic links are followed (relative links resolved
// against the folder holding the link); `path` itself when it is no link, or when it cannot be
// looked at (a file yet to be made). A loop of links ends the walk where it stands.
std::string followLinks(const char* path);

// Whether the file at `path` (no links followed) can be replaced, and with which permission
// bits: a regular file that may be written gives its own bits; a missing file gives the bits a
// new file gets (0666 less the umask). NotRegular for anything else that is there; ReadOnly for
// a file this process may not write, or that has no write permission bit at all (a read-only
// file is left alone even where the superuser could write it).
[[nodiscard]] FileResult checkReplaceable(const char* path, uint32_t& mode);

// Replaces the file that `path` names (links followed) with `size` bytes of `data`, or creates
// it: written to a temporary file beside it, checked, synced, given the old file's permission
// bits and renamed over it. On a fault the old file is as it was and no temporary file is left.
[[nodiscard]] FileResult replaceFileContent(const char* path, const uint8_t* data, size_t size);

// --- One save at a time ---

// How long a save waits for another one to finish before it gives up with FileFault::Busy.
inline constexpr int GAME_LOCK_WAIT_MS = 2000;

struct GameLock {
    sys::FolderLock held;
};

// Takes the advisory lock that every save of a game file holds from its first read to its last
// rename, so that two saves (from two programs) never mix. Waits up to `wait_ms` for another
// holder, then gives up with Busy. Where the file system keeps no locks, or the folder cannot
// be opened, the save goes ahead unlocked: the file operations then report their own faults.
[[nodiscard]] FileResult lockGameDirectory(const char* gameDirectory, GameLock& lock,
                                           int wait_ms = GAME_LOCK_WAIT_MS);

// Gives the lock back; does nothing for a lock not held.
void unlockGameDirectory(GameLock& lock);

} // namespace rovan
