/*
 * Writes a demo game folder: a fixed-size executable image with the reference game values at
 * GAME_VALUES_OFFSET, then one folder per sector holding tile, map and event files. makeDemoSector
 * builds a sector's tiles, map and events, and the demo*File functions encode them. makeDemoGame
 * creates the folders and writes each file through replaceFileContent, stopping at the first
 * failure.
 */
#include "demo/demo_game.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "demo/demo_tiles.h"
#include "formats/game_values.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace rovan {
namespace {

// The span of positions the events of a level cover: 16 per map row.
constexpr int LEVEL_LENGTH = MAP_ROWS * TILE_SIZE_PX;

// The events come in waves: a few of one type close together, laid out in a formation, the
// waves spread evenly over the level.
std::vector<EventRecord> makeEvents(int sector) {
    // The seed depends on the sector number alone.
    DemoRandom random{0xE7E47000U + static_cast<uint32_t>(sector) * 104729U};
    const int count = demoEventCounts[static_cast<size_t>(sector)];
    std::vector<int> waveSizes;
    // Waves take draws from random.between(3, 7), and the last is cut to what remains; for 10
    // events with draws 7 and then 5, the sizes are 7 and 3.
    for (int total = 0; total < count;) {
        waveSizes.push_back(std::min(count - total, random.between(3, 7)));
        total += waveSizes.back();
    }
    constexpr int FIRST_POSITION = 48;
    constexpr int LAST_WAVE_ROOM = 48; // the last wave starts this far before the end, or more
    const int waves = static_cast<int>(waveSizes.size());
    std::vector<EventRecord> events;
    for (int w = 0; w < waves; ++w) {
        const int size = waveSizes[static_cast<size_t>(w)];
        // Multiplying before dividing spreads the wave starts evenly over the level minus the
        // first and last margins, with up to 12 positions of jitter.
        const int start = FIRST_POSITION +
                          w * (LEVEL_LENGTH - FIRST_POSITION - LAST_WAVE_ROOM) / waves +
                          random.between(0, 12);
        const int type = random.between(1, 40);
        const int strength = random.between(1, 300);
        // This keeps the last event's x, firstX + 12 * (size - 1), at 199 or less; a wave of 7
        // draws firstX from 0 to 127.
        const int firstX = random.between(0, 199 - 12 * (size - 1));
        const int firstY = random.between(0, 150);
        const int slope = random.between(-6, 6);
        // Now and then a whole wave is switched off, and now and then a single event.
        const bool waveInactive = random.chance(0.06);
        for (int k = 0; k < size; ++k) {
            EventRecord event;
            const bool inactive = waveInactive || random.chance(0.05);
            // Events in a wave are 4 positions apart.
            event.words[0] = static_cast<int16_t>(start + 4 * k);
            // Inactive events get 0 in this word; active ones get 1 to 50.
            event.words[1] = static_cast<int16_t>(inactive ? 0 : random.between(1, 50));
            event.words[2] = static_cast<int16_t>(type);
            event.words[3] =
                static_cast<int16_t>(std::clamp(strength + random.between(-5, 5), 1, 300));
            event.words[4] = static_cast<int16_t>(firstX + 12 * k);
            // The slope can carry y outside 0 to 199 over a wave, so it is clamped.
            event.words[5] = static_cast<int16_t>(std::clamp(firstY + slope * k, 0, 199));
            event.words[6] = static_cast<int16_t>(random.between(1, 30));
            events.push_back(event);
        }
    }
    return events;
}

// A failed create is not final because the folder may already exist; success is judged only by
// is_directory. The message prefers the create error, then the check's error, and otherwise
// reports a file of the same name.
int makeFolder(const std::string& path, std::string& error) {
    std::error_code made;
    std::filesystem::create_directory(sys::fsPath(path), made);
    std::error_code found;
    if (std::filesystem::is_directory(sys::fsPath(path), found)) {
        return 1;
    }
    error = "cannot create the folder " + path + ": " +
            (made    ? made.message()
             : found ? found.message()
                     : "another file has its name");
    return 0;
}

// The folder and each of its missing parents.
int makeFolders(const std::string& path, std::string& error) {
    // The search starts at index 1 so that the leading slash of an absolute path does not yield an
    // empty folder name; "a/b/c" makes "a", then "a/b", then "a/b/c".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A drive ("C:") is no folder to make.
        if (sys::fsPath(folder).has_relative_path() && makeFolder(folder, error) == 0) {
            return 0;
        }
    }
    return makeFolder(path, error);
}

int writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    if (!replaceFileContent(path.c_str(), bytes.data(), bytes.size()).ok()) {
        error = "cannot write " + path;
        return 0;
    }
    return 1;
}

} // namespace

DemoSector makeDemoSector(int sector) {
    DemoSector result;
    const DemoTileSet tiles = makeDemoTileSet(sector);
    result.tiles = tiles.tiles;
    result.map = makeDemoMap(sector, tiles);
    result.events = makeEvents(sector);
    return result;
}

std::vector<uint8_t> demoExecutable() {
    // The buffer is zero-filled to its full size, so the bytes after the text are zeros.
    std::vector<uint8_t> bytes(DEMO_EXECUTABLE_BYTES, 0);
    const size_t length = std::strlen(DEMO_EXECUTABLE_TEXT);
    std::memcpy(bytes.data(), DEMO_EXECUTABLE_TEXT, length);
    const auto values = encodeGameValues(referenceValues);
    // The encoded values overwrite the buffer at their fixed offset.
    std::copy(values.begin(), values.end(), bytes.begin() + GAME_VALUES_OFFSET);
    return bytes;
}

std::vector<uint8_t> demoTileFile(const DemoSector& sector) {
    std::vector<uint8_t> bytes(sector.tiles.size() * TILE_RECORD_BYTES);
    for (size_t i = 0; i < sector.tiles.size(); ++i) {
        encodeTileRecord(sector.tiles[i].data(), bytes.data() + i * TILE_RECORD_BYTES);
    }
    return bytes;
}

std::vector<uint8_t> demoMapFile(const DemoSector& sector) {
    std::vector<uint8_t> bytes;
    encodeMapFile(sector.map, bytes);
    return bytes;
}

std::vector<uint8_t> demoEventFile(const DemoSector& sector) {
    // The end marker follows the last record, so an empty sector still gets a file holding only
    // the marker.
    std::vector<uint8_t> bytes(sector.events.size() * EVENT_RECORD_BYTES + EVENT_END_MARKER_BYTES);
    for (size_t i = 0; i < sector.events.size(); ++i) {
        encodeEventRecord(sector.events[i], bytes.data() + i * EVENT_RECORD_BYTES);
    }
    encodeEventEndMarker(bytes.data() + sector.events.size() * EVENT_RECORD_BYTES);
    return bytes;
}

int makeDemoGame(const char* folder, std::string& error) {
    const std::string root = folder;
    if (root.empty()) {
        error = "no folder given";
        return 0;
    }
    if (makeFolders(root, error) == 0 ||
        writeFile(root + "/" + GAME_EXECUTABLE_NAME, demoExecutable(), error) == 0) {
        return 0;
    }
    for (int s = 0; s < DEMO_SECTOR_COUNT; ++s) {
        // The program forms the level directory's name as "s%d".
        const std::string level = root + "/s" + std::to_string(s + 1);
        const DemoSector sector = makeDemoSector(s);
        // The first failure stops the run; files already written stay on disk.
        if (makeFolder(level, error) == 0 ||
            writeFile(level + "/" + TILE_FILE_NAME, demoTileFile(sector), error) == 0 ||
            writeFile(level + "/" + MAP_FILE_NAME, demoMapFile(sector), error) == 0 ||
            writeFile(level + "/" + EVENT_FILE_NAME, demoEventFile(sector), error) == 0) {
            return 0;
        }
    }
    return 1;
}

} // namespace rovan
