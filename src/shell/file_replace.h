// Replacing a file without ever leaving it half-written: the new content goes to a temporary
// file beside it, and only a complete, flushed file is renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovan {

// Replaces the file at `path` (or creates it) with `size` bytes of `data`. The new content is
// written under a temporary name in the same folder, synced to the disk, given the permission
// bits of the file it replaces and then renamed to `path`. Returns 1 on success. On any failure
// returns 0, removes the temporary file and leaves the file at `path` as it was.
int replaceFile(const char* path, const uint8_t* data, size_t size);

} // namespace rovan
