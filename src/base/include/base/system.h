// The operating system's file calls: the one place that knows whether the program runs on a
// POSIX system or on Windows (system_posix.cpp, system_windows.cpp). Everything above speaks to
// the system through these.
//
// Paths are UTF-8 and use '/' between folders (on Windows '\\' serves as well, and a path may
// begin with a drive letter). Calls return 0 or the errno value of their failure; on Windows the
// system's errors are mapped to the errno values a POSIX system gives in the same case (a file
// held open by another program counts as EACCES, a second lock holder as EWOULDBLOCK).
//
// A file is a descriptor (an int). On Windows it is a C runtime descriptor over the file's
// handle, opened in binary mode and not inherited by child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace rovan::sys {

// The characters that end a folder's name in a path: '/', and on Windows '\\' as well.
#ifdef _WIN32
inline constexpr const char* PATH_SEPARATORS = "/\\";
#else
inline constexpr const char* PATH_SEPARATORS = "/";
#endif

enum class EntryKind : uint8_t { Missing, Regular, Folder, Link, Other };

// What the system knows of a folder entry.
struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    uint64_t size = 0;
    // Which file this is: device and inode number (on Windows the volume serial number and the
    // file index), equal for two names of one file.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0; // since 1970, in nanoseconds
    // The permission bits (07777). Windows keeps none: a file has 0666, or 0444 when it is
    // read-only; a folder 0777.
    uint32_t mode = 0;
};

// The entry `path` names; with `followLinks`, what its symbolic links lead to. ENOENT when
// there is none.
int statusOf(const char* path, bool followLinks, EntryStatus& status);

// The open file's status. Its identity is known only from the open file on Windows.
int statusOfFile(int fd, EntryStatus& status);

// Opens the regular file `path` (links followed) for reading without waiting (a FIFO does not
// block the open) and sets its status. A file that turns out to be no regular file is closed
// again: the result is 0 with `fd` -1 and `status` saying what it is.
int openForReading(const char* path, int& fd, EntryStatus& status);

// Reads or writes up to `size` bytes: the count done, or -1 with errno set, as POSIX read and
// write do.
long readFile(int fd, uint8_t* data, size_t size);
long writeFile(int fd, const uint8_t* data, size_t size);

// Reads up to `size` bytes at `offset` without moving the file's position: the count read, or -1
// with errno set.
long readFileAt(int fd, uint8_t* data, size_t size, uint64_t offset);

// Moves the file's position back to its start.
int rewindFile(int fd);

// Flushes the file's content to the disk (fsync; FlushFileBuffers on Windows).
int syncFile(int fd);

// Closes the file: the error a late write reported, or 0.
int closeFile(int fd);

// Gives the open file the permission bits `mode` (07777). A file system that keeps no bits of
// its own (FAT) refuses to change them but gives every file the same ones, which is no fault.
// On Windows only the read-only attribute follows (no write bit at all).
int setFileMode(int fd, const char* path, uint32_t mode);

// The permission bits a new file gets from the system: 0666 less the umask (0666 on Windows).
uint32_t newFileMode();

// Creates `path` as a new file for writing, exclusively: EEXIST when the name is taken. A
// symbolic link there is never followed. The file starts with the bits 0600.
int createFile(const char* path, int& fd);

// Creates a new file for writing named `base` followed by a dot and six random letters or
// digits, exclusively, and sets its name in `path`.
int createTemporaryFile(const std::string& base, int& fd, std::string& path);

// Removes the file (or link) `path`; a folder is not removed.
int removeFile(const char* path);

// Makes `name` a second name of the file `existing` (a hard link). ENOTSUP, EXDEV or EPERM where
// the file system cannot link there.
int makeLink(const char* existing, const char* name);

// Renames `from` to `to`, replacing the file `to` names, in one step that a power cut leaves
// either before or after. On Windows the rename is written through to the disk, and a target
// that is read-only or open (in this program too) is not replaced: EACCES.
int renameReplacing(const char* from, const char* to);

// Renames `from` to `to` only when no entry is named `to`: EEXIST when one is. ENOTSUP where the
// system cannot rename without replacing in one step.
int renameNotReplacing(const char* from, const char* to);

// The target a symbolic link holds, as written in it. EINVAL when `path` is no link (and on
// Windows, where the program keeps no links, always).
int readLink(const char* path, std::string& target);

// Whether `path` starts at a root (on Windows also a drive letter or a share name).
bool isAbsolutePath(const std::string& path);

// Whether this process may write to `path`: 0, or why not (EACCES, EROFS).
int mayWrite(const char* path);

// Makes the folder `path`, private to the user where the system has permission bits (0700).
// EEXIST when the name is taken.
int makeFolder(const char* path);

// Sets `names` to the names of the entries in `folder` ("" for the current folder) but "." and
// "..". A listing that fails midway is a failure: `names` is then empty.
int listFolder(const char* folder, std::vector<std::string>& names);

// Syncs the folder `path`, so that a rename or a new entry in it is on the disk. A file system
// that cannot sync a folder at all is no fault. On Windows a rename is written through when it
// is made, and there is nothing more to do.
int syncFolder(const char* path);

// The lock of a game directory, held by this process while a save runs.
struct FolderLock {
    int fd = -1;
};

// Takes the lock of `folder` without waiting: EWOULDBLOCK when another process holds it. Other
// errors mean the folder cannot be locked at all. On Windows the lock is a file of the folder's
// own (.rovan-lock), locked with LockFileEx, as Windows cannot lock a folder itself.
int tryLockFolder(const char* folder, FolderLock& lock);

// Gives the lock back; does nothing for a lock not held.
void unlockFolder(FolderLock& lock);

// The local time of `when`; false when it cannot be had.
bool localTime(std::time_t when, std::tm& local);

// The folder the program runs in, or "" when it cannot be had.
std::string currentFolder();

// The folder where the user's data lives: $XDG_DATA_HOME (an absolute path) or ~/.local/share on
// POSIX systems, %LOCALAPPDATA% on Windows; "" when the environment names none.
std::string userDataFolder();

// The folder where the user's settings live: $XDG_CONFIG_HOME (an absolute path) or ~/.config on
// POSIX systems, %LOCALAPPDATA% on Windows; "" when the environment names none.
std::string userConfigFolder();

// The absolute path of the running program's file, or "" when it cannot be had.
std::string programFile();

// A stream reading `size` bytes of `data`, which must outlive it; nullptr when none can be made.
// On Windows, which has no streams in memory, the bytes are read from a temporary file that
// goes when the stream is closed.
std::FILE* openMemoryStream(const uint8_t* data, size_t size);

// The program's arguments as UTF-8 (on Windows taken from the wide command line, whatever the
// code page).
std::vector<std::string> programArguments(int argc, const char* const* argv);

// Pointers to `arguments`, followed by a null pointer, as main's argv is.
inline std::vector<const char*> argumentPointers(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace rovan::sys
