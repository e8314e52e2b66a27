// The file calls of a POSIX system (Linux).
#include "base/fs_path.h"
#include "base/system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovan::sys {
namespace {

// Sorts an entry by its st_mode type bits; Link can only come from the lstat path of statusOf, and
// FIFOs, sockets and devices all fall to Other.
EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    return EntryKind::Other;
}

// The time joins seconds and nanoseconds into one count, e.g. 2 s and 500 ns give 2000000500; the
// mode keeps only the permission, setuid, setgid and sticky bits, dropping the type bits.
void fillStatus(const struct stat& from, EntryStatus& status) {
    status.kind = kindOf(from.st_mode);
    status.size = static_cast<uint64_t>(from.st_size);
    status.device = static_cast<uint64_t>(from.st_dev);
    status.inode = static_cast<uint64_t>(from.st_ino);
    status.modifiedNs = static_cast<int64_t>(from.st_mtim.tv_sec) * 1000000000 +
                        static_cast<int64_t>(from.st_mtim.tv_nsec);
    status.mode = static_cast<uint32_t>(from.st_mode & 07777);
}

} // namespace

// The status is cleared first, so a failed call leaves a default EntryStatus beside the errno it
// returns.
int statusOf(const char* path, bool followLinks, EntryStatus& status) {
    status = EntryStatus{};
    struct stat found {};
    if ((followLinks ? ::stat(path, &found) : ::lstat(path, &found)) != 0) {
        return errno;
    }
    fillStatus(found, status);
    return 0;
}

int statusOfFile(int fd, EntryStatus& status) {
    status = EntryStatus{};
    struct stat found {};
    if (::fstat(fd, &found) != 0) {
        return errno;
    }
    fillStatus(found, status);
    return 0;
}

int openForReading(const char* path, int& fd, EntryStatus& status) {
    fd = -1;
    // Without O_NONBLOCK, a FIFO put in the file's place would block the open until a writer
    // came.
    const int opened = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        return errno;
    }
    const int error = statusOfFile(opened, status);
    // An entry that opens but is no regular file is closed and still returns 0 with fd left at -1,
    // so callers must check status.kind or fd, not only the result.
    if (error != 0 || status.kind != EntryKind::Regular) {
        ::close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

// Returns read's count, which may be short, or -1 with errno set.
long readFile(int fd, uint8_t* data, size_t size) {
    return static_cast<long>(::read(fd, data, size));
}

long writeFile(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

// pread leaves the descriptor's own position untouched, so this can interleave with readFile.
long readFileAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
    return static_cast<long>(::pread(fd, data, size, static_cast<off_t>(offset)));
}

int rewindFile(int fd) {
    // lseek answers with the new offset, so success is exactly 0.
    return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int syncFile(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int closeFile(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

// The path is not used here. A failed fchmod still counts as success when fstat shows the
// permission bits already equal mode; errno is saved first because fstat may overwrite it.
int setFileMode(int fd, const char*, uint32_t mode) {
    if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) {
        return 0;
    }
    const int error = errno;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 07777) == mode) {
        return 0;
    }
    return error;
}

// umask can only be read by setting it, so it is set to 0 and put back; a mask of 022 gives 0644.
uint32_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<uint32_t>(0666 & ~mask);
}

int createFile(const char* path, int& fd) {
    // O_EXCL makes an existing name fail with EEXIST and O_NOFOLLOW refuses a link at the name;
    // the umask further narrows 0600.
    fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd >= 0 ? 0 : errno;
}

int createTemporaryFile(const std::string& base, int& fd, std::string& path) {
    // mkostemp replaces the six X's in place and creates the file exclusively; path is set only on
    // success and cleared on failure.
    std::string name = base + ".XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        path.clear();
        return errno;
    }
    path = std::move(name);
    return 0;
}

int removeFile(const char* path) {
    return ::unlink(path) == 0 ? 0 : errno;
}

int makeLink(const char* existing, const char* name) {
    return ::link(existing, name) == 0 ? 0 : errno;
}

int renameReplacing(const char* from, const char* to) {
    return ::rename(from, to) == 0 ? 0 : errno;
}

int renameNotReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
    (void)from;
    (void)to;
    return ENOTSUP;
#endif
}

int readLink(const char* path, std::string& target) {
    target.clear();
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminator, so its returned length bounds the string.
    const ssize_t length = ::readlink(path, buffer.data(), PATH_MAX);
    if (length < 0) {
        return errno;
    }
    target.assign(buffer.data(), static_cast<size_t>(length));
    return 0;
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

int mayWrite(const char* path) {
    return ::access(path, W_OK) == 0 ? 0 : errno;
}

int makeFolder(const char* path) {
    // An existing name fails with EEXIST; the umask narrows 0700.
    return ::mkdir(path, 0700) == 0 ? 0 : errno;
}

int listFolder(const char* folder, std::vector<std::string>& names) {
    names.clear();
    // A null or empty folder lists the current folder.
    DIR* listing = ::opendir(folder == nullptr || folder[0] == '\0' ? "." : folder);
    if (listing == nullptr) {
        return errno;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only a reset errno tells the
        // two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno; // 0 at the end of the listing
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    // A failed listing returns no partial names.
    if (error != 0) {
        names.clear();
    }
    return error;
}

int syncFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that may be written but not read cannot be opened to be synced: nothing can
        // be done there.
        return errno == EACCES || errno == EPERM ? 0 : errno;
    }
    const int synced = ::fsync(fd);
    // errno is taken before close, which may change it.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; nothing more can be done there.
    if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EROFS) {
        return error;
    }
    return 0;
}

int tryLockFolder(const char* folder, FolderLock& lock) {
    // Any lock this FolderLock already holds is given back first, so calling again re-locks rather
    // than leaking a descriptor.
    unlockFolder(lock);
    // The lock is taken on the folder itself, so the game directory gains no file of ours.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // flock is retried when a signal interrupts it; a lock held elsewhere returns EWOULDBLOCK
    // without waiting.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return 0;
        }
        const int error = errno;
        if (error != EINTR) {
            ::close(fd);
            return error == EAGAIN ? EWOULDBLOCK : error;
        }
    }
}

void unlockFolder(FolderLock& lock) {
    if (lock.fd >= 0) {
        ::close(lock.fd); // closing the descriptor gives the lock back
    }
    lock.fd = -1;
}

bool localTime(std::time_t when, std::tm& local) {
    // localtime_r fills the caller's tm instead of shared static storage.
    return ::localtime_r(&when, &local) != nullptr;
}

std::string currentFolder() {
    std::vector<char> folder(PATH_MAX + 1);
    // A failing getcwd, such as for a removed folder, gives "".
    return ::getcwd(folder.data(), folder.size()) != nullptr ? std::string(folder.data()) : "";
}

std::string userDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME counts only when absolute; otherwise HOME="/home/u" gives
    // "/home/u/.local/share", and neither set gives "".
    if (dataHome != nullptr && dataHome[0] == '/') {
        return dataHome;
    }
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share";
    }
    return "";
}

std::string userConfigFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Same order as userDataFolder, with ".config" under HOME.
    if (configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config";
    }
    return "";
}

std::string programFile() {
    // Linux names the running program's file here; elsewhere the link is missing and the
    // answer is "".
    std::string target;
    return readLink("/proc/self/exe", target) == 0 && isAbsolutePath(target) ? target : "";
}

std::filesystem::path fsPath(const std::string& path) {
    return std::filesystem::path(path);
}

std::string fromFsPath(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* openMemoryStream(const uint8_t* data, size_t size) {
    // The stream is opened for reading only, so the const_cast buffer is not written; data must
    // outlive the stream.
    return ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

std::vector<std::string> programArguments(int argc, const char* const* argv) {
    // POSIX argv bytes are taken as they are, argc entries.
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace rovan::sys
