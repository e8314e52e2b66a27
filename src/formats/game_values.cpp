#include "formats/game_values.h"
#include "base/game_path.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace rovan {
namespace {

constexpr size_t BLOCK_END = GAME_VALUES_OFFSET + GAME_VALUES_BYTES;

// The executable's path below the game directory. When it is not there the path is formed as
// given, so the error box can still name it. False when the game directory could not be listed.
bool executablePath(const char* gameDirectory, char (&path)[GAME_PATH_BUFFER_BYTES]) {
    return resolveGamePath(gameDirectory, GAME_EXECUTABLE_NAME, path, sizeof path) >= 0;
}

} // namespace

std::array<uint8_t, GAME_VALUES_BYTES> encodeGameValues(const GameValues& values) {
    std::array<uint8_t, GAME_VALUES_BYTES> bytes{};
    for (size_t i = 0; i < values.size(); ++i) {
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
    for (size_t i = 0; i < values.size() && 2 * i + 1 < size; ++i) {
        values[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return values;
}

FileResult readGameValues(const char* gameDirectory, GameValues& values) {
    char path[GAME_PATH_BUFFER_BYTES] = {};
    if (!executablePath(gameDirectory, path)) {
        return {FileFault::NotOpened, EIO, path};
    }
    std::vector<uint8_t> bytes;
    FileResult result = readWholeFile(path, bytes, BLOCK_END);
    if (!result.ok()) {
        return result;
    }
    const size_t got = bytes.size() > GAME_VALUES_OFFSET ? bytes.size() - GAME_VALUES_OFFSET : 0;
    values = decodeGameValues(got > 0 ? bytes.data() + GAME_VALUES_OFFSET : nullptr, got);
    return result;
}

namespace {

// The value save, while it holds the game directory's lock: the whole executable with the new
// block in place of the old one, written as a new file that replaces it.
FileResult writeLocked(const char* path, const GameValues& values) {
    std::vector<uint8_t> bytes;
    FileResult result = readWholeFile(path, bytes);
    if (!result.ok()) {
        return result;
    }
    // Writing past the end would extend the file with a block the game never reads.
    if (bytes.size() < BLOCK_END) {
        return {FileFault::Damaged, 0, path};
    }
    const std::array<uint8_t, GAME_VALUES_BYTES> block = encodeGameValues(values);
    std::copy(block.begin(), block.end(), bytes.begin() + GAME_VALUES_OFFSET);
    return replaceFileContent(path, bytes.data(), bytes.size());
}

} // namespace

FileResult writeGameValues(const char* gameDirectory, const GameValues& values) {
    GameLock lock;
    FileResult result = lockGameDirectory(gameDirectory, lock);
    if (!result.ok()) {
        return result;
    }
    char path[GAME_PATH_BUFFER_BYTES] = {};
    if (executablePath(gameDirectory, path)) {
        result = writeLocked(path, values);
    } else {
        result = {FileFault::NotOpened, EIO, path};
    }
    unlockGameDirectory(lock);
    return result;
}

} // namespace rovan
