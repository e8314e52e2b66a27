// What the reader targets share: an input that chooses how the file layer's reads behave, a
// replacement for rovan::fileRead that behaves so, a work folder for the files, and checks of the
// faults the readers return. The targets link the formats layer only: no display, no boxes.
//
// An input is a selector and then the file's content:
//
//   byte 0      mode: the byte modulo READ_MODE_COUNT (see ReadMode)
//   bytes 1-3   the fault position, 24 bits little-endian; each reader call reduces it modulo
//               one more than the bytes that call may read, so every value lands in the file
//   bytes 4-    the content of the file
//
// An input shorter than the selector is an empty file read plainly. The seeds that were there
// before the read faults start with four zero bytes.
#pragma once

#include "base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovan::fuzz {

enum class ReadMode : uint8_t {
    Plain,       // reads as the system gives them
    Failing,     // the bytes before the fault position arrive, then every read fails with EIO
    Interrupted, // the bytes before the fault position arrive, then one read fails with EINTR
    Short,       // every read gives at most half of what it asks for and stops at the position
    Growing,     // before each read the file grows by what the read asks for, as an endless file
    Shrinking,   // at the first read the file is cut to the fault position
    NotRegular,  // the file's name holds a FIFO (even position) or a folder (odd position)
};
inline constexpr int READ_MODE_COUNT = 7;
inline constexpr size_t SELECTOR_BYTES = 4;

// The byte a growing file grows by.
inline constexpr uint8_t GROWTH_BYTE = 0xA5;

// When a property fails, says which and ends the run, so that libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property failed: %s\n", property);
        std::abort();
    }
}

struct FuzzInput {
    ReadMode mode = ReadMode::Plain;
    uint32_t position = 0; // not yet reduced to a reader call's bytes
    std::vector<uint8_t> content;
};

inline FuzzInput splitInput(const uint8_t* data, size_t size) {
    FuzzInput input;
    if (data == nullptr || size < SELECTOR_BYTES) {
        return input;
    }
    input.mode = static_cast<ReadMode>(data[0] % READ_MODE_COUNT);
    input.position = static_cast<uint32_t>(data[1] | (data[2] << 8) | (data[3] << 16));
    input.content.assign(data + SELECTOR_BYTES, data + size);
    return input;
}

// The fault position of a call that may read `window` bytes: 0 to `window`, where `window`
// itself is a fault that no read reaches.
inline size_t faultPosition(const FuzzInput& input, size_t window) {
    return static_cast<size_t>(input.position) % (window + 1);
}

// The modes that return an error at the fault position, which a reader that needs the bytes
// from there on must meet.
inline bool strikes(ReadMode mode) {
    return mode == ReadMode::Failing || mode == ReadMode::Interrupted;
}

// The bytes of a `size`-byte file that a reader can see: a shrinking file keeps those before
// the fault position, every other file all of them.
inline size_t keptBytes(const FuzzInput& input, size_t size, size_t position) {
    return input.mode == ReadMode::Shrinking ? std::min(position, size) : size;
}

// --- The read seam ---

struct SeamState {
    ReadMode mode = ReadMode::Plain;
    size_t position = 0;
    size_t readLimit = 0;
    std::string path;
    size_t delivered = 0; // bytes handed to the reader, over every file it opened
    size_t grown = 0;     // bytes a growing file gained
    bool struck = false;  // the error has been returned
    bool cut = false;
    int readsAfterError = 0;
};
inline SeamState seam;

inline long faultyRead(int fd, uint8_t* data, size_t size) {
    SeamState& s = seam;
    if (s.mode == ReadMode::Failing && s.struck) {
        // A failed file stays failed; a reader that keeps asking is retrying for ever.
        require(++s.readsAfterError < 16, "a failed read was retried over and over");
        errno = EIO;
        return -1;
    }
    size_t want = size;
    const size_t beforeFault = s.position > s.delivered ? s.position - s.delivered : 0;
    switch (s.mode) {
    case ReadMode::Failing:
    case ReadMode::Interrupted:
        if (!s.struck) {
            if (beforeFault == 0) {
                s.struck = true;
                errno = s.mode == ReadMode::Failing ? EIO : EINTR;
                return -1;
            }
            want = std::min(want, beforeFault);
        }
        break;
    case ReadMode::Short:
        want = std::max<size_t>(1, want / 2);
        if (beforeFault > 0) {
            want = std::min(want, beforeFault);
        }
        break;
    case ReadMode::Growing: {
        const int grower = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        require(grower >= 0, "the growing file could not be opened for appending");
        const std::vector<uint8_t> more(want, GROWTH_BYTE);
        require(::write(grower, more.data(), more.size()) == static_cast<ssize_t>(more.size()),
                "the growing file could not grow");
        ::close(grower);
        s.grown += want;
        break;
    }
    case ReadMode::Shrinking:
        if (!s.cut) {
            s.cut = true;
            require(::truncate(s.path.c_str(), static_cast<off_t>(s.position)) == 0,
                    "the shrinking file could not be cut");
        }
        break;
    case ReadMode::Plain:
    case ReadMode::NotRegular:
        break;
    }
    const ssize_t got = ::read(fd, data, want);
    if (got > 0) {
        s.delivered += static_cast<size_t>(got);
        // The file layer reads no more than the size a file had when it was opened, however
        // long it has grown since.
        require(s.delivered <= s.readLimit, "more was read than the file held when opened");
    }
    return static_cast<long>(got);
}

// Puts faultyRead behind the file layer for one reader call; the previous read function comes
// back when the object goes. `window` is the number of bytes the call may read, over which the
// fault position is spread; `readLimit` the most it may read at all (a reader that reads a file
// twice reads twice its size). `path` is the file that grows or shrinks.
class ArmedReads {
  public:
    ArmedReads(const FuzzInput& input, const std::string& path, size_t window, size_t readLimit)
        : previous_(fileRead) {
        seam = SeamState{};
        seam.mode = input.mode;
        seam.position = faultPosition(input, window);
        seam.readLimit = readLimit;
        seam.path = path;
        if (seam.mode == ReadMode::Shrinking) {
            // Never past the file's end: the cut makes the file shorter, never longer.
            struct stat status {};
            require(::stat(path.c_str(), &status) == 0, "the shrinking file is not there");
            seam.position = std::min(seam.position, static_cast<size_t>(status.st_size));
        }
        fileRead = faultyRead;
    }
    ~ArmedReads() { fileRead = previous_; }
    ArmedReads(const ArmedReads&) = delete;
    ArmedReads& operator=(const ArmedReads&) = delete;

    size_t position() const { return seam.position; }
    bool struck() const { return seam.struck; }
    size_t grown() const { return seam.grown; }

  private:
    FileReadFunction previous_;
};

// What a reader call made under ArmedReads came to: the FileResult it returned, the fault
// position, whether the seam's error struck, and how much a growing file grew.
struct ArmedCall {
    FileResult result;
    size_t position = 0;
    bool struck = false;
    size_t grown = 0;
};

// Makes the reader call `read` (returning its FileResult) with ArmedReads in place.
template <class Read>
ArmedCall callArmed(const FuzzInput& input, const std::string& path, size_t window,
                    size_t readLimit, const Read& read) {
    const ArmedReads reads(input, path, window, readLimit);
    ArmedCall call;
    call.position = reads.position();
    call.result = read();
    call.struck = reads.struck();
    call.grown = reads.grown();
    return call;
}

// --- Files ---

// One folder for the whole run, in memory where the machine has such a file system; it goes
// when the run ends. The name is never destroyed, so the removal at exit still has it.
inline const std::string& workFolder() {
    static const std::string* const folder = [] {
        char inMemory[] = "/dev/shm/rovan-fuzz-XXXXXX";
        char onDisk[] = "/tmp/rovan-fuzz-XXXXXX";
        const char* made = ::mkdtemp(inMemory);
        if (made == nullptr) {
            made = ::mkdtemp(onDisk);
        }
        require(made != nullptr, "no work folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(workFolder(), ignored);
        });
        return new std::string(made);
    }();
    return *folder;
}

// Takes away whatever the name holds: a file (or link) or an empty folder.
inline void removeEntry(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && (errno == EISDIR || errno == EPERM)) {
        ::rmdir(path.c_str());
    }
}

// A new file at `path` (never written through an old name, which a save may have linked
// elsewhere) holding `bytes`, written past the file layer's seams.
inline void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    removeEntry(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    require(fd >= 0, "a fixture file could not be created");
    require(size == 0 || ::write(fd, bytes, size) == static_cast<ssize_t>(size),
            "a fixture file could not be written");
    ::close(fd);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, bytes.data(), bytes.size());
}

// A FIFO (even position) or a folder (odd) in place of the file.
inline void placeNotRegular(const std::string& path, uint32_t position) {
    removeEntry(path);
    const int made = position % 2 == 0 ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700);
    require(made == 0, "no FIFO or folder could be made");
}

inline bool isNotRegular(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    require(fd >= 0, "a file that should be there is not");
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    require(got == 0, "a file could not be read back");
    return bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// --- Returned faults ---

// A reader's fault: its kind, and the file it names as the user knows it.
inline void requireFault(const FileResult& result, FileFault fault, const std::string& path,
                         const char* property) {
    require(result.fault == fault && result.path == path, property);
}

// The fault of a read that the seam failed: a read error with the seam's errno (never taken for
// the end of the file), naming `path`.
inline void requireReadFailed(const FileResult& result, const std::string& path,
                              const char* property) {
    require(result.fault == FileFault::ReadFailed && result.error == EIO && result.path == path,
            property);
}

} // namespace rovan::fuzz
