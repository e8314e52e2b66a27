#include "gamevalues/game_values.h"
#include "shell/catalogue.h"
#include "shell/game_path.h"
#include "ui/message_box.h"

#include <cstdio>

#include <unistd.h>

namespace rovan {
namespace {

constexpr size_t PATH_BUFFER_SIZE = 256;

// The executable's path below the game directory. When it is not there the path is formed as
// given, so the error box can still name it.
void executablePath(const char* gameDirectory, char (&path)[PATH_BUFFER_SIZE]) {
    resolveGamePath(gameDirectory, GAME_EXECUTABLE_NAME, path, sizeof path);
}

void showFileError(int entry, const char* path) {
    formatMessage(messageBuffer, sizeof messageBuffer, catalogueText(programCatalogue(), entry),
                  path);
    messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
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
    executablePath(gameDirectory, path);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        showFileError(CATALOGUE_EXECUTABLE_NOT_OPENED, path);
        return 0;
    }
    std::array<uint8_t, GAME_VALUES_BYTES> bytes{};
    size_t got = 0;
    if (std::fseek(file, GAME_VALUES_OFFSET, SEEK_SET) == 0) {
        got = std::fread(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
    values = decodeGameValues(bytes.data(), got);
    return 1;
}

int writeGameValues(const char* gameDirectory, const GameValues& values) {
    char path[PATH_BUFFER_SIZE] = {};
    executablePath(gameDirectory, path);
    // "rb+" changes the bytes in place: the file keeps its length and everything else it holds.
    FILE* file = std::fopen(path, "rb+");
    if (file == nullptr) {
        showFileError(CATALOGUE_EXECUTABLE_NOT_OPENED, path);
        return 0;
    }
    // Writing past the end would extend the file with a block the game never reads.
    const long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    if (end < GAME_VALUES_OFFSET + static_cast<long>(GAME_VALUES_BYTES)) {
        std::fclose(file);
        showFileError(CATALOGUE_EXECUTABLE_TOO_SHORT, path);
        return 0;
    }
    const std::array<uint8_t, GAME_VALUES_BYTES> bytes = encodeGameValues(values);
    bool written = std::fseek(file, GAME_VALUES_OFFSET, SEEK_SET) == 0 &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                   std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    if (std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        showFileError(CATALOGUE_WRITE_INCOMPLETE, path);
        return 0;
    }
    return 1;
}

} // namespace rovan
