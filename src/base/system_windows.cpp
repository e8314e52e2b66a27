// The file calls of Windows, made with the wide (UTF-16) Win32 calls so that no ANSI code page
// stands between a UTF-8 path and the file it names.
#include "base/fs_path.h"
#include "base/system.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>

namespace rovan::sys {
namespace {

// Every file is opened sharing reading, writing and deleting, as a POSIX system lets any file
// be read, written, renamed or replaced while another holds it open. Without FILE_SHARE_DELETE
// the events save could not rename EVENTS.PC's second name while EVENTS.PC is open for reading.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILETIME counts 100 ns steps from 1601-01-01; this many lie before 1970-01-01.
constexpr int64_t FILETIME_AT_1970 = 116444736000000000;

constexpr char NAME_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TEMPORARY_ATTEMPTS = 32;
constexpr wchar_t LOCK_FILE_NAME[] = L".rovan-lock";

// A handle closed when it goes out of scope, unless released.
class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DELETE_PENDING:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_CANT_ACCESS_FILE:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    case ERROR_TOO_MANY_LINKS:
        return EMLINK;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        return EIO;
    }
}

int lastError() {
    return errnoOf(GetLastError());
}

bool isSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// The UTF-16 form of the UTF-8 path `text`, with '\\' between folders (the "\\?\" form of a
// path takes no '/'). EINVAL when `text` is no UTF-8.
int widePath(const char* text, std::wstring& wide) {
    wide.clear();
    if (text == nullptr) {
        return EINVAL;
    }
    const size_t length = std::char_traits<char>::length(text);
    if (length == 0) {
        return 0;
    }
    if (length > static_cast<size_t>(INT_MAX)) {
        return ENAMETOOLONG;
    }
    const int size = static_cast<int>(length);
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, size, nullptr, 0);
    if (needed <= 0) {
        return EINVAL;
    }
    wide.resize(static_cast<size_t>(needed));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, size, wide.data(), needed) !=
        needed) {
        wide.clear();
        return EINVAL;
    }
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return 0;
}

// Both paths of a call that takes two, such as a rename: the first fault, or 0.
int widePaths(const char* first, std::wstring& firstWide, const char* second,
              std::wstring& secondWide) {
    const int error = widePath(first, firstWide);
    return error != 0 ? error : widePath(second, secondWide);
}

// The UTF-8 form of `size` UTF-16 units; false for a text that is no UTF-16 (a lone surrogate,
// which NTFS names may hold).
bool utf8Text(const wchar_t* wide, size_t size, std::string& text) {
    text.clear();
    if (size == 0) {
        return true;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(size);
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    text.resize(static_cast<size_t>(needed));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, text.data(), needed,
                            nullptr, nullptr) != needed) {
        text.clear();
        return false;
    }
    return true;
}

// The program's form of a Windows path: UTF-8 with '/' between folders; "" when it is no
// UTF-16.
std::string programPath(const std::wstring& wide) {
    std::string path;
    if (!utf8Text(wide.data(), wide.size(), path)) {
        return "";
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A C runtime descriptor over `handle`, which it then owns; the handle is closed when none can
// be had. `_open_osfhandle` takes no mode from _fmode: without _O_TEXT a descriptor is binary.
int descriptorOf(HANDLE handle, int flags, int& fd) {
    errno = 0;
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        const int error = errno != 0 ? errno : EMFILE;
        CloseHandle(handle);
        return error;
    }
    return 0;
}

unsigned int clampedCount(size_t size) {
    return static_cast<unsigned int>(std::min<size_t>(size, INT_MAX));
}

// The reparse tag of an entry opened with FILE_FLAG_OPEN_REPARSE_POINT; 0 for none.
DWORD reparseTagOf(HANDLE entry) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return 0;
    }
    return tag.ReparseTag;
}

// Whether a reparse tag makes the entry a link: a symbolic link, or a junction (a link to a
// folder). Other reparse points (OneDrive placeholders, deduplicated files) are the files or
// folders they hold.
bool isLinkTag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

int fillStatus(HANDLE entry, EntryStatus& status) {
    status = EntryStatus{};
    SetLastError(ERROR_SUCCESS);
    const DWORD type = GetFileType(entry);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
            return lastError();
        }
        // A console, a printer port, a pipe: nothing a game file can be.
        status.kind = EntryKind::Other;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry, &info)) {
        return lastError();
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = folder ? EntryKind::Folder : EntryKind::Regular;
    status.size = folder ? 0 : (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.device = info.dwVolumeSerialNumber;
    status.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    const int64_t written = static_cast<int64_t>(
        (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime);
    status.modifiedNs = (written - FILETIME_AT_1970) * 100;
    if (folder) {
        status.mode = 0777;
    } else {
        status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    }
    return 0;
}

// Opens `path` only to look at it. FILE_READ_ATTRIBUTES takes no part in sharing, so a file
// another program holds open without sharing can still be looked at; FILE_FLAG_BACKUP_SEMANTICS
// is what lets a folder be opened at all.
HANDLE openToLook(const std::wstring& path, bool followLinks) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// Creates the new file `path` for writing. FILE_READ_ATTRIBUTES lets its status be read and its
// attributes be changed through the same handle; FILE_FLAG_OPEN_REPARSE_POINT makes sure no link
// left at the name is followed.
int createNew(const std::wstring& path, int& fd) {
    fd = -1;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    return descriptorOf(file, _O_WRONLY, fd);
}

std::string randomEnding(std::random_device& device) {
    std::string ending;
    for (int i = 0; i < 6; ++i) {
        ending.push_back(NAME_LETTERS[device() % (sizeof NAME_LETTERS - 1)]);
    }
    return ending;
}

} // namespace

int statusOf(const char* path, bool followLinks, EntryStatus& status) {
    status = EntryStatus{};
    std::wstring wide;
    int error = widePath(path, wide);
    if (error != 0) {
        return error;
    }
    OwnedHandle entry(openToLook(wide, followLinks));
    if (!entry.valid()) {
        return lastError();
    }
    const DWORD tag = followLinks ? 0 : reparseTagOf(entry.get());
    if (tag != 0 && !isLinkTag(tag)) {
        // A reparse point that is no link is looked at as what it holds.
        OwnedHandle followed(openToLook(wide, true));
        if (!followed.valid()) {
            return lastError();
        }
        return fillStatus(followed.get(), status);
    }
    error = fillStatus(entry.get(), status);
    if (error == 0 && isLinkTag(tag)) {
        status.kind = EntryKind::Link;
        status.size = 0;
        status.mode = 0777;
    }
    return error;
}

int statusOfFile(int fd, EntryStatus& status) {
    status = EntryStatus{};
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return fillStatus(file, status);
}

int openForReading(const char* path, int& fd, EntryStatus& status) {
    fd = -1;
    status = EntryStatus{};
    std::wstring wide;
    int error = widePath(path, wide);
    if (error != 0) {
        return error;
    }
    // Opening a pipe does not wait for a writer: it fails when no instance of it is free.
    OwnedHandle file(CreateFileW(wide.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD failure = GetLastError();
        // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened: Windows refuses it as
        // access denied.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return statusOf(path, true, status);
        }
        return errnoOf(failure);
    }
    error = fillStatus(file.get(), status);
    if (error != 0 || status.kind != EntryKind::Regular) {
        return error;
    }
    return descriptorOf(file.release(), _O_RDONLY, fd);
}

long readFile(int fd, uint8_t* data, size_t size) {
    return static_cast<long>(_read(fd, data, clampedCount(size)));
}

long writeFile(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(_write(fd, data, clampedCount(size)));
}

long readFileAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // ReadFile at an offset moves the position of a handle opened for synchronous use to the
    // end of what it read: the position is kept and put back.
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        errno = lastError();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const BOOL read = ReadFile(file, data, clampedCount(size), &got, &at);
    // A read at or beyond the end fails with ERROR_HANDLE_EOF: nothing is there to read.
    const DWORD failure = read ? ERROR_SUCCESS : GetLastError();
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
        errno = lastError();
        return -1;
    }
    if (failure != ERROR_SUCCESS && failure != ERROR_HANDLE_EOF) {
        errno = errnoOf(failure);
        return -1;
    }
    return static_cast<long>(failure == ERROR_HANDLE_EOF ? 0 : got);
}

int rewindFile(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int syncFile(int fd) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return FlushFileBuffers(file) ? 0 : lastError();
}

int closeFile(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

int setFileMode(int fd, const char*, uint32_t mode) {
    // Windows keeps one permission of its own: the read-only attribute, which refuses writing to
    // everyone alike.
    if ((mode & 0222) != 0) {
        return 0;
    }
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return lastError();
    }
    // Times of 0 are left as they are: a time set through a handle would stop the file system
    // from setting it on later writes.
    basic.CreationTime.QuadPart = 0;
    basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    // FILE_ATTRIBUTE_NORMAL stands only alone.
    basic.FileAttributes =
        (basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | FILE_ATTRIBUTE_READONLY;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? 0 : lastError();
}

uint32_t newFileMode() {
    return 0666;
}

int createFile(const char* path, int& fd) {
    fd = -1;
    std::wstring wide;
    const int error = widePath(path, wide);
    return error != 0 ? error : createNew(wide, fd);
}

int createTemporaryFile(const std::string& base, int& fd, std::string& path) {
    fd = -1;
    path.clear();
    std::random_device device;
    int error = EEXIST;
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && error == EEXIST; ++attempt) {
        std::string name = base + "." + randomEnding(device);
        std::wstring wide;
        error = widePath(name.c_str(), wide);
        if (error == 0) {
            error = createNew(wide, fd);
        }
        if (error == 0) {
            path = std::move(name);
        }
    }
    return error;
}

int removeFile(const char* path) {
    std::wstring wide;
    const int error = widePath(path, wide);
    if (error != 0) {
        return error;
    }
    if (DeleteFileW(wide.c_str())) {
        return 0;
    }
    const DWORD failure = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (failure != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) {
        return errnoOf(failure);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // Windows refuses to delete a read-only file, where POSIX removes any file of a folder that
    // may be written. The attribute goes first, and comes back when the file still stays.
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        !SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        return errnoOf(failure);
    }
    if (DeleteFileW(wide.c_str())) {
        return 0;
    }
    const DWORD second = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
    return errnoOf(second);
}

int makeLink(const char* existing, const char* name) {
    std::wstring from;
    std::wstring to;
    const int error = widePaths(existing, from, name, to);
    if (error != 0) {
        return error;
    }
    if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
        return 0;
    }
    // FAT and exFAT keep no links: they answer that the call is not theirs.
    const DWORD failure = GetLastError();
    if (failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION) {
        return ENOTSUP;
    }
    return errnoOf(failure);
}

int renameReplacing(const char* from, const char* to) {
    std::wstring source;
    std::wstring target;
    const int error = widePaths(from, source, to, target);
    if (error != 0) {
        return error;
    }
    // A read-only target is refused (access denied): it stays as it is.
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
}

int renameNotReplacing(const char* from, const char* to) {
    std::wstring source;
    std::wstring target;
    const int error = widePaths(from, source, to, target);
    if (error != 0) {
        return error;
    }
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastError();
}

int readLink(const char*, std::string& target) {
    target.clear();
    return EINVAL;
}

bool isAbsolutePath(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        return true;
    }
    const auto drive = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 3 && drive(path[0]) && path[1] == ':' &&
           (path[2] == '/' || path[2] == '\\');
}

int mayWrite(const char* path) {
    std::wstring wide;
    const int error = widePath(path, wide);
    if (error != 0) {
        return error;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return lastError();
    }
    // On a folder the read-only attribute only marks it as customised; it refuses nothing.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return EACCES;
    }
    return 0;
}

int makeFolder(const char* path) {
    std::wstring wide;
    const int error = widePath(path, wide);
    if (error != 0) {
        return error;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        return 0;
    }
    // A drive's root is refused as access denied: a name that is there is taken, as POSIX says.
    const DWORD failure = GetLastError();
    if (failure != ERROR_ALREADY_EXISTS &&
        GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return EEXIST;
    }
    return errnoOf(failure);
}

int listFolder(const char* folder, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern;
    int error = widePath(folder != nullptr ? folder : "", pattern);
    if (error != 0) {
        return error;
    }
    const std::wstring place = pattern.empty() ? std::wstring(L".") : pattern;
    if (!pattern.empty() && !isSeparator(pattern.back()) && pattern.back() != L':') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        const DWORD attributes = GetFileAttributesW(place.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return ENOTDIR;
        }
        // A drive's root has no "." and "..": when empty, it has nothing to find.
        if (failure == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES) {
            return 0;
        }
        return errnoOf(failure);
    }
    for (;;) {
        const std::wstring name(found.cFileName);
        std::string text;
        // A name that is no UTF-16 (NTFS allows a lone surrogate) cannot be named in UTF-8 and
        // is left out.
        if (name != L"." && name != L".." && utf8Text(name.data(), name.size(), text)) {
            names.push_back(std::move(text));
        }
        if (!FindNextFileW(listing, &found)) {
            const DWORD failure = GetLastError();
            error = failure == ERROR_NO_MORE_FILES ? 0 : errnoOf(failure);
            break;
        }
    }
    FindClose(listing);
    if (error != 0) {
        names.clear();
    }
    return error;
}

int syncFolder(const char*) {
    return 0;
}

int tryLockFolder(const char* folder, FolderLock& lock) {
    unlockFolder(lock);
    std::wstring path;
    int error = widePath(folder != nullptr ? folder : "", path);
    if (error != 0) {
        return error;
    }
    if (!path.empty() && !isSeparator(path.back())) {
        path += L'\\';
    }
    path += LOCK_FILE_NAME;
    // Reading is access enough to lock a byte, and lets a lock file that has become read-only
    // serve as well. A lock past the end of a file is allowed.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    // LockFileEx locks for a handle, not for a process: a second handle of this process is
    // refused like any other.
    OVERLAPPED first{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        const DWORD failure = GetLastError();
        CloseHandle(file);
        return failure == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : errnoOf(failure);
    }
    int fd = -1;
    error = descriptorOf(file, _O_RDONLY, fd);
    if (error == 0) {
        lock.fd = fd;
    }
    return error;
}

void unlockFolder(FolderLock& lock) {
    if (lock.fd >= 0) {
        // Closing the handle gives the lock back too, but only when the system comes to it.
        const HANDLE file = handleOf(lock.fd);
        if (file != INVALID_HANDLE_VALUE) {
            OVERLAPPED first{};
            UnlockFileEx(file, 0, 1, 0, &first);
        }
        _close(lock.fd);
    }
    lock.fd = -1;
}

bool localTime(std::time_t when, std::tm& local) {
    return localtime_s(&local, &when) == 0;
}

std::string currentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) {
        return "";
    }
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed) {
        return "";
    }
    folder.resize(length);
    return programPath(folder);
}

std::string userDataFolder() {
    const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (needed == 0) {
        return "";
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), needed);
    if (length == 0 || length >= needed) {
        return "";
    }
    value.resize(length);
    std::string folder = programPath(value);
    while (folder.size() > 3 && folder.back() == '/') {
        folder.pop_back();
    }
    return isAbsolutePath(folder) ? folder : "";
}

std::string userConfigFolder() {
    return userDataFolder();
}

std::string programFile() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) {
            return "";
        }
        if (length < file.size()) {
            file.resize(length);
            return programPath(file);
        }
        if (file.size() >= 32768) {
            return "";
        }
        file.resize(file.size() * 2);
    }
}

std::filesystem::path fsPath(const std::string& path) {
    // Converted here rather than by std::filesystem, which throws on a path that is no UTF-8;
    // such bytes become U+FFFD and the path names nothing.
    if (path.empty() || path.size() > static_cast<size_t>(INT_MAX)) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(needed, 0)), L'\0');
    if (needed > 0) {
        MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), needed);
    }
    return std::filesystem::path(wide);
}

std::string fromFsPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    std::string text;
    if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX)) {
        return text;
    }
    const int length = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        text.resize(static_cast<size_t>(needed));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    }
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::FILE* openMemoryStream(const uint8_t* data, size_t size) {
    const DWORD needed = GetTempPathW(0, nullptr);
    if (needed == 0) {
        return nullptr;
    }
    std::wstring folder(needed, L'\0');
    const DWORD length = GetTempPathW(needed, folder.data());
    if (length == 0 || length >= needed) {
        return nullptr;
    }
    folder.resize(length);
    if (!isSeparator(folder.back())) {
        folder += L'\\';
    }
    // The file is never shared and goes when its last handle closes, even when the program is
    // killed; FILE_ATTRIBUTE_TEMPORARY keeps its bytes in the cache where memory allows.
    std::random_device device;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && made == INVALID_HANDLE_VALUE; ++attempt) {
        const std::string ending = randomEnding(device);
        const std::wstring name =
            folder + L"rovan-" + std::wstring(ending.begin(), ending.end()) + L".tmp";
        made =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return nullptr;
        }
    }
    OwnedHandle file(made);
    if (!file.valid()) {
        return nullptr;
    }
    size_t written = 0;
    while (written < size) {
        DWORD done = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(size - written, 1u << 30));
        if (!WriteFile(file.get(), data + written, chunk, &done, nullptr) || done == 0) {
            return nullptr;
        }
        written += done;
    }
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
        return nullptr;
    }
    int fd = -1;
    if (descriptorOf(file.release(), _O_RDONLY, fd) != 0) {
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

std::vector<std::string> programArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    // The wide command line serves only when it is the one `argv` was made from.
    if (count == argc) {
        std::vector<std::string> converted;
        for (int i = 0; i < count; ++i) {
            std::string text;
            const std::wstring argument(wide[i]);
            if (!utf8Text(argument.data(), argument.size(), text)) {
                break;
            }
            converted.push_back(std::move(text));
        }
        if (converted.size() == arguments.size()) {
            arguments = std::move(converted);
        }
    }
    LocalFree(wide);
    return arguments;
}

} // namespace rovan::sys
