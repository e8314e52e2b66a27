/*
 * Keeps the program's settings in a small binary file. Byte 0 is the language, followed by whole
 * sector-table values as 16-bit little-endian words, the low byte of one more value, a length
 * byte, and the game directory's bytes. loadConfiguration reads the file, and parseConfiguration
 * copies into ProgramState as much as the bytes hold, stopping quietly where they run out so that
 * the values already in the state stay. encodeConfiguration and saveConfiguration write the same
 * layout back.
 */
#include "formats/configuration.h"

#include "base/file_io.h"

#include <cstring>

namespace rovan {

namespace {

// The values stored whole: sectors 1 and 2 complete and the first three of sector 3. The fourth
// value of sector 3 follows as its low byte only.
constexpr int WHOLE_VALUES = 2 * MODIFICATION_COUNT + 3;
// Index WHOLE_VALUES, that is 2 * MODIFICATION_COUNT + 3, falls in row 2, column 3 under
// storedValue's mapping.
constexpr int PARTIAL_ROW = 2;
constexpr int PARTIAL_COLUMN = 3;
constexpr size_t TABLE_OFFSET = 1;
// The length byte comes right after the table bytes, and the directory's bytes follow it.
constexpr size_t LENGTH_OFFSET = TABLE_OFFSET + CONFIGURATION_TABLE_BYTES;
constexpr size_t DIRECTORY_OFFSET = LENGTH_OFFSET + 1;

// Values are numbered row by row: index / MODIFICATION_COUNT gives the row and index %
// MODIFICATION_COUNT the column.
int16_t& storedValue(SectorTable& table, int index) {
    return table.rows[index / MODIFICATION_COUNT].values[index % MODIFICATION_COUNT];
}

int16_t storedValue(const SectorTable& table, int index) {
    return table.rows[index / MODIFICATION_COUNT].values[index % MODIFICATION_COUNT];
}

// The count stops at GAME_DIRECTORY_MAX even when no NUL comes first.
size_t directoryLength(const ProgramState& state) {
    size_t length = 0;
    while (length < static_cast<size_t>(GAME_DIRECTORY_MAX) &&
           state.gameDirectory[length] != '\0') {
        ++length;
    }
    return length;
}

} // namespace

void parseConfiguration(const uint8_t* data, size_t size, ProgramState& state) {
    if (data == nullptr || size == 0) {
        return;
    }
    // A language byte above LANGUAGE_GERMAN is read as English.
    state.language = data[0] > LANGUAGE_GERMAN ? LANGUAGE_ENGLISH : data[0];

    for (int index = 0; index < WHOLE_VALUES; ++index) {
        const size_t offset = TABLE_OFFSET + 2 * static_cast<size_t>(index);
        // A file cut short inside the table leaves the remaining values, and the directory, as
        // they were.
        if (offset + 2 > size) {
            return;
        }
        storedValue(state.sectorTable, index) =
            static_cast<int16_t>(static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8)));
    }
    const size_t partialOffset = TABLE_OFFSET + 2 * static_cast<size_t>(WHOLE_VALUES);
    if (partialOffset >= size) {
        return;
    }
    // Only one byte is stored, so the value read back is 0 to 255. For example, 300 is written as
    // 44 and reads back as 44.
    state.sectorTable.rows[PARTIAL_ROW].values[PARTIAL_COLUMN] = data[partialOffset];

    // The directory is taken from the file only when the state holds none yet.
    if (state.gameDirectory[0] != '\0' || LENGTH_OFFSET >= size) {
        return;
    }
    const size_t length = data[LENGTH_OFFSET];
    // A length byte that claims more bytes than remain leaves the directory unchanged.
    if (size - DIRECTORY_OFFSET < length) {
        return;
    }
    std::memcpy(state.gameDirectory, data + DIRECTORY_OFFSET, length);
    state.gameDirectory[length] = '\0';
}

// The layout mirrors parseConfiguration. The capacity is reserved once for the fixed part plus the
// directory.
std::vector<uint8_t> encodeConfiguration(const ProgramState& state) {
    const size_t length = directoryLength(state);
    std::vector<uint8_t> bytes;
    bytes.reserve(CONFIGURATION_FIXED_BYTES + length);
    bytes.push_back(state.language);
    for (int index = 0; index < WHOLE_VALUES; ++index) {
        const auto value = static_cast<uint16_t>(storedValue(state.sectorTable, index));
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    const auto partial =
        static_cast<uint16_t>(state.sectorTable.rows[PARTIAL_ROW].values[PARTIAL_COLUMN]);
    bytes.push_back(static_cast<uint8_t>(partial & 0xFF));
    // The directory's length goes out as a single byte.
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.insert(bytes.end(), state.gameDirectory, state.gameDirectory + length);
    return bytes;
}

// The read limit covers the fixed part plus the longest directory. The state is changed only when
// the read succeeds, and the read's result is returned.
FileResult loadConfiguration(ProgramState& state, const char* fileName) {
    std::vector<uint8_t> bytes;
    FileResult result =
        readWholeFile(fileName, bytes, CONFIGURATION_FIXED_BYTES + GAME_DIRECTORY_MAX);
    if (result.ok()) {
        parseConfiguration(bytes.data(), bytes.size(), state);
    }
    return result;
}

// The whole encoding is handed to replaceFileContent in one call.
FileResult saveConfiguration(const ProgramState& state, const char* fileName) {
    const std::vector<uint8_t> bytes = encodeConfiguration(state);
    return replaceFileContent(fileName, bytes.data(), bytes.size());
}

} // namespace rovan
