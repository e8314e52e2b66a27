/*
 * Reads and writes a fixed block of 16-bit little-endian values stored at GAME_VALUES_OFFSET
 * inside the game executable. encodeGameValues and decodeGameValues convert between the value
 * array and the raw block. readGameValues reads the file and decodes the block. writeGameValues
 * streams the whole executable through changeGameFile and patches only the bytes of values flagged
 * in the change. allGameValues flags every value.
 */
#include "formats/game_values.h"
#include "base/game_path.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace rovan {
namespace {

// This is the chunk size used to copy the executable. The block may straddle two chunks, which the
// per-byte position check handles.
constexpr size_t COPY_BLOCK_BYTES = size_t{64} * 1024;

} // namespace

std::array<uint8_t, GAME_VALUES_BYTES> encodeGameValues(const GameValues& values) {
    std::array<uint8_t, GAME_VALUES_BYTES> bytes{};
    for (size_t i = 0; i < values.size(); ++i) {
        // The low byte comes first, so 0x1234 becomes 0x34 then 0x12.
        bytes[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
    return bytes;
}

GameValues decodeGameValues(const uint8_t* bytes, size_t size) {
    GameValues values{};
    if (bytes == nullptr) {
        return values;
    }
    // The loop stops at the first value whose high byte lies past size. With size 5, values 0 and
    // 1 are decoded, value 2 stays zero, and the odd last byte is ignored.
    for (size_t i = 0; i < values.size() && 2 * i + 1 < size; ++i) {
        values[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return values;
}

FileResult readGameValues(const char* gameDirectory, GameValues& values, FileStamp* stamp) {
    InputFile file;
    FileResult result = openGameFile(gameDirectory, GAME_EXECUTABLE_NAME, file);
    std::vector<uint8_t> bytes;
    if (result.ok()) {
        result = readRestOfFile(file, bytes, GAME_VALUES_END);
    }
    if (result.ok() && stamp != nullptr) {
        result = stampInputFile(file, *stamp);
    }
    // The file is closed on every path before the result is checked.
    closeInputFile(file);
    if (!result.ok()) {
        return result;
    }
    // A file that ends before the block yields a null pointer, so the values come back all zero
    // while the result still reports success.
    const size_t got = bytes.size() > GAME_VALUES_OFFSET ? bytes.size() - GAME_VALUES_OFFSET : 0;
    values = decodeGameValues(got > 0 ? bytes.data() + GAME_VALUES_OFFSET : nullptr, got);
    return result;
}

GameValueChange allGameValues(const GameValues& values) {
    GameValueChange change;
    change.values = values;
    // With every flag set, writeGameValues overwrites each value in the block.
    change.set.fill(true);
    return change;
}

FileResult writeGameValues(GameDirectory& directory, const GameValueChange& change,
                           const FileStamp* expected, FileStamp* written, GameValues* result) {
    const std::array<uint8_t, GAME_VALUES_BYTES> wanted = encodeGameValues(change.values);
    // This collects the final block bytes, whether kept or replaced, so that result reflects what
    // went into the file.
    std::array<uint8_t, GAME_VALUES_BYTES> block{};
    GameFileChange fileChange;
    fileChange.relativePath = GAME_EXECUTABLE_NAME;
    fileChange.expected = expected;
    fileChange.mustExist = true;
    const auto tooShort = [](const std::string& path) {
        FileResult refused{FileFault::Damaged, 0, path};
        refused.why = "it is too short to hold the 24 values at offset 116226 (at least 116274 "
                      "bytes are needed)";
        return refused;
    };
    FileResult saved = changeGameFile(
        directory, fileChange,
        [&](InputFile* current, ChangeOutput& out) {
            // Writing past the end would extend the file with a block the game never reads.
            if (current->size < GAME_VALUES_END) {
                return tooShort(current->path);
            }
            std::vector<uint8_t> chunk(COPY_BLOCK_BYTES);
            uint64_t at = 0;
            for (;;) {
                size_t got = 0;
                FileResult read = readInputFile(*current, chunk.data(), chunk.size(), got);
                if (!read.ok()) {
                    return read;
                }
                if (got == 0) {
                    break;
                }
                // The bytes of the block this chunk holds: those of set values are replaced.
                for (size_t i = 0; i < got; ++i) {
                    const uint64_t position = at + i;
                    if (position >= GAME_VALUES_OFFSET && position < GAME_VALUES_END) {
                        const auto index = static_cast<size_t>(position - GAME_VALUES_OFFSET);
                        // index / 2 picks the value a byte belongs to; for example, index 5 is the
                        // high byte of value 2. Bytes of unset values keep what the file held.
                        if (change.set[index / 2]) {
                            chunk[i] = wanted[index];
                        }
                        block[index] = chunk[i];
                    }
                }
                FileResult write = writeChange(out, chunk.data(), got);
                if (!write.ok()) {
                    return write;
                }
                at += got;
            }
            // A file cut short while it was read no longer holds the block.
            return at < GAME_VALUES_END ? tooShort(current->path) : FileResult{};
        },
        written);
    // result is filled only after a successful save.
    if (saved.ok() && result != nullptr) {
        *result = decodeGameValues(block.data(), block.size());
    }
    return saved;
}

} // namespace rovan
