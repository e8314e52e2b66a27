/*
 * Reads, writes and replaces files with every step checked. Reading opens only regular files,
 * counts down the bytes left from the size seen at open, and can feed a 128-bit XXH3 digest that
 * gives a FileStamp. Writing goes to a temporary or fresh file that is written, synced and closed
 * before it is renamed over its target, after which the target's folder is synced; any failure
 * discards the new file and leaves the target as it was. The calls run open, read or stamp, close
 * on one side, and create, write, finish, rename (or discard) on the other. Reads, writes and
 * folder syncs all go through the replaceable pointers fileRead, fileWrite and folderSync, and a
 * folder lock lets one save run at a time.
 */
#include "base/file_io.h"
#include "base/system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace rovan {

namespace {

// A null path becomes "", so a result's path can always be used as a string.
FileResult fault(FileFault kind, int error, const char* path) {
    return {kind, error, path != nullptr ? path : ""};
}

FileResult done(const char* path) {
    return {FileFault::None, 0, path != nullptr ? path : ""};
}

// A chain of links longer than this is taken for a loop, as the kernel does (ELOOP).
constexpr int LINK_DEPTH_MAX = 40;

// Cuts at the last of any PATH_SEPARATORS: "a/b/c" gives "a/b", "/x" gives "/", and a bare "name"
// gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of(sys::PATH_SEPARATORS);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives a new file the permission bits it is meant to have.
FileResult setMode(int fd, uint32_t mode, const char* path) {
    // A refused mode counts as a failed write of the new file, and the caller then discards it.
    const int error = sys::setFileMode(fd, path, mode);
    return error == 0 ? done(path) : fault(FileFault::WriteFailed, error, path);
}

} // namespace

// Makes a new or renamed entry in the folder reach the disk. A failure names the folder, not the
// file, with step SyncFolder; success names `path`. The sync goes through folderSync, so replacing
// that pointer changes it here and in renameFile and makeFolders.
FileResult syncFolderOf(const char* path) {
    const std::string folder = folderOf(path != nullptr ? path : "");
    const int error = folderSync(folder.c_str());
    if (error != 0) {
        FileResult result = fault(FileFault::WriteFailed, error, folder.c_str());
        result.step = FileStep::SyncFolder;
        return result;
    }
    return done(path);
}

// The XXH3 state is complete only in this file, so a FileDigest is always deleted through
// FileDigestDeleter, which is defined here.
struct FileDigest {
    XXH3_state_t state;
};

void FileDigestDeleter::operator()(FileDigest* digest) const {
    delete digest;
}

std::unique_ptr<FileDigest, FileDigestDeleter> startDigest() {
    // The reset state is the digest of empty input, so a digest that is never fed is still valid.
    std::unique_ptr<FileDigest, FileDigestDeleter> digest(new FileDigest);
    XXH3_128bits_reset(&digest->state);
    return digest;
}

void addToDigest(FileDigest& digest, const uint8_t* data, size_t size) {
    XXH3_128bits_update(&digest.state, data, size);
}

void endDigest(const FileDigest& digest, FileStamp& stamp) {
    const XXH128_hash_t hash = XXH3_128bits_digest(&digest.state);
    stamp.digestLow = hash.low64;
    stamp.digestHigh = hash.high64;
}

// Two absent stamps match, and an absent one never matches a present one. Otherwise only the size
// and both 64-bit halves of the digest count; device, inode and time are ignored, so a file
// rewritten with the same bytes is the same content.
bool sameContent(const FileStamp& a, const FileStamp& b) {
    if (!a.present || !b.present) {
        return a.present == b.present;
    }
    return a.size == b.size && a.digestLow == b.digestLow && a.digestHigh == b.digestHigh;
}

const char* fileFaultText(FileFault fault) {
    switch (fault) {
    case FileFault::None:
        return "no fault";
    case FileFault::NotOpened:
        return "cannot be opened";
    case FileFault::NotRegular:
        return "is not a regular file";
    case FileFault::ReadFailed:
        return "could not be read";
    case FileFault::ReadOnly:
        return "may not be written";
    case FileFault::NotCreated:
        return "cannot be created";
    case FileFault::WriteFailed:
        return "could not be written completely";
    case FileFault::NotRenamed:
        return "could not be renamed";
    case FileFault::Busy:
        return "is being saved by another program";
    case FileFault::Damaged:
        return "is damaged";
    case FileFault::NoMemory:
        return "needs more memory than there is";
    case FileFault::Changed:
        return "has changed since it was read";
    }
    return "unknown fault";
}

uint32_t newFileMode() {
    return sys::newFileMode();
}

// Defaults are the system calls. readInputFile, writeOutputFile and syncFolderOf call through
// these pointers, so swapping one changes every read, write or folder sync in this file.
FileReadFunction fileRead = sys::readFile;
FileWriteFunction fileWrite = sys::writeFile;
FolderSyncFunction folderSync = sys::syncFolder;

// --- Reading ---

FileResult openInputFile(const char* path, InputFile& file) {
    // Cleared first, so nothing of an earlier file survives a failed open.
    file = InputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotOpened, ENOENT, path);
    }
    // A look before opening: opening a device or a FIFO can have effects of its own.
    sys::EntryStatus status;
    int error = sys::statusOf(path, true, status);
    if (error != 0) {
        return fault(FileFault::NotOpened, error, path);
    }
    // A folder is reported with EISDIR; any other kind that is not regular has error 0.
    if (status.kind != sys::EntryKind::Regular) {
        return fault(FileFault::NotRegular, status.kind == sys::EntryKind::Folder ? EISDIR : 0,
                     path);
    }
    int fd = -1;
    error = sys::openForReading(path, fd, status);
    if (error != 0) {
        return fault(FileFault::NotOpened, error, path);
    }
    // An open that reports no error but gives no descriptor is taken for a file that is not
    // regular.
    if (fd < 0) {
        return fault(FileFault::NotRegular, 0, path);
    }
    file.fd = fd;
    file.path = path;
    // `size` is fixed at open and `left` counts down, so size minus left is the number of bytes
    // consumed.
    file.size = status.size;
    file.left = file.size;
    file.device = status.device;
    file.inode = status.inode;
    file.modifiedNs = status.modifiedNs;
    return done(path);
}

// Fills `data` until `size` bytes are read or `left` reaches 0, so bytes added after open are
// never read. EINTR is retried, and a failure that left errno at 0 becomes EIO. A `got` below
// `size` means the end was reached. Example: with left 4 and size 64, one read asks for 4, left
// becomes 0 and the loop ends with got 4.
FileResult readInputFile(InputFile& file, uint8_t* data, size_t size, size_t& got) {
    got = 0;
    while (got < size && file.left > 0) {
        // The minimum is taken in 64 bits before the cast, so a `left` larger than size_t can hold
        // cannot overflow `want`.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - got, file.left));
        errno = 0;
        const long n = fileRead(file.fd, data + got, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fault(FileFault::ReadFailed, errno != 0 ? errno : EIO, file.path.c_str());
        }
        if (n == 0) {
            // The file has become shorter since it was opened: what is there is all there is.
            file.left = 0;
            break;
        }
        // The digest sees exactly the bytes read, in order, so it covers the file only if reading
        // began at its start.
        if (file.digest) {
            XXH3_128bits_update(&file.digest->state, data + got, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
        file.left -= static_cast<uint64_t>(n);
    }
    return done(file.path.c_str());
}

// Restores `left` and restarts the digest, so a stamp taken after a rewind covers the file from
// its first byte.
FileResult rewindInputFile(InputFile& file) {
    const int error = sys::rewindFile(file.fd);
    if (error != 0) {
        return fault(FileFault::ReadFailed, error, file.path.c_str());
    }
    file.left = file.size;
    if (file.digest) {
        XXH3_128bits_reset(&file.digest->state);
    }
    return done(file.path.c_str());
}

void closeInputFile(InputFile& file) {
    if (file.fd >= 0) {
        (void)sys::closeFile(file.fd);
    }
    file = InputFile{};
}

// Rewinds, reads the whole file in 64 KiB blocks through a temporary digest, then rewinds again so
// the caller reads from the start. On failure the stamp stays cleared, which means not present.
// Identity and time come from open, not from the read.
FileResult stampInputFile(InputFile& file, FileStamp& stamp) {
    stamp = FileStamp{};
    FileResult result = rewindInputFile(file);
    if (!result.ok()) {
        return result;
    }
    // The digest runs only while the stamp is taken: reading for content costs nothing more.
    file.digest = startDigest();
    constexpr size_t BLOCK_BYTES = size_t{64} * 1024;
    std::vector<uint8_t> block(BLOCK_BYTES);
    size_t got = 0;
    do {
        result = readInputFile(file, block.data(), block.size(), got);
    } while (result.ok() && got > 0);
    if (result.ok()) {
        stamp.present = true;
        stamp.size = file.size - file.left;
        stamp.device = file.device;
        stamp.inode = file.inode;
        stamp.modifiedNs = file.modifiedNs;
        endDigest(*file.digest, stamp);
    }
    file.digest.reset();
    const FileResult rewound = rewindInputFile(file);
    // A read fault is reported before a rewind fault; only when reading succeeded does the second
    // rewind decide.
    return result.ok() ? rewound : result;
}

FileResult stampFile(const char* path, FileStamp& stamp) {
    stamp = FileStamp{};
    InputFile file;
    FileResult result = openInputFile(path, file);
    // A missing file is no fault: the stamp stays not present and the result is ok, which
    // sameContent then tells apart from any present file.
    if (result.fault == FileFault::NotOpened && result.error == ENOENT) {
        return done(path);
    }
    if (result.ok()) {
        result = stampInputFile(file, stamp);
    }
    closeInputFile(file);
    return result;
}

FileResult readRestOfFile(InputFile& file, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    // At most `limit` bytes are read, and a larger file is read only up to it with no fault;
    // readLimitedFile refuses such a file instead.
    const auto size = static_cast<size_t>(std::min<uint64_t>(file.left, limit));
    out.resize(size);
    size_t got = 0;
    FileResult result = readInputFile(file, out.data(), size, got);
    // On failure nothing partial is returned.
    out.resize(result.ok() ? got : 0);
    return result;
}

FileResult readWholeFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    InputFile file;
    FileResult result = openInputFile(path, file);
    if (result.ok()) {
        result = readRestOfFile(file, out, limit);
    }
    closeInputFile(file);
    return result;
}

namespace {

// A size for a reason: bytes, or whole KiB or MiB where it is one.
std::string sizeText(uint64_t bytes) {
    // Example: 2097152 gives "2 MiB", 1572864 gives "1572864 bytes", and 0 gives "0 bytes".
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

} // namespace

FileResult readLimitedFile(const char* path, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    InputFile file;
    FileResult result = openInputFile(path, file);
    // The size is the one seen at open; a too-large file is Damaged with a reason, and none of it
    // is read.
    if (result.ok() && file.size > limit) {
        result = fault(FileFault::Damaged, 0, path);
        result.why = "it is " + sizeText(file.size) + ", more than the " + sizeText(limit) +
                     " such a file can need";
    } else if (result.ok()) {
        result = readRestOfFile(file, out, limit);
    }
    closeInputFile(file);
    return result;
}

// --- Writing ---

FileResult createTemporaryFile(const char* path, uint32_t mode, OutputFile& file) {
    file = OutputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    int fd = -1;
    std::string name;
    // The system picks a new name beside `path`, and file.path holds that name, so a later discard
    // removes the temporary file and never the target.
    const int error = sys::createTemporaryFile(path, fd, name);
    if (error != 0) {
        return fault(FileFault::NotCreated, error, path);
    }
    file.fd = fd;
    file.path = std::move(name);
    // A mode that cannot be set discards the new file at once, so the caller is left with nothing
    // to clean up.
    FileResult result = setMode(fd, mode, file.path.c_str());
    if (!result.ok()) {
        discardOutputFile(file);
    }
    return result;
}

// Makes the file under exactly `path`, where createTemporaryFile invents a name beside it.
FileResult createFreshFile(const char* path, uint32_t mode, OutputFile& file) {
    file = OutputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    // A stale entry is taken away as it is: a link goes, and what it points to stays untouched.
    // Whatever cannot be removed makes the exclusive create below fail.
    (void)sys::removeFile(path);
    int fd = -1;
    const int error = sys::createFile(path, fd);
    if (error != 0) {
        return fault(FileFault::NotCreated, error, path);
    }
    file.fd = fd;
    file.path = path;
    FileResult result = setMode(fd, mode, file.path.c_str());
    if (!result.ok()) {
        discardOutputFile(file);
    }
    return result;
}

// Loops over partial writes until all `size` bytes are taken. EINTR is retried; a write of zero
// bytes, or a failure with errno 0, is reported as ENOSPC.
FileResult writeOutputFile(OutputFile& file, const uint8_t* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        errno = 0;
        const long n = fileWrite(file.fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing, as on a full disk, is a failure too.
            return fault(FileFault::WriteFailed, n < 0 && errno != 0 ? errno : ENOSPC,
                         file.path.c_str());
        }
        written += static_cast<size_t>(n);
    }
    return done(file.path.c_str());
}

// Syncs, then always closes, even after a failed sync, and keeps the first error. fd becomes -1
// but path stays, so renameFile can still use the name or discardOutputFile can still remove the
// file.
FileResult finishOutputFile(OutputFile& file) {
    FileResult result = done(file.path.c_str());
    int error = sys::syncFile(file.fd);
    if (error != 0) {
        result = fault(FileFault::WriteFailed, error, file.path.c_str());
    }
    // A close can report a write the disk refused late (NFS does).
    error = sys::closeFile(file.fd);
    if (error != 0 && result.ok()) {
        result = fault(FileFault::WriteFailed, error, file.path.c_str());
    }
    file.fd = -1;
    return result;
}

// After finishOutputFile only the removal is left to do; a cleared `path` removes nothing.
void discardOutputFile(OutputFile& file) {
    if (file.fd >= 0) {
        (void)sys::closeFile(file.fd);
    }
    if (!file.path.empty()) {
        (void)sys::removeFile(file.path.c_str());
    }
    file = OutputFile{};
}

// Gives `existing` a second name of the form PATH.XXXXXX, which matches isTemporaryName, trying up
// to 16 names. Any error other than EEXIST stops at once, and on failure `temporary` stays empty.
FileResult linkTemporary(const char* existing, const char* path, std::string& temporary) {
    temporary.clear();
    // A random ending, as mkstemp gives; a name that is taken makes link fail with EEXIST, and
    // another is tried. The program's own random sequence is left alone: the starfield and the
    // event changes draw from it.
    constexpr int ATTEMPTS = 16;
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    int error = EEXIST;
    for (int attempt = 0; attempt < ATTEMPTS && error == EEXIST; ++attempt) {
        std::string name = std::string(path) + ".";
        for (int i = 0; i < 6; ++i) {
            // Each pick takes one of the 62 characters; sizeof minus 1 leaves out the terminating
            // null.
            name.push_back(LETTERS[device() % (sizeof LETTERS - 1)]);
        }
        error = sys::makeLink(existing, name.c_str());
        if (error == 0) {
            temporary = std::move(name);
            return done(path);
        }
    }
    return fault(FileFault::NotCreated, error, path);
}

FileResult renameFile(const char* from, const char* to) {
    const int error = sys::renameReplacing(from, to);
    if (error != 0) {
        // A failed rename names the source with step Rename, which callers check before removing
        // the temporary name.
        FileResult result = fault(FileFault::NotRenamed, error, from);
        result.step = FileStep::Rename;
        return result;
    }
    // Where both names were already one file, rename does nothing and succeeds (POSIX): the
    // name that was to go is still there, and is taken away here.
    sys::EntryStatus source;
    sys::EntryStatus target;
    if (sys::statusOf(from, false, source) == 0 && sys::statusOf(to, false, target) == 0 &&
        source.device == target.device && source.inode == target.inode) {
        (void)sys::removeFile(from);
    }
    // A failed sync is reported against the target with step SyncFolder, although the rename has
    // already taken place.
    FileResult synced = syncFolderOf(to);
    if (!synced.ok()) {
        synced.path = to;
        return synced;
    }
    return done(from);
}

// Moves `from` to `to` only if `to` does not exist: it links, then removes the old name. Link's
// EEXIST is the answer, and the fault names `to`. Other link errors try the system's no-replace
// rename; ENOTSUP from that keeps the link's error, and any other error replaces it.
FileResult renameNoReplace(const char* from, const char* to) {
    const auto notRenamed = [](int error, const char* path) {
        FileResult result = fault(FileFault::NotRenamed, error, path);
        result.step = FileStep::Rename;
        return result;
    };
    int error = sys::makeLink(from, to);
    if (error == 0) {
        (void)sys::removeFile(from);
        return done(to);
    }
    // File systems without hard links can still rename without replacing.
    if (error != EEXIST) {
        const int renamed = sys::renameNotReplacing(from, to);
        if (renamed == 0) {
            return done(to);
        }
        if (renamed != ENOTSUP) {
            error = renamed;
        }
    }
    return notRenamed(error, error == EEXIST ? to : from);
}

// --- Replacing ---

std::string followLinks(const char* path) {
    std::string current = path != nullptr ? path : "";
    for (int depth = 0; depth < LINK_DEPTH_MAX && !current.empty(); ++depth) {
        sys::EntryStatus status;
        if (sys::statusOf(current.c_str(), false, status) != 0 ||
            status.kind != sys::EntryKind::Link) {
            break;
        }
        std::string link;
        if (sys::readLink(current.c_str(), link) != 0 || link.empty()) {
            break;
        }
        if (!sys::isAbsolutePath(link)) {
            link.insert(0, folderOf(current) + '/');
        }
        current = std::move(link);
    }
    return current;
}

// A missing file may be made and gets newFileMode. A non-regular one is NotRegular. A file refused
// by mayWrite, or with none of the three write bits (0222), is ReadOnly. Otherwise `mode` takes
// the file's own bits, so the replacement keeps its permissions.
FileResult checkReplaceable(const char* path, uint32_t& mode) {
    sys::EntryStatus status;
    int error = sys::statusOf(path, true, status);
    if (error != 0) {
        if (error == ENOENT) {
            mode = newFileMode();
            return done(path);
        }
        return fault(FileFault::NotOpened, error, path);
    }
    if (status.kind != sys::EntryKind::Regular) {
        return fault(FileFault::NotRegular, status.kind == sys::EntryKind::Folder ? EISDIR : 0,
                     path);
    }
    error = sys::mayWrite(path);
    if (error != 0) {
        return fault(FileFault::ReadOnly, error, path);
    }
    if ((status.mode & 0222) == 0) {
        return fault(FileFault::ReadOnly, EACCES, path);
    }
    mode = status.mode;
    return done(path);
}

// Each step runs only if the one before succeeded. Until the rename the old file is untouched, and
// any failure discards the temporary file. The links are followed first, so a link keeps pointing
// at the replaced file.
FileResult replaceFileContent(const char* path, const uint8_t* data, size_t size) {
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    // A null `data` with size 0 is allowed and writes an empty file.
    if (data == nullptr && size > 0) {
        return fault(FileFault::WriteFailed, EINVAL, path);
    }
    const std::string target = followLinks(path);
    uint32_t mode = 0;
    FileResult result = checkReplaceable(target.c_str(), mode);
    OutputFile file;
    if (result.ok()) {
        result = createTemporaryFile(target.c_str(), mode, file);
    }
    if (result.ok()) {
        result = writeOutputFile(file, data, size);
    }
    if (result.ok()) {
        result = finishOutputFile(file);
    }
    if (result.ok()) {
        result = renameFile(file.path.c_str(), target.c_str());
    }
    if (!result.ok()) {
        discardOutputFile(file);
    }
    // The file as the caller named it, whatever step the result comes from.
    result.path = path;
    return result;
}

// --- One save at a time ---

FileResult lockGameDirectory(const char* gameDirectory, GameLock& lock, int wait_ms) {
    // Any lock `lock` holds is released first. An empty or null directory locks ".". A wait_ms of
    // 0 gives one try and then Busy; otherwise the lock is retried every 20 ms until the deadline.
    unlockGameDirectory(lock);
    const char* folder = gameDirectory != nullptr && gameDirectory[0] != '\0' ? gameDirectory : ".";
    constexpr auto RETRY_EVERY = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const int error = sys::tryLockFolder(folder, lock.held);
        if (error == 0) {
            return done(gameDirectory);
        }
        if (error != EWOULDBLOCK) {
            // A folder that cannot be locked at all: the file operations report their own
            // faults.
            return done(gameDirectory);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return fault(FileFault::Busy, error, gameDirectory);
        }
        std::this_thread::sleep_for(RETRY_EVERY);
    }
}

void unlockGameDirectory(GameLock& lock) {
    sys::unlockFolder(lock.held);
}

// Makes each folder along `path` in turn: "a/b/c" makes "a", "a/b" and "a/b/c". The search starts
// at index 1, so a leading "/" is never made on its own. An existing folder is fine, and an
// existing non-folder gives ENOTDIR. Returns 0 or an errno, and an empty path gives 0.
int makeFolders(const std::string& path) {
    for (size_t at = path.find_first_of(sys::PATH_SEPARATORS, 1);;
         at = path.find_first_of(sys::PATH_SEPARATORS, at + 1)) {
        const std::string folder = path.substr(0, at);
        // The root of an absolute path needs no making.
        const int error = folder.empty() ? EEXIST : sys::makeFolder(folder.c_str());
        if (error == 0) {
            // The new folder's entry, so that a file made in it cannot outlast it on the disk.
            const FileResult synced = syncFolderOf(folder.c_str());
            if (!synced.ok()) {
                // A sync fault without an errno is still reported as a failure, as EIO.
                return synced.error != 0 ? synced.error : EIO;
            }
        } else if (!folder.empty()) {
            sys::EntryStatus status;
            if (error != EEXIST || sys::statusOf(folder.c_str(), true, status) != 0 ||
                status.kind != sys::EntryKind::Folder) {
                return error == EEXIST ? ENOTDIR : error;
            }
        }
        if (at == std::string::npos) {
            return 0;
        }
    }
}

} // namespace rovan
