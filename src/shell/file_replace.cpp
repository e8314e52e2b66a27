/*
 * Writes new content under a temporary name beside the target and renames it over the target only
 * once every byte is written, synced and closed. writeAll loops over a replaceable write function,
 * newFileMode gives permission bits when no file exists yet, and replaceFileContent runs the steps
 * in order, removing the temporary file on any failure; replaceFile reduces its result to 1 or 0.
 */
#include "shell/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovan {

namespace {

long posixWrite(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

int writeAll(FileWriteFunction writer, int fd, const uint8_t* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        // Cleared so that a writer failing without setting errno cannot be retried forever on a
        // stale EINTR.
        errno = 0;
        const long result = writer(fd, data + written, size - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        // A writer that makes no progress would otherwise loop forever, so 0 counts as failure.
        if (result == 0) {
            return 0;
        }
        written += static_cast<size_t>(result);
    }
    return 1;
}

// The bits a file created with fopen would get: 0666 less the process's umask.
mode_t newFileMode() {
    // The umask can only be read by setting it, so it is set to 0 and restored at once; a umask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

} // namespace

ReplaceResult replaceFileContent(const char* path, const uint8_t* data, size_t size,
                                 FileWriteFunction writer) {
    if (path == nullptr || path[0] == '\0') {
        return ReplaceResult::NotCreated;
    }
    if (data == nullptr && size > 0) {
        return ReplaceResult::NotWritten;
    }
    // mkstemp replaces the six X's with a unique suffix; staying in the target's folder keeps the
    // rename within one file system.
    const std::string pattern = std::string(path) + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');

    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return ReplaceResult::NotCreated;
    }

    struct stat existing {};
    // 07777 keeps the permission, set-id and sticky bits and drops the file type bits of st_mode.
    const mode_t mode = ::stat(path, &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    // Some file systems (FAT among them) keep no permission bits; a refused fchmod there does
    // not make the content any less complete.
    (void)::fchmod(fd, mode);

    int ok = writeAll(writer != nullptr ? writer : posixWrite, fd, data, size);
    if (ok != 0 && ::fsync(fd) != 0) {
        ok = 0;
    }
    // The descriptor is closed on every path; a close error counts as a failed write.
    if (::close(fd) != 0) {
        ok = 0;
    }
    if (ok != 0 && std::rename(temporary.data(), path) != 0) {
        ok = 0;
    }
    if (ok == 0) {
        ::unlink(temporary.data());
        return ReplaceResult::NotWritten;
    }
    return ReplaceResult::Replaced;
}

int replaceFile(const char* path, const uint8_t* data, size_t size) {
    return replaceFileContent(path, data, size) == ReplaceResult::Replaced ? 1 : 0;
}

} // namespace rovan
