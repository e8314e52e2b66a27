#include "formats/map_file.h"
#include "base/game_path.h"

#include <cerrno>

namespace rovan {
namespace {

constexpr int RUN_MAX = 255;

// Bytes from memory; -1 at the end.
struct MemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    int next() { return position < size ? data[position++] : -1; }
};

// Bytes from an open file, read in blocks; -1 at the end or after a read error, which `fault`
// then holds.
struct FileSource {
    InputFile& file;
    FileResult fault;
    uint8_t block[4096] = {};
    size_t position = 0;
    size_t end = 0;

    int next() {
        if (position == end) {
            if (!fault.ok()) {
                return -1;
            }
            position = 0;
            fault = readInputFile(file, block, sizeof block, end);
            if (end == 0) {
                return -1;
            }
        }
        return block[position++];
    }
};

// Reads runs from `source` until the map is covered or the bytes run out. A stream is decoded
// as it is read, so a file padded with any number of zero-length escapes needs no more memory
// than a short one.
template <typename Source> void decodeRuns(Source& source, LevelMap& map) {
    size_t cell = 0; // the next cell a run covers
    bool literalExpected = true;
    while (cell < map.cells.size()) {
        const int count = source.next();
        if (count < 0) {
            return;
        }
        if (count == 0) {
            const int escaped = source.next();
            for (int i = 0; i < escaped && cell < map.cells.size(); ++i) {
                map.cells[cell++] = MAP_EMPTY_CELL;
            }
            literalExpected = true;
            continue;
        }
        for (int i = 0; i < count && cell < map.cells.size(); ++i) {
            uint16_t& value = map.cells[cell++];
            value = MAP_EMPTY_CELL;
            if (literalExpected) {
                const int low = source.next();
                const int high = source.next();
                if (low < 0 || high < 0) {
                    return; // cut off: the cell and the rest of the run stay empty
                }
                value = static_cast<uint16_t>(low | (high << 8));
            }
        }
        literalExpected = !literalExpected;
    }
}

// The number of cells from `first` on that are empty (`empty` true) or not, at most `limit`.
size_t countCells(const LevelMap& map, size_t first, bool empty, size_t limit) {
    size_t count = 0;
    while (first + count < map.cells.size() && count < limit &&
           (map.cells[first + count] == MAP_EMPTY_CELL) == empty) {
        ++count;
    }
    return count;
}

} // namespace

void clearLevelMap(LevelMap& map) {
    map.cells.fill(MAP_EMPTY_CELL);
}

void decodeMapFile(const uint8_t* data, size_t size, LevelMap& map) {
    MemorySource source{data, data == nullptr ? 0 : size, 0};
    decodeRuns(source, map);
}

void writeEmptyRun(int count, std::vector<uint8_t>& out) {
    if (count <= 0) {
        return;
    }
    if (count <= RUN_MAX) {
        out.push_back(static_cast<uint8_t>(count));
        return;
    }
    while (count > RUN_MAX) {
        out.push_back(0);
        out.push_back(RUN_MAX);
        count -= RUN_MAX;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(count));
}

void encodeMapFile(const LevelMap& map, std::vector<uint8_t>& out) {
    out.clear();
    size_t cell = 0;
    // The file starts expecting a literal run, so empty cells at the start can only be
    // written as escapes.
    size_t empty = countCells(map, cell, true, map.cells.size());
    while (empty > 0) {
        const size_t step = empty > RUN_MAX ? RUN_MAX : empty;
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(step));
        empty -= step;
        cell += step;
    }
    while (cell < map.cells.size()) {
        const size_t literal = countCells(map, cell, false, RUN_MAX);
        out.push_back(static_cast<uint8_t>(literal));
        for (size_t i = 0; i < literal; ++i) {
            const uint16_t value = map.cells[cell + i];
            out.push_back(static_cast<uint8_t>(value & 0xFF));
            out.push_back(static_cast<uint8_t>(value >> 8));
        }
        cell += literal;
        if (cell >= map.cells.size()) {
            break;
        }
        if (map.cells[cell] != MAP_EMPTY_CELL) {
            // A full literal run followed by more values: an escape of no cells makes the next
            // run a literal one again.
            out.push_back(0);
            out.push_back(0);
            continue;
        }
        const size_t run = countCells(map, cell, true, map.cells.size());
        writeEmptyRun(static_cast<int>(run), out);
        cell += run;
    }
}

FileResult readMapFile(InputFile& file, LevelMap& map) {
    FileSource source{file, {}};
    decodeRuns(source, map);
    return source.fault.ok() ? FileResult{FileFault::None, 0, file.path} : source.fault;
}

FileResult readMapFile(const char* path, LevelMap& map) {
    InputFile file;
    FileResult result = openInputFile(path, file);
    if (result.ok()) {
        result = readMapFile(file, map);
    }
    closeInputFile(file);
    return result;
}

FileResult loadLevelMap(const char* gameDirectory, int sectorIndex, LevelMap& map,
                        FileStamp* stamp) {
    clearLevelMap(map);
    InputFile file;
    FileResult result =
        openGameFile(gameDirectory, levelFileName(sectorIndex, MAP_FILE_NAME), file);
    if (result.ok()) {
        result = readMapFile(file, map);
    }
    if (result.ok() && stamp != nullptr) {
        result = stampInputFile(file, *stamp);
    }
    closeInputFile(file);
    return result;
}

FileResult saveMapFile(GameDirectory& directory, int sectorIndex, const LevelMap& map,
                       const FileStamp* expected, FileStamp* written) {
    std::vector<uint8_t> bytes;
    encodeMapFile(map, bytes);
    GameFileChange change;
    change.relativePath = levelFileName(sectorIndex, MAP_FILE_NAME);
    change.expected = expected;
    return replaceGameFile(directory, change, bytes.data(), bytes.size(), written);
}

} // namespace rovan
