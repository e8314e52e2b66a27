#include "base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovan {

namespace {

long posixRead(int fd, uint8_t* data, size_t size) {
    return static_cast<long>(::read(fd, data, size));
}

long posixWrite(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

FileResult fault(FileFault kind, int error, const char* path) {
    return {kind, error, path != nullptr ? path : ""};
}

FileResult done(const char* path) {
    return {FileFault::None, 0, path != nullptr ? path : ""};
}

// A chain of links longer than this is taken for a loop, as the kernel does (ELOOP).
constexpr int LINK_DEPTH_MAX = 40;

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives a new file the permission bits it is meant to have. A file system that keeps no bits
// of its own (FAT) refuses to change them but gives every file the same ones, which is no fault.
FileResult setMode(int fd, mode_t mode, const char* path) {
    if (::fchmod(fd, mode) == 0) {
        return done(path);
    }
    const int error = errno;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 07777) == mode) {
        return done(path);
    }
    return fault(FileFault::WriteFailed, error, path);
}

} // namespace

FileResult syncFolderOf(const char* path) {
    const std::string folder = folderOf(path != nullptr ? path : "");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read cannot be opened to be synced: nothing can be
    // done there.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        return done(path);
    }
    if (fd < 0) {
        FileResult result = fault(FileFault::WriteFailed, errno, folder.c_str());
        result.step = FileStep::SyncFolder;
        return result;
    }
    const int synced = folderSync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; nothing more can be done there.
    if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EROFS) {
        FileResult result = fault(FileFault::WriteFailed, error, folder.c_str());
        result.step = FileStep::SyncFolder;
        return result;
    }
    return done(path);
}

struct FileDigest {
    XXH3_state_t state;
};

void FileDigestDeleter::operator()(FileDigest* digest) const {
    delete digest;
}

std::unique_ptr<FileDigest, FileDigestDeleter> startDigest() {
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

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

FileReadFunction fileRead = posixRead;
FileWriteFunction fileWrite = posixWrite;
FolderSyncFunction folderSync = ::fsync;

// --- Reading ---

FileResult openInputFile(const char* path, InputFile& file) {
    file = InputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotOpened, ENOENT, path);
    }
    // A look before opening: opening a device or a FIFO can have effects of its own.
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return fault(FileFault::NotOpened, errno, path);
    }
    if (!S_ISREG(status.st_mode)) {
        return fault(FileFault::NotRegular, S_ISDIR(status.st_mode) ? EISDIR : 0, path);
    }
    // Without O_NONBLOCK, a FIFO put in the file's place between the look and the open would
    // block the open until a writer came.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return fault(FileFault::NotOpened, errno, path);
    }
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return fault(FileFault::NotOpened, error, path);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return fault(FileFault::NotRegular, 0, path);
    }
    file.fd = fd;
    file.path = path;
    file.size = static_cast<uint64_t>(status.st_size);
    file.left = file.size;
    file.device = static_cast<uint64_t>(status.st_dev);
    file.inode = static_cast<uint64_t>(status.st_ino);
    file.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                      static_cast<int64_t>(status.st_mtim.tv_nsec);
    return done(path);
}

FileResult readInputFile(InputFile& file, uint8_t* data, size_t size, size_t& got) {
    got = 0;
    while (got < size && file.left > 0) {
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
        if (file.digest) {
            XXH3_128bits_update(&file.digest->state, data + got, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
        file.left -= static_cast<uint64_t>(n);
    }
    return done(file.path.c_str());
}

FileResult rewindInputFile(InputFile& file) {
    if (::lseek(file.fd, 0, SEEK_SET) != 0) {
        return fault(FileFault::ReadFailed, errno, file.path.c_str());
    }
    file.left = file.size;
    if (file.digest) {
        XXH3_128bits_reset(&file.digest->state);
    }
    return done(file.path.c_str());
}

void closeInputFile(InputFile& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    file = InputFile{};
}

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
    return result.ok() ? rewound : result;
}

FileResult stampFile(const char* path, FileStamp& stamp) {
    stamp = FileStamp{};
    InputFile file;
    FileResult result = openInputFile(path, file);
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
    const auto size = static_cast<size_t>(std::min<uint64_t>(file.left, limit));
    out.resize(size);
    size_t got = 0;
    FileResult result = readInputFile(file, out.data(), size, got);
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

FileResult createTemporaryFile(const char* path, mode_t mode, OutputFile& file) {
    file = OutputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    std::string name = std::string(path) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return fault(FileFault::NotCreated, errno, path);
    }
    file.fd = fd;
    file.path = std::move(name);
    FileResult result = setMode(fd, mode, file.path.c_str());
    if (!result.ok()) {
        discardOutputFile(file);
    }
    return result;
}

FileResult createFreshFile(const char* path, mode_t mode, OutputFile& file) {
    file = OutputFile{};
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    // A stale entry is taken away as it is: a link goes, and what it points to stays untouched.
    // Whatever cannot be removed makes the exclusive create below fail.
    (void)::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fault(FileFault::NotCreated, errno, path);
    }
    file.fd = fd;
    file.path = path;
    FileResult result = setMode(fd, mode, file.path.c_str());
    if (!result.ok()) {
        discardOutputFile(file);
    }
    return result;
}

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

FileResult finishOutputFile(OutputFile& file) {
    FileResult result = done(file.path.c_str());
    if (::fsync(file.fd) != 0) {
        result = fault(FileFault::WriteFailed, errno, file.path.c_str());
    }
    // A close can report a write the disk refused late (NFS does).
    if (::close(file.fd) != 0 && result.ok()) {
        result = fault(FileFault::WriteFailed, errno, file.path.c_str());
    }
    file.fd = -1;
    return result;
}

void discardOutputFile(OutputFile& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    if (!file.path.empty()) {
        ::unlink(file.path.c_str());
    }
    file = OutputFile{};
}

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
            name.push_back(LETTERS[device() % (sizeof LETTERS - 1)]);
        }
        if (::link(existing, name.c_str()) == 0) {
            temporary = std::move(name);
            return done(path);
        }
        error = errno;
    }
    return fault(FileFault::NotCreated, error, path);
}

FileResult renameFile(const char* from, const char* to) {
    if (std::rename(from, to) != 0) {
        FileResult result = fault(FileFault::NotRenamed, errno, from);
        result.step = FileStep::Rename;
        return result;
    }
    // Where both names were already one file, rename does nothing and succeeds (POSIX): the
    // name that was to go is still there, and is taken away here.
    struct stat source {};
    struct stat target {};
    if (::lstat(from, &source) == 0 && ::lstat(to, &target) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        ::unlink(from);
    }
    FileResult synced = syncFolderOf(to);
    if (!synced.ok()) {
        synced.path = to;
        return synced;
    }
    return done(from);
}

FileResult renameNoReplace(const char* from, const char* to) {
    const auto notRenamed = [](int error, const char* path) {
        FileResult result = fault(FileFault::NotRenamed, error, path);
        result.step = FileStep::Rename;
        return result;
    };
    if (::link(from, to) == 0) {
        ::unlink(from);
        return done(to);
    }
    int error = errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links can still rename without replacing.
    if (error != EEXIST) {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            return done(to);
        }
        error = errno;
    }
#endif
    return notRenamed(error, error == EEXIST ? to : from);
}

// --- Replacing ---

std::string followLinks(const char* path) {
    std::string current = path != nullptr ? path : "";
    for (int depth = 0; depth < LINK_DEPTH_MAX && !current.empty(); ++depth) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            break;
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), PATH_MAX);
        if (length <= 0) {
            break;
        }
        std::string link(target.data(), static_cast<size_t>(length));
        if (link[0] != '/') {
            link.insert(0, folderOf(current) + '/');
        }
        current = std::move(link);
    }
    return current;
}

FileResult checkReplaceable(const char* path, mode_t& mode) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        if (errno == ENOENT) {
            mode = newFileMode();
            return done(path);
        }
        return fault(FileFault::NotOpened, errno, path);
    }
    if (!S_ISREG(status.st_mode)) {
        return fault(FileFault::NotRegular, S_ISDIR(status.st_mode) ? EISDIR : 0, path);
    }
    if (::access(path, W_OK) != 0) {
        return fault(FileFault::ReadOnly, errno, path);
    }
    if ((status.st_mode & 0222) == 0) {
        return fault(FileFault::ReadOnly, EACCES, path);
    }
    mode = status.st_mode & 07777;
    return done(path);
}

FileResult replaceFileContent(const char* path, const uint8_t* data, size_t size) {
    if (path == nullptr || path[0] == '\0') {
        return fault(FileFault::NotCreated, ENOENT, path);
    }
    if (data == nullptr && size > 0) {
        return fault(FileFault::WriteFailed, EINVAL, path);
    }
    const std::string target = followLinks(path);
    mode_t mode = 0;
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
    unlockGameDirectory(lock);
    const char* folder = gameDirectory != nullptr && gameDirectory[0] != '\0' ? gameDirectory : ".";
    // The lock is taken on the folder itself, so the game directory gains no file of ours.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return done(gameDirectory);
    }
    constexpr auto RETRY_EVERY = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return done(gameDirectory);
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return done(gameDirectory);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return fault(FileFault::Busy, error, gameDirectory);
        }
        std::this_thread::sleep_for(RETRY_EVERY);
    }
}

void unlockGameDirectory(GameLock& lock) {
    if (lock.fd >= 0) {
        ::close(lock.fd); // closing the descriptor gives the lock back
    }
    lock.fd = -1;
}

} // namespace rovan
