// Replacing a file without ever leaving it half-written: the new content goes to a temporary
// file beside it, and only a complete, flushed file is renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovan {

// Writes `size` bytes to the open file descriptor `fd`: the number written (which may be fewer),
// or a negative number on failure, as POSIX write does.
using FileWriteFunction = long (*)(int fd, const uint8_t* data, size_t size);

enum class ReplaceResult {
    Replaced,
    NotCreated, // the temporary file could not be made (or `path` is empty)
    NotWritten, // writing, syncing or renaming failed
};

// Replaces the file at `path` (or creates it) with `size` bytes of `data`. The new content is
// written under a temporary name in the same folder, every write checked, synced to the disk,
// given the permission bits of the file it replaces and then renamed to `path`. On any failure
// the temporary file is removed and the file at `path` is left as it was. `writer` replaces
// POSIX write for tests (nullptr: the real one).
ReplaceResult replaceFileContent(const char* path, const uint8_t* data, size_t size,
                                 FileWriteFunction writer = nullptr);

// The same, for callers that only need to know whether it worked: 1 when replaced, else 0.
int replaceFile(const char* path, const uint8_t* data, size_t size);

} // namespace rovan
