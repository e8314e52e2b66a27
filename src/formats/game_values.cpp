#include "formats/game_values.h"
#include "app/fault_box.h"
#include "base/file_io.h"
#include "base/game_path.h"
#include "formats/catalogue.h"

#include <algorithm>
#include <vector>

namespace rovan {
namespace {

constexpr size_t PATH_BUFFER_SIZE = 256;
constexpr size_t BLOCK_END = GAME_VALUES_OFFSET + GAME_VALUES_BYTES;

// The executable's path below the game directory. When it is not there the path is formed as
// given, so the error box can still name it. False when the game directory could not be listed.
bool executablePath(const char* gameDirectory, char (&path)[PATH_BUFFER_SIZE]) {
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

int readGameValues(const char* gameDirectory, GameValues& values) {
    char path[PATH_BUFFER_SIZE] = {};
    std::vector<uint8_t> bytes;
    if (!executablePath(gameDirectory, path) || !readWholeFile(path, bytes, BLOCK_END).ok()) {
        showFileError(CATALOGUE_EXECUTABLE_NOT_OPENED, path);
        return 0;
    }
    const size_t got = bytes.size() > GAME_VALUES_OFFSET ? bytes.size() - GAME_VALUES_OFFSET : 0;
    values = decodeGameValues(got > 0 ? bytes.data() + GAME_VALUES_OFFSET : nullptr, got);
    return 1;
}

namespace {

// The value save, while it holds the game directory's lock: the whole executable with the new
// block in place of the old one, written as a new file that replaces it.
int writeLocked(const char* path, const GameValues& values) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes).ok()) {
        showFileError(CATALOGUE_EXECUTABLE_NOT_OPENED, path);
        return 0;
    }
    // Writing past the end would extend the file with a block the game never reads.
    if (bytes.size() < BLOCK_END) {
        showFileError(CATALOGUE_EXECUTABLE_TOO_SHORT, path);
        return 0;
    }
    const std::array<uint8_t, GAME_VALUES_BYTES> block = encodeGameValues(values);
    std::copy(block.begin(), block.end(), bytes.begin() + GAME_VALUES_OFFSET);
    const FileResult result = replaceFileContent(path, bytes.data(), bytes.size());
    if (result.ok()) {
        return 1;
    }
    showFileError(isOpeningFault(result.fault) ? CATALOGUE_EXECUTABLE_NOT_OPENED
                                               : CATALOGUE_WRITE_INCOMPLETE,
                  path);
    return 0;
}

} // namespace

int writeGameValues(const char* gameDirectory, const GameValues& values) {
    GameLock lock;
    if (!lockGameDirectory(gameDirectory, lock).ok()) {
        showSaveBusy(gameDirectory);
        return 0;
    }
    char path[PATH_BUFFER_SIZE] = {};
    int result = 0;
    if (executablePath(gameDirectory, path)) {
        result = writeLocked(path, values);
    } else {
        showFileError(CATALOGUE_EXECUTABLE_NOT_OPENED, path);
    }
    unlockGameDirectory(lock);
    return result;
}

} // namespace rovan
