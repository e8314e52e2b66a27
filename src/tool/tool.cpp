#include "tool/tool.h"

#include "base/backup.h"
#include "base/file_io.h"
#include "base/game_files.h"
#include "base/game_path.h"
#include "base/random.h"
#include "base/vga_palette.h"
#include "formats/event_file.h"
#include "formats/event_table.h"
#include "formats/game_values.h"
#include "formats/level_tmx.h"
#include "formats/map_file.h"
#include "formats/png.h"
#include "formats/tile_set.h"
#include "formats/tile_sheet.h"
#include "formats/tmj.h"
#include "formats/tmx.h"
#include "tool/render.h"
#include "tool/tiled_extension.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#ifndef ROVAN_VERSION
#define ROVAN_VERSION "unknown"
#endif

namespace rovan {
namespace {

constexpr const char* TOOL_NAME = "rovan-tool";
constexpr int SCALE_MAX = 8;
constexpr int VALUE_LOWEST = 1;
constexpr int VALUE_HIGHEST = 9999;

// The labels the sector table editor shows for the seven modifications, in English.
constexpr const char* MODIFICATION_LABELS[MODIFICATION_COUNT] = {
    "CHANCE CUT WORD 1", "CHANCE CUT WORD 3", "CHANCE MOVE WORD 0", "OFFSET TO WORD 5",
    "OFFSET TO WORD 6",  "OFFSET TO WORD 2",  "OFFSET TO WORD 4",
};

// What the parsed command line holds; each command takes what it needs.
struct Arguments {
    std::string game;
    int sector = 1; // as on screen, 1 to 5
    std::string path;
    int scale = 1;
    int columns = TILE_SHEET_COLUMNS;
    int count = 0; // 0: that of the current file
    bool keepAttributes = false;
    bool json = false;
    std::vector<std::string> assignments;
    std::vector<int> modifications;
    std::string backups;                    // --backups; "" for the default folder
    std::string run;                        // restore: the run folder's name, or "first"
    std::vector<std::string> ignoredLayers; // import-map --ignore-layer
    std::vector<std::string> files;         // restore: paths below the game directory; none for all
    bool stamp = false;                     // export-map --stamp
    std::string pictures;                   // export-map --pictures
    std::string unchangedSince;             // import-map --unchanged-since
};

struct Streams {
    FILE* out;
    FILE* err;
};

// The file and its fault, then `why`, or else the system's reason where there is one.
std::string faultLine(const FileResult& result, const std::string& why = "") {
    const std::string reason = !why.empty() ? why : result.why;
    const std::string system = result.error != 0 ? std::strerror(result.error) : "";
    if (result.step == FileStep::Backup) {
        std::string line = result.backup + ": the backup copy " + fileFaultText(result.fault);
        if (!system.empty()) {
            line += " (" + system + ")";
        }
        return line + "; " + result.path + " was not changed";
    }
    if (result.step == FileStep::SyncFolder) {
        return result.path + " was replaced, but its folder could not be synced to the disk" +
               (system.empty() ? "" : ": " + system);
    }
    if (result.step == FileStep::Find) {
        return result.path + ": a folder on the way cannot be listed" +
               (system.empty() ? "" : ": " + system);
    }
    std::string line = result.path + " " + fileFaultText(result.fault);
    if (!reason.empty()) {
        line += ": " + reason;
    } else if (!system.empty()) {
        line += ": " + system;
    }
    return line;
}

// One line on the error stream naming the file and what is wrong with it.
int fail(const Streams& io, const FileResult& result, const std::string& why = "") {
    std::fprintf(io.err, "%s: %s\n", TOOL_NAME, faultLine(result, why).c_str());
    return TOOL_EXIT_FAILURE;
}

int failWith(const Streams& io, const std::string& file, const std::string& what) {
    std::fprintf(io.err, "%s: %s: %s\n", TOOL_NAME, file.c_str(), what.c_str());
    return TOOL_EXIT_FAILURE;
}

int sectorIndex(const Arguments& a) {
    return a.sector - 1;
}

// The folder of backups of a command: --backups, or the per-user one.
std::string backupRoot(const Arguments& a) {
    return a.backups.empty() ? userBackupFolder() : a.backups;
}

// The game directory for a command that changes a game file: its copies go into a run folder of
// their own in the folder of backups (base/backup.h), as a run of the tool is one command.
// TOOL_EXIT_OK when the change may go on; else the status after the line that says why not.
int changingGame(const Arguments& a, const Streams& io, const std::string& relativePath,
                 BackupRun& run, GameDirectory& directory) {
    run.root = backupRoot(a);
    if (run.root.empty()) {
        std::string shown = a.game + "/" + relativePath;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        return failWith(io, shown,
                        "no folder for its backup copy, as neither XDG_DATA_HOME nor HOME is "
                        "set (give --backups DIR); nothing was changed");
    }
    directory.path = a.game;
    directory.backups = &run;
    return TOOL_EXIT_OK;
}

// After a change: TOOL_EXIT_OK, and a line when the file held the content already; else the
// line of the fault.
int changed(const Streams& io, const FileResult& result, const std::string& why = "") {
    if (!result.ok()) {
        return fail(io, result, why);
    }
    if (result.unchanged) {
        std::fprintf(io.err, "%s: %s already holds this; nothing was written\n", TOOL_NAME,
                     result.path.c_str());
    }
    return TOOL_EXIT_OK;
}

std::string levelFile(const Arguments& a, const char* name) {
    return levelFileName(sectorIndex(a), name);
}

// The path of a file of the sector, found whatever its letter case; a level directory that
// cannot be listed is a fault of its own.
FileResult levelPath(const Arguments& a, const char* name, std::string& path) {
    const FileResult found = findGameFile(a.game.c_str(), levelFile(a, name).c_str(), path);
    return isMissingFile(found) ? FileResult{FileFault::None, 0, path} : found;
}

FileResult readLevelMap(const Arguments& a, LevelMap& map) {
    return loadLevelMap(a.game.c_str(), sectorIndex(a), map);
}

FileResult readTileFile(const Arguments& a, std::vector<uint8_t>& bytes) {
    return readGameFile(a.game.c_str(), levelFile(a, TILE_FILE_NAME), bytes, nullptr,
                        TILE_FILE_BYTES_MAX);
}

// A file to write with others: all are written to temporary files first and get their names
// only when every one is complete, so a failure leaves every old file as it was.
struct Output {
    std::string path;
    std::vector<uint8_t> bytes;
};

FileResult writeTogether(const std::vector<Output>& outputs) {
    std::vector<OutputFile> staged(outputs.size());
    FileResult result;
    for (size_t i = 0; i < outputs.size() && result.ok(); ++i) {
        const std::string target = followLinks(outputs[i].path.c_str());
        uint32_t mode = 0;
        result = checkReplaceable(target.c_str(), mode);
        if (result.ok()) {
            result = createTemporaryFile(target.c_str(), mode, staged[i]);
        }
        if (result.ok()) {
            result = writeOutputFile(staged[i], outputs[i].bytes.data(), outputs[i].bytes.size());
        }
        if (result.ok()) {
            result = finishOutputFile(staged[i]);
        }
        if (!result.ok()) {
            result.path = outputs[i].path;
        }
    }
    for (size_t i = 0; i < outputs.size() && result.ok(); ++i) {
        result = renameFile(staged[i].path.c_str(), followLinks(outputs[i].path.c_str()).c_str());
        if (!result.ok()) {
            result.path = outputs[i].path;
        }
        staged[i] = OutputFile{};
    }
    for (OutputFile& file : staged) {
        if (!file.path.empty()) {
            discardOutputFile(file);
        }
    }
    return result;
}

// A picture's PNG bytes for `path`; the encoder fails only when memory runs out.
FileResult encodePicture(const std::string& path, const uint8_t* indices, int width, int height,
                         const std::vector<std::array<uint8_t, 3>>& palette,
                         std::vector<uint8_t>& bytes) {
    FileResult result = encodeIndexedPng(indices, width, height,
                                         reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                                         static_cast<int>(palette.size()), bytes);
    result.path = path;
    return result;
}

std::vector<std::array<uint8_t, 3>> displayPalette() {
    const auto colours = tileDisplayColours();
    return {colours.begin(), colours.end()};
}

// --- Commands ---

int renderMap(const Arguments& a, const Streams& io) {
    LevelMap map{};
    FileResult result = readLevelMap(a, map);
    if (!result.ok()) {
        return fail(io, result);
    }
    std::string tilePath;
    result = levelPath(a, TILE_FILE_NAME, tilePath);
    ImageSet* tiles = nullptr;
    if (result.ok()) {
        result = loadTileSet(tilePath.c_str(), tiles);
    }
    if (!result.ok()) {
        return fail(io, result);
    }
    const LevelPicture picture = renderLevel(map, *tiles, a.scale);
    freeImageSet(tiles);
    result = writeIndexedPng(a.path.c_str(), picture.indices.data(), picture.width, picture.height,
                             vgaPalette().rgb, VGA_PALETTE_ENTRIES);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

// OUT.tmx's own name without ".tmx", for the pictures beside it.
std::string stemOf(const std::string& path) {
    std::string stem = path;
    if (stem.size() > 4) {
        std::string ending = stem.substr(stem.size() - 4);
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ending == ".tmx") {
            stem.resize(stem.size() - 4);
        }
    }
    return stem;
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of(sys::PATH_SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A stamp as text: the size in bytes and the 128-bit digest of the content, "SIZE-HEX".
std::string stampText(const FileStamp& stamp) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "%" PRIu64 "-%016" PRIx64 "%016" PRIx64, stamp.size,
                  stamp.digestHigh, stamp.digestLow);
    return text;
}

// The stamp stampText wrote; false for any other text.
bool parseStampText(const std::string& text, FileStamp& stamp) {
    const size_t dash = text.find('-');
    constexpr size_t DIGEST_DIGITS = 32;
    if (dash == 0 || dash == std::string::npos || dash > 20 ||
        text.size() != dash + 1 + DIGEST_DIGITS) {
        return false;
    }
    const auto digitsIn = [&](size_t from, size_t to, const char* digits) {
        return text.find_first_not_of(digits, from) >= to;
    };
    if (!digitsIn(0, dash, "0123456789") || !digitsIn(dash + 1, text.size(), "0123456789abcdef")) {
        return false;
    }
    errno = 0;
    const unsigned long long size = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        return false;
    }
    stamp = FileStamp{};
    stamp.present = true;
    stamp.size = size;
    stamp.digestHigh = std::strtoull(text.substr(dash + 1, 16).c_str(), nullptr, 16);
    stamp.digestLow = std::strtoull(text.substr(dash + 17, 16).c_str(), nullptr, 16);
    return true;
}

// The picture `bytes` named by its content in `folder` ("NAME-HEX.png"), so that a name once
// given never holds other bytes: a map that names it draws the same tiles for as long as it
// is there. Added to `outputs` unless the file holds these bytes already.
std::string pictureByContent(const std::string& folder, const char* name,
                             std::vector<uint8_t> bytes, std::vector<Output>& outputs) {
    const auto digest = startDigest();
    addToDigest(*digest, bytes.data(), bytes.size());
    FileStamp stamp;
    endDigest(*digest, stamp);
    char hex[40] = {};
    std::snprintf(hex, sizeof hex, "%016" PRIx64 "%016" PRIx64, stamp.digestHigh, stamp.digestLow);
    const std::string path = folder + "/" + name + "-" + hex + ".png";
    std::vector<uint8_t> there;
    if (!readLimitedFile(path.c_str(), bytes.size(), there).ok() || there != bytes) {
        outputs.push_back({path, std::move(bytes)});
    }
    return path;
}

int exportMap(const Arguments& a, const Streams& io) {
    // OUT.tmj or OUT.json (any case) is written as JSON, any other name as TMX.
    const bool json = isTmjPath(a.path);
    if (json && a.stamp) {
        return failWith(io, a.path, "--stamp is written into TMX maps only; nothing was written");
    }
    LevelMap map{};
    FileStamp opened;
    FileResult result =
        loadLevelMap(a.game.c_str(), sectorIndex(a), map, a.stamp ? &opened : nullptr);
    std::vector<uint8_t> tileFile;
    if (result.ok()) {
        result = readTileFile(a, tileFile);
    }
    if (!result.ok()) {
        return fail(io, result);
    }
    const TileSheet tiles = makeTileSheet(tileFile.data(), tileFile.size(), MAP_TILE_LIMIT,
                                          TILE_SHEET_COLUMNS, AbsentTiles::Missing);
    const AttributeSheet attributes = makeAttributeSheet();
    std::vector<uint8_t> tilesPng;
    std::vector<uint8_t> attributesPng;
    const std::string stem = json ? a.path.substr(0, a.path.rfind('.')) : stemOf(a.path);
    std::string tilesImage = stem + "-tiles.png";
    std::string attributesImage = stem + "-attributes.png";
    result = encodePicture(tilesImage, tiles.colours.data(), tiles.width, tiles.height,
                           displayPalette(), tilesPng);
    if (result.ok()) {
        result = encodePicture(attributesImage, attributes.indices.data(), attributes.width,
                               attributes.height, attributes.palette, attributesPng);
    }
    if (!result.ok()) {
        return fail(io, result);
    }

    std::vector<Output> outputs;
    std::string tilesSource = nameOf(tilesImage);
    std::string attributesSource = nameOf(attributesImage);
    if (!a.pictures.empty()) {
        // Named by absolute path, so that the map can move and the pictures stay where they are.
        std::string folder = a.pictures;
        if (!sys::isAbsolutePath(folder)) {
            folder = sys::currentFolder() + "/" + folder;
        }
        const int error = makeFolders(folder);
        if (error != 0) {
            return failWith(io, a.pictures,
                            std::string("the folder cannot be made: ") + std::strerror(error));
        }
        tilesImage = tilesSource = pictureByContent(folder, "tiles", tilesPng, outputs);
        attributesImage = attributesSource =
            pictureByContent(folder, "attributes", attributesPng, outputs);
    } else {
        outputs = {{tilesImage, tilesPng}, {attributesImage, attributesPng}};
    }
    TmxMap level = levelToTmx(map, tilesSource, attributesSource);
    if (a.stamp) {
        level.stamp = stampText(opened);
    }
    const std::string mapText = json ? encodeTmj(level) : encodeTmx(level);
    outputs.push_back({a.path, std::vector<uint8_t>(mapText.begin(), mapText.end())});
    result = writeTogether(outputs);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

// The map a Tiled map makes of the sector's map.cmp as `current` holds it (nullptr: there is
// none), and the lines that say what it passes over.
FileResult levelOfTiledMap(const Arguments& a, const TmxMap& tmx, int tileCount,
                           const LevelMap* current, LevelMap& map,
                           std::vector<std::string>& warnings) {
    LevelMap none{};
    LevelImport import;
    import.current = current != nullptr ? current : &none;
    import.keepAttributes = a.keepAttributes;
    import.tileCount = tileCount;
    import.ignoredLayers = a.ignoredLayers;
    return tmxToLevel(tmx, import, map, warnings);
}

int importMap(const Arguments& a, const Streams& io) {
    FileStamp opened;
    if (!a.unchangedSince.empty() && !parseStampText(a.unchangedSince, opened)) {
        return failWith(io, a.unchangedSince,
                        "not a stamp as export-map --stamp writes it (SIZE-DIGEST); nothing was "
                        "written");
    }
    TmxMap tmx;
    TmxReadOptions readOptions;
    // Further layers are checked for painted cells as they are read, then dropped.
    readOptions.keep = isLevelLayer;
    FileResult result = readTiledMapFile(a.path.c_str(), tmx, readOptions);
    if (!result.ok()) {
        return fail(io, result);
    }
    // The sector's tiles, so that a cell newly given a tile the sector lacks is refused.
    std::vector<uint8_t> tileFile;
    result = readTileFile(a, tileFile);
    if (!result.ok()) {
        return fail(io, result);
    }
    const int tileCount = static_cast<int>(tileFile.size() / TILE_RECORD_BYTES);
    // Checked against map.cmp as it is now before anything else, so that a refused map takes no
    // lock and no copy; then again under the lock, against the file as it is then.
    LevelMap now{};
    result = readLevelMap(a, now);
    const bool mapThere = !isMissingFile(result);
    if (mapThere && !result.ok()) {
        return fail(io, result);
    }
    if (!mapThere && a.keepAttributes) {
        return fail(io, result, "--keep-attributes takes the bits of a map.cmp there is not");
    }
    LevelMap map{};
    std::vector<std::string> warnings;
    const FileResult level =
        levelOfTiledMap(a, tmx, tileCount, mapThere ? &now : nullptr, map, warnings);
    if (!level.ok()) {
        return failWith(io, a.path, level.why);
    }
    BackupRun run;
    GameDirectory directory;
    const int status = changingGame(a, io, levelFile(a, MAP_FILE_NAME), run, directory);
    if (status != TOOL_EXIT_OK) {
        return status;
    }
    GameFileChange change;
    change.relativePath = levelFile(a, MAP_FILE_NAME);
    change.mustExist = a.keepAttributes;
    change.expected = a.unchangedSince.empty() ? nullptr : &opened;
    FileResult refused;
    FileStamp written;
    result = changeGameFile(
        directory, change,
        [&](InputFile* current, ChangeOutput& out) {
            // The cells and attribute bits of map.cmp as it is under the lock.
            LevelMap under{};
            if (current != nullptr) {
                FileResult read = readMapFile(*current, under);
                if (!read.ok()) {
                    return read;
                }
            }
            refused = levelOfTiledMap(a, tmx, tileCount, current != nullptr ? &under : nullptr, map,
                                      warnings);
            if (!refused.ok()) {
                return FileResult{FileFault::Damaged, 0, a.path};
            }
            std::vector<uint8_t> bytes;
            encodeMapFile(map, bytes);
            return writeChange(out, bytes.data(), bytes.size());
        },
        &written);
    if (!refused.ok()) {
        return failWith(io, a.path, refused.why);
    }
    if (result.fault == FileFault::Changed) {
        return fail(io, result,
                    "another program wrote it after the map was taken from it (by export-map "
                    "--stamp, or Tiled's open), so it was left as it is");
    }
    if (result.ok()) {
        for (const std::string& warning : warnings) {
            std::fprintf(io.err, "%s: %s: %s\n", TOOL_NAME, a.path.c_str(), warning.c_str());
        }
        if (a.stamp) {
            std::fprintf(io.out, "%s\n", stampText(written).c_str());
        }
    }
    return changed(io, result);
}

int exportTiles(const Arguments& a, const Streams& io) {
    std::vector<uint8_t> tileFile;
    FileResult result = readTileFile(a, tileFile);
    if (!result.ok()) {
        return fail(io, result);
    }
    const int count = static_cast<int>(tileFile.size() / TILE_RECORD_BYTES);
    if (count == 0) {
        return fail(io, {FileFault::Damaged, 0, result.path},
                    "it holds no whole tile of 128 bytes");
    }
    const int rows = (count + a.columns - 1) / a.columns;
    if (rows > PNG_SIDE_MAX_PX / TILE_SIZE_PX) {
        const int fewestColumns =
            (count + PNG_SIDE_MAX_PX / TILE_SIZE_PX - 1) / (PNG_SIDE_MAX_PX / TILE_SIZE_PX);
        return failWith(io, a.path,
                        "a sheet of " + std::to_string(count) + " tiles, " +
                            std::to_string(a.columns) + " a row, would be " +
                            std::to_string(rows * TILE_SIZE_PX) + " pixels high, more than the " +
                            std::to_string(PNG_SIDE_MAX_PX) + " a PNG holds here; give --columns " +
                            std::to_string(fewestColumns) + " or more");
    }
    const TileSheet sheet = makeTileSheet(tileFile.data(), tileFile.size(), count, a.columns);
    result = writeIndexedPng(a.path.c_str(), sheet.colours.data(), sheet.width, sheet.height,
                             reinterpret_cast<const uint8_t(*)[3]>(tileDisplayColours().data()),
                             TILE_COLOUR_COUNT);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

int importTiles(const Arguments& a, const Streams& io) {
    PngImage sheet;
    // No sheet needs more pixels than every tile a set can hold; a header that claims more is
    // refused before any row is decoded.
    FileResult result =
        readPngFile(a.path.c_str(), sheet, uint64_t{TILE_COUNT_MAX} * TILE_PIXEL_BYTES);
    if (!result.ok()) {
        return fail(io, result);
    }
    BackupRun run;
    GameDirectory directory;
    const int status = changingGame(a, io, levelFile(a, TILE_FILE_NAME), run, directory);
    if (status != TOOL_EXIT_OK) {
        return status;
    }
    // The sheet is read against mods.vga as it is under the lock: its tile count, the numbers
    // its shared colours keep, and the bytes after its last whole record.
    TileSheetReading reading;
    FileResult sheetRefused;
    result = changeTileFile(
        directory, sectorIndex(a),
        [&](const std::vector<uint8_t>& current, std::vector<uint8_t>& next) {
            const int count =
                a.count > 0 ? a.count : static_cast<int>(current.size() / TILE_RECORD_BYTES);
            if (count == 0) {
                FileResult empty{FileFault::Damaged, 0, ""};
                empty.why = "it holds no whole tile to count; give --count";
                return empty;
            }
            sheetRefused =
                readTileSheet(sheet, current.data(), current.size(), count, next, reading);
            return sheetRefused;
        });
    if (!sheetRefused.ok()) {
        return failWith(io, a.path, sheetRefused.why);
    }
    if (result.ok() && reading.paletteNotExported) {
        std::fprintf(io.err,
                     "%s: %s: read by colour, as its palette is not the one export-tiles "
                     "writes\n",
                     TOOL_NAME, a.path.c_str());
    }
    return changed(io, result);
}

void printValues(const GameValues& values, bool json, FILE* out) {
    if (json) {
        std::fprintf(out, "{\"values\": [");
        for (size_t i = 0; i < values.size(); ++i) {
            std::fprintf(out, "%s\n  {\"index\": %zu, \"value\": %u, \"reference\": %u}",
                         i == 0 ? "" : ",", i, values[i], referenceValues[i]);
        }
        std::fprintf(out, "\n]}\n");
        return;
    }
    std::fprintf(out, "index value reference\n");
    for (size_t i = 0; i < values.size(); ++i) {
        std::fprintf(out, "%5zu %5u %9u\n", i, values[i], referenceValues[i]);
    }
}

// "N=VALUE", N 0 to 23, VALUE 1 to 9999 as the editor allows.
bool parseAssignment(const std::string& text, size_t& index, uint16_t& value) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        return false;
    }
    const std::string left = text.substr(0, equals);
    const std::string right = text.substr(equals + 1);
    const auto allDigits = [](const std::string& s) {
        return s.size() <= 5 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(left) || !allDigits(right)) {
        return false;
    }
    const int n = std::stoi(left);
    const int v = std::stoi(right);
    if (n >= GAME_VALUE_COUNT || v < VALUE_LOWEST || v > VALUE_HIGHEST) {
        return false;
    }
    index = static_cast<size_t>(n);
    value = static_cast<uint16_t>(v);
    return true;
}

int values(const Arguments& a, const Streams& io) {
    GameValueChange change;
    for (const std::string& text : a.assignments) {
        size_t index = 0;
        uint16_t value = 0;
        if (!parseAssignment(text, index, value)) {
            std::fprintf(io.err,
                         "%s: values: \"%s\" is not N=VALUE with N 0 to 23 and VALUE %d to %d\n",
                         TOOL_NAME, text.c_str(), VALUE_LOWEST, VALUE_HIGHEST);
            return TOOL_EXIT_USAGE;
        }
        change.values[index] = value;
        change.set[index] = true;
    }
    GameValues current{};
    FileStamp stamp;
    FileResult result = readGameValues(a.game.c_str(), current, &stamp);
    if (!result.ok()) {
        return fail(io, result);
    }
    // As the editor refuses to write one, and before any lock or copy.
    if (stamp.size < GAME_VALUES_END) {
        result.fault = FileFault::Damaged;
        return fail(io, result,
                    "it is too short to hold the 24 values at offset 116226 (" +
                        std::to_string(stamp.size) + " bytes, at least " +
                        std::to_string(GAME_VALUES_END) + " needed)");
    }
    if (!a.assignments.empty()) {
        BackupRun run;
        GameDirectory directory;
        const int status = changingGame(a, io, GAME_EXECUTABLE_NAME, run, directory);
        if (status != TOOL_EXIT_OK) {
            return status;
        }
        // The values not set are those the executable holds under the lock.
        result = writeGameValues(directory, change, nullptr, nullptr, &current);
        const int changedStatus = changed(io, result);
        if (changedStatus != TOOL_EXIT_OK) {
            return changedStatus;
        }
    }
    printValues(current, a.json, io.out);
    return TOOL_EXIT_OK;
}

// What is wrong with the records of an event file, as check says it.
std::vector<std::string> eventFileFaults(const std::string& path, const EventFileShape& shape) {
    std::vector<std::string> faults;
    if (shape.cutRecord) {
        faults.push_back(path + ": ends inside a record, after " + std::to_string(shape.records) +
                         " whole records");
    }
    if (!shape.endMarker) {
        faults.push_back(path + ": has no end marker (-1 -1)");
    }
    return faults;
}

// Reads the sector's EVENTS.PC in blocks (it may be far larger than memory allows to hold) for
// its shape.
FileResult describeSectorEvents(const Arguments& a, EventFileShape& shape) {
    InputFile file;
    FileResult events = openGameFile(a.game.c_str(), levelFile(a, EVENT_FILE_NAME), file);
    if (events.ok()) {
        events = describeEventFile(file, shape);
    }
    closeInputFile(file);
    return events;
}

// Says on the error stream, a line each, what check would say of the sector's EVENTS.PC; the
// command goes on as the sector table editor would.
void warnOfDamagedEvents(const Arguments& a, const Streams& io) {
    EventFileShape shape;
    const FileResult events = describeSectorEvents(a, shape);
    if (!events.ok()) {
        return; // the command itself names the fault
    }
    for (const std::string& fault : eventFileFaults(events.path, shape)) {
        std::fprintf(io.err, "%s: warning: %s\n", TOOL_NAME, fault.c_str());
    }
}

int eventStats(const Arguments& a, const Streams& io) {
    warnOfDamagedEvents(a, io);
    EventStatistics statistics{};
    const FileResult result =
        readEventStatistics(a.game.c_str(), static_cast<uint16_t>(sectorIndex(a)), statistics);
    if (!result.ok()) {
        return fail(io, result);
    }
    if (a.json) {
        std::fprintf(io.out, "{\"sector\": %d, \"rows\": [", a.sector);
        for (int i = 0; i < MODIFICATION_COUNT; ++i) {
            std::fprintf(io.out, "%s\n  {\"label\": \"%s\", \"minimum\": %d, \"maximum\": %d}",
                         i == 0 ? "" : ",", MODIFICATION_LABELS[i], statistics.pairs[i].minimum,
                         statistics.pairs[i].maximum);
        }
        std::fprintf(io.out, "\n]}\n");
        return TOOL_EXIT_OK;
    }
    std::fprintf(io.out, "%-20s %7s %7s\n", "modification", "minimum", "maximum");
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        std::fprintf(io.out, "%-20s %7d %7d\n", MODIFICATION_LABELS[i], statistics.pairs[i].minimum,
                     statistics.pairs[i].maximum);
    }
    return TOOL_EXIT_OK;
}

int applyEvents(const Arguments& a, const Streams& io) {
    SectorModifications row{};
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        row.values[i] = static_cast<int16_t>(
            std::clamp(a.modifications[static_cast<size_t>(i)], INT16_MIN, INT16_MAX));
    }
    // As the editor holds a row in its limits when it opens.
    holdSectorModifications(row);
    // The tool's run draws from the generator's first value, as a fresh editor would with no
    // stars having run.
    randomSetState(1);
    warnOfDamagedEvents(a, io);
    BackupRun run;
    GameDirectory directory;
    const int status = changingGame(a, io, levelFile(a, EVENT_FILE_NAME), run, directory);
    if (status != TOOL_EXIT_OK) {
        return status;
    }
    return changed(io, rewriteEventFile(directory, static_cast<uint16_t>(sectorIndex(a)), row));
}

// --- The events as a table ---

int exportEvents(const Arguments& a, const Streams& io) {
    InputFile events;
    FileResult result = openGameFile(a.game.c_str(), levelFile(a, EVENT_FILE_NAME), events);
    if (!result.ok()) {
        return fail(io, result);
    }
    const std::string eventsPath = result.path;
    // The table is written under a temporary name beside OUT and takes its name when complete.
    const std::string target = followLinks(a.path.c_str());
    uint32_t mode = 0;
    OutputFile table;
    result = checkReplaceable(target.c_str(), mode);
    if (result.ok()) {
        result = createTemporaryFile(target.c_str(), mode, table);
    }
    bool readFault = false;
    if (result.ok()) {
        result = writeEventTable(events, a.json ? EventTableFormat::Json : EventTableFormat::Csv,
                                 [&table](const std::string& text) {
                                     return writeOutputFile(
                                         table, reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
                                 });
        readFault = !result.ok() && result.path == eventsPath;
    }
    closeInputFile(events);
    if (result.ok()) {
        result = finishOutputFile(table);
    }
    if (result.ok()) {
        result = renameFile(table.path.c_str(), target.c_str());
    }
    if (!result.ok()) {
        if (!table.path.empty()) {
            discardOutputFile(table);
        }
        if (!readFault) {
            result.path = a.path;
        }
        return fail(io, result);
    }
    return TOOL_EXIT_OK;
}

int importEvents(const Arguments& a, const Streams& io) {
    std::vector<uint8_t> text;
    FileResult result = readWholeFile(a.path.c_str(), text);
    if (!result.ok()) {
        return fail(io, result);
    }
    // The table is read whole before anything else, so that a refused one takes no lock and
    // no copy.
    std::vector<uint8_t> events;
    result = decodeEventTable(text.data(), text.size(), events);
    if (!result.ok()) {
        return result.fault == FileFault::Damaged ? failWith(io, a.path, result.why)
                                                  : fail(io, result);
    }
    text = {};
    BackupRun run;
    GameDirectory directory;
    const int status = changingGame(a, io, levelFile(a, EVENT_FILE_NAME), run, directory);
    if (status != TOOL_EXIT_OK) {
        return status;
    }
    // Written as the sector table's save writes it: EVENTS.NEW, then EVENTS.OLD takes the file
    // as it was; a table that gives the file's own bytes writes nothing, EVENTS.OLD included.
    GameFileChange change;
    change.relativePath = levelFile(a, EVENT_FILE_NAME);
    change.stagingName = EVENT_NEW_FILE_NAME;
    change.previousName = EVENT_OLD_FILE_NAME;
    change.previousOnlyWhenChanged = true;
    return changed(io, replaceGameFile(directory, change, events.data(), events.size()));
}

// --- backups and restore ---

// A path below the game directory as a user may type it: '/' or '\\' between folders, no
// leading "./" or "/".
std::string plainPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.rfind("./", 0) == 0) {
        path.erase(0, 2);
    }
    path.erase(0, path.find_first_not_of('/'));
    return path;
}

bool equalIgnoringCase(const std::string& x, const std::string& y) {
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](unsigned char p, unsigned char q) {
               return std::tolower(p) == std::tolower(q);
           });
}

int noBackupFolder(const Streams& io) {
    std::fprintf(io.err,
                 "%s: no folder of backups, as neither XDG_DATA_HOME nor HOME is set (give "
                 "--backups DIR)\n",
                 TOOL_NAME);
    return TOOL_EXIT_FAILURE;
}

int listBackups(const Arguments& a, const Streams& io) {
    const std::string root = backupRoot(a);
    if (root.empty()) {
        return noBackupFolder(io);
    }
    const std::vector<BackupSet> sets = listBackupSets(root, a.game);
    if (sets.empty()) {
        std::fprintf(io.out, "no backups of %s in %s\n", a.game.c_str(), root.c_str());
        return TOOL_EXIT_OK;
    }
    for (const BackupSet& set : sets) {
        const char* note = set.name == BACKUP_FIRST_FOLDER_NAME
                               ? "  (the first copy ever taken of each file, kept for good)"
                           : set.gameDirectory.empty()
                               ? "  (made before runs named their game directory)"
                               : "";
        std::fprintf(io.out, "%s%s\n", set.name.c_str(), note);
        for (const std::string& file : set.files) {
            std::fprintf(io.out, "  %s\n", file.c_str());
        }
    }
    return TOOL_EXIT_OK;
}

int restore(const Arguments& a, const Streams& io) {
    const std::string root = backupRoot(a);
    if (root.empty()) {
        return noBackupFolder(io);
    }
    // Everything is checked before the first file changes: the game directory, the set of
    // copies, each file asked for, and that each copy can be opened.
    if (!isFolder(a.game.c_str())) {
        return failWith(io, a.game, "is not a folder");
    }
    const std::vector<BackupSet> sets = listBackupSets(root, a.game);
    const auto set = std::find_if(sets.begin(), sets.end(),
                                  [&a](const BackupSet& s) { return s.name == a.run; });
    if (set == sets.end()) {
        return failWith(io, root + "/" + a.run,
                        "holds no backups of " + a.game + "; `rovan-tool backups " + a.game +
                            "` lists those there are");
    }
    std::vector<std::string> files;
    for (const std::string& asked : a.files) {
        const std::string wanted = plainPath(asked);
        const auto found =
            std::find_if(set->files.begin(), set->files.end(),
                         [&wanted](const std::string& f) { return equalIgnoringCase(f, wanted); });
        if (found == set->files.end()) {
            return failWith(io, set->folder + "/" + wanted, "is not among the copies there");
        }
        files.push_back(*found);
    }
    if (files.empty()) {
        files = set->files;
    }
    if (files.empty()) {
        return failWith(io, set->folder, "holds no copies");
    }
    // Opened now, so that a copy is still read whole when the restore's own copies make room by
    // removing old run folders.
    std::vector<InputFile> copies(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const FileResult opened = openInputFile((set->folder + "/" + files[i]).c_str(), copies[i]);
        if (!opened.ok()) {
            return fail(io, opened);
        }
    }
    BackupRun run;
    GameDirectory directory;
    int status = changingGame(a, io, files.front(), run, directory);
    for (size_t i = 0; i < files.size() && status == TOOL_EXIT_OK; ++i) {
        GameFileChange change;
        change.relativePath = files[i];
        std::replace(change.relativePath.begin(), change.relativePath.end(), '/', '\\');
        InputFile& copy = copies[i];
        const FileResult result =
            changeGameFile(directory, change, [&copy](InputFile*, ChangeOutput& out) {
                std::vector<uint8_t> block(size_t{64} * 1024);
                for (;;) {
                    size_t got = 0;
                    FileResult read = readInputFile(copy, block.data(), block.size(), got);
                    if (!read.ok() || got == 0) {
                        return read;
                    }
                    read = writeChange(out, block.data(), got);
                    if (!read.ok()) {
                        return read;
                    }
                }
            });
        if (!result.ok()) {
            status = fail(io, result);
        } else {
            std::fprintf(io.out,
                         result.unchanged ? "%s: already as in %s\n" : "%s: restored from %s\n",
                         result.path.c_str(), set->name.c_str());
        }
    }
    for (InputFile& copy : copies) {
        closeInputFile(copy);
    }
    return status;
}

// --- tiled-extension ---

// Where Tiled looks for extensions, below the user's settings folder (sys::userConfigFolder).
#ifdef _WIN32
constexpr const char* TILED_EXTENSIONS_FOLDER = "/Tiled/extensions/rovan";
#else
constexpr const char* TILED_EXTENSIONS_FOLDER = "/tiled/extensions/rovan";
#endif
constexpr const char* TILED_EXTENSION_FILE = "rovan.js";

// `text` as a JavaScript string literal in double quotes.
std::string javaScriptString(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8] = {};
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

int tiledExtension(const Arguments& a, const Streams& io) {
    std::string folder = a.path;
    if (folder.empty()) {
        const std::string settings = sys::userConfigFolder();
        if (settings.empty()) {
            return failWith(io, TILED_EXTENSION_FILE,
                            "no folder for Tiled's extensions, as the environment names no "
                            "settings folder (give DIR); nothing was written");
        }
        folder = settings + TILED_EXTENSIONS_FOLDER;
    }
    const std::string program = sys::programFile();
    if (program.empty()) {
        return failWith(io, TILED_EXTENSION_FILE,
                        "the path of this rovan-tool cannot be found; nothing was written");
    }
    std::string text = TILED_EXTENSION_SOURCE;
    const size_t at = text.find(TILED_EXTENSION_TOOL_LINE);
    if (at == std::string::npos) {
        return failWith(io, TILED_EXTENSION_FILE,
                        "the extension built into this rovan-tool does not name the tool");
    }
    text.replace(at, std::strlen(TILED_EXTENSION_TOOL_LINE),
                 std::string(TILED_EXTENSION_TOOL_START) + javaScriptString(program) + ";");
    const int error = makeFolders(folder);
    if (error != 0) {
        return failWith(io, folder,
                        std::string("the folder cannot be made: ") + std::strerror(error) +
                            "; nothing was written");
    }
    const std::string file = folder + "/" + TILED_EXTENSION_FILE;
    const FileResult result =
        writeTogether({{file, std::vector<uint8_t>(text.begin(), text.end())}});
    if (!result.ok()) {
        return fail(io, result);
    }
    std::fprintf(io.out, "%s: the Tiled extension, which runs %s (Tiled loads it when it starts)\n",
                 file.c_str(), program.c_str());
    return TOOL_EXIT_OK;
}

// --- check ---

// The lines check prints, grouped by kind of fault: each kind shows its first
// FINDINGS_SHOWN_PER_KIND lines and then how many more there are, so that one damaged map does
// not bury the rest.
constexpr int FINDINGS_SHOWN_PER_KIND = 10;

struct Findings {
    FILE* out = nullptr;
    int count = 0;
    // The kind being listed, its lines so far, and what the line after the shown ones says.
    int kindLines = 0;
    std::string more;

    void add(const std::string& line) {
        ++count;
        if (++kindLines <= FINDINGS_SHOWN_PER_KIND) {
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
    void add(const FileResult& result) {
        startKind("");
        add(faultLine(result));
    }
    // Starts a kind of fault; `what` names its lines in "and N more WHAT".
    void startKind(const std::string& what) {
        endKind();
        more = what;
    }
    void endKind() {
        if (kindLines > FINDINGS_SHOWN_PER_KIND) {
            std::fprintf(out, "and %d more %s\n", kindLines - FINDINGS_SHOWN_PER_KIND,
                         more.c_str());
        }
        kindLines = 0;
    }
};

void checkValues(const Arguments& a, Findings& findings) {
    std::vector<uint8_t> bytes;
    const FileResult read =
        readGameFile(a.game.c_str(), GAME_EXECUTABLE_NAME, bytes, nullptr, GAME_VALUES_END);
    if (!read.ok()) {
        findings.add(read);
        return;
    }
    const std::string path = read.path;
    if (bytes.size() < GAME_VALUES_END) {
        findings.startKind("");
        findings.add(path + " is too short to hold the 24 values (" + std::to_string(bytes.size()) +
                     " bytes, at least " + std::to_string(GAME_VALUES_END) + " needed)");
        return;
    }
    const GameValues values =
        decodeGameValues(bytes.data() + GAME_VALUES_OFFSET, GAME_VALUES_BYTES);
    findings.startKind("values outside 1 to 9999");
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < VALUE_LOWEST || values[i] > VALUE_HIGHEST) {
            findings.add(path + ": value " + std::to_string(i) + " is " +
                         std::to_string(values[i]) + ", outside 1 to 9999");
        }
    }
}

void checkSector(Arguments a, int sector, Findings& findings) {
    a.sector = sector;
    const std::string name = "sector " + std::to_string(sector);

    std::vector<uint8_t> tileFile;
    const FileResult tiles = readTileFile(a, tileFile);
    size_t tileCount = 0;
    if (!tiles.ok()) {
        findings.add(tiles);
    } else {
        tileCount = tileFile.size() / TILE_RECORD_BYTES;
        if (tileFile.size() % TILE_RECORD_BYTES != 0) {
            findings.startKind("");
            findings.add(tiles.path + ": " + std::to_string(tileFile.size()) +
                         " bytes, not a whole number of 128-byte tiles");
        }
    }

    LevelMap map{};
    const FileResult mapRead = readLevelMap(a, map);
    if (!mapRead.ok()) {
        findings.add(mapRead);
    } else if (tiles.ok()) {
        findings.startKind("cells of " + name + " naming tiles " + tiles.path + " lacks");
        for (int row = 0; row < MAP_ROWS; ++row) {
            for (int column = 0; column < MAP_COLUMNS; ++column) {
                const auto tile = static_cast<size_t>(mapCell(map, row, column) >> MAP_TILE_SHIFT);
                if (tile >= tileCount) {
                    findings.add(name + ", " + cellPosition(row, column) + ": tile " +
                                 std::to_string(tile) + " is not in " + tiles.path + " (" +
                                 std::to_string(tileCount) + " tiles)");
                }
            }
        }
    }

    EventFileShape shape;
    const FileResult events = describeSectorEvents(a, shape);
    if (!events.ok()) {
        findings.add(events);
        return;
    }
    findings.startKind("");
    for (const std::string& fault : eventFileFaults(events.path, shape)) {
        findings.add(fault);
    }
}

int check(const Arguments& a, const Streams& io) {
    // A game directory that is not there, or is no game's, is one line, not a list of every
    // file it would hold.
    if (!isFolder(a.game.c_str())) {
        std::fprintf(io.out, "%s is not a folder\n", a.game.c_str());
        return TOOL_EXIT_FAILURE;
    }
    if (!gameFileExists(a.game.c_str(), GAME_EXECUTABLE_NAME).ok()) {
        std::fprintf(io.out, "%s holds no XENON2.EXE: it is not the game directory\n",
                     a.game.c_str());
        return TOOL_EXIT_FAILURE;
    }
    Findings findings;
    findings.out = io.out;
    checkValues(a, findings);
    for (int sector = 1; sector <= SECTOR_COUNT; ++sector) {
        checkSector(a, sector, findings);
    }
    findings.endKind();
    if (findings.count == 0) {
        std::fprintf(io.out, "%s: nothing wrong\n", a.game.c_str());
        return TOOL_EXIT_OK;
    }
    return TOOL_EXIT_FAILURE;
}

// --- The command line ---

void addGame(CLI::App& command, Arguments& a) {
    command.add_option("GAME", a.game, "the game directory, the folder holding XENON2.EXE")
        ->required();
}

// The commands that change a game file copy it first into the folder of backups.
void addBackups(CLI::App& command, Arguments& a) {
    command.add_option("--backups", a.backups,
                       "the folder of backup copies of the game's files, where a change puts "
                       "its copy, one run folder per command (default "
                       "${XDG_DATA_HOME:-$HOME/.local/share}/rovan/backups)");
}

void addSector(CLI::App& command, Arguments& a) {
    command.add_option("SECTOR", a.sector, "the sector, 1 to 5 as on screen")
        ->required()
        ->check(CLI::Range(1, SECTOR_COUNT));
}

// One command of the tool: its name and line of help, the options and positionals it takes, and
// what it does with them.
struct Command {
    const char* name;
    const char* description;
    void (*addArguments)(CLI::App& command, Arguments& a);
    int (*run)(const Arguments& a, const Streams& io);
};

constexpr Command COMMANDS[] = {
    {.name = "render-map",
     .description = "the whole level, 20 x 300 cells, as one PNG picture (320 x 4800)",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command.add_option("OUT", a.path, "the picture to write (PNG)")->required();
             command.add_option("--scale", a.scale, "each pixel this many times (1 to 8)")
                 ->check(CLI::Range(1, SCALE_MAX));
         },
     .run = renderMap},
    {.name = "export-map",
     .description = "the level as a Tiled map (TMX, or JSON for OUT.tmj and OUT.json) with its "
                    "two tileset pictures beside it",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command
                 .add_option("OUT", a.path,
                             "the map to write (OUT.tmx, or OUT.tmj or OUT.json for JSON; "
                             "OUT-tiles.png and OUT-attributes.png are written beside it)")
                 ->required();
             command.add_flag("--stamp", a.stamp,
                              "write what map.cmp held (its size and digest) into the map's "
                              "property rovan-stamp, for import-map --unchanged-since (TMX only)");
             command.add_option("--pictures", a.pictures,
                                "write the two tileset pictures into this folder instead, named "
                                "by their content, and name them in the map by absolute path");
         },
     .run = exportMap},
    {.name = "import-map",
     .description = "replaces the sector's map.cmp with a Tiled map",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command
                 .add_option("IN", a.path,
                             "the Tiled map to read (TMX or JSON, told apart by its content)")
                 ->required();
             command.add_option("--ignore-layer", a.ignoredLayers,
                                "pass over this tile layer of the map, painted or not "
                                "(again for more layers); without it a further layer with a "
                                "painted cell is refused");
             command.add_flag("--keep-attributes", a.keepAttributes,
                              "take the six attribute bits from the current map.cmp when the "
                              "map has no layer \"attributes\"");
             command.add_option("--unchanged-since", a.unchangedSince,
                                "replace map.cmp only while it holds what it held when this "
                                "stamp was taken (the property rovan-stamp that export-map "
                                "--stamp writes)");
             command.add_flag("--stamp", a.stamp,
                              "print the stamp of map.cmp as the import leaves it, for the next "
                              "--unchanged-since");
             addBackups(command, a);
         },
     .run = importMap},
    {.name = "export-tiles",
     .description = "mods.vga as an indexed PNG sheet of colour numbers 0 to 15",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command.add_option("OUT", a.path, "the sheet to write (PNG)")->required();
             command.add_option("--columns", a.columns, "tiles a row (default 16)")
                 ->check(CLI::Range(1, TILE_SHEET_COLUMNS * 16));
         },
     .run = exportTiles},
    {.name = "import-tiles",
     .description = "replaces mods.vga with the tiles of a PNG sheet",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command.add_option("IN", a.path, "the sheet to read (PNG)")->required();
             command
                 .add_option("--count", a.count,
                             "the number of tiles (default: that of mods.vga now)")
                 ->check(CLI::Range(1, static_cast<int>(TILE_COUNT_MAX)));
             addBackups(command, a);
         },
     .run = importTiles},
    {.name = "values",
     .description = "prints the 24 game values; N=VALUE sets value N (0 to 23) to 1 to 9999",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             command.add_option("ASSIGNMENTS", a.assignments, "N=VALUE, as many as wanted");
             command.add_flag("--json", a.json, "print JSON");
             addBackups(command, a);
         },
     .run = values},
    {.name = "event-stats",
     .description = "the minimum and maximum of the seven event fields of a sector",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command.add_flag("--json", a.json, "print JSON");
         },
     .run = eventStats},
    {.name = "apply-events",
     .description = "the sector table editor's save: applies seven modifications to "
                    "EVENTS.PC, keeping the file before as EVENTS.OLD",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command
                 .add_option("MODIFICATIONS", a.modifications,
                             "M0 M1 M2 (percentages 0 to 100) M3 M4 M5 M6 (offsets -100 to 100)")
                 ->required()
                 ->expected(MODIFICATION_COUNT);
             addBackups(command, a);
         },
     .run = applyEvents},
    {.name = "export-events",
     .description = "the sector's EVENTS.PC as a table: CSV for a spreadsheet, or JSON",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command.add_option("OUT", a.path, "the table to write (CSV, or JSON with --json)")
                 ->required();
             command.add_flag("--json", a.json, "write JSON");
         },
     .run = exportEvents},
    {.name = "import-events",
     .description = "replaces the sector's EVENTS.PC with the events of a table, keeping the file "
                    "before as EVENTS.OLD",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addSector(command, a);
             command
                 .add_option("IN", a.path, "the table to read (CSV, or JSON when it starts with [)")
                 ->required();
             addBackups(command, a);
         },
     .run = importEvents},
    {.name = "backups",
     .description = "lists the copies of the game's files in the folder of backups: each run "
                    "folder, and the first copy ever taken of each file",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             addBackups(command, a);
         },
     .run = listBackups},
    {.name = "restore",
     .description = "puts files of a run folder (or \"first\") back into the game, each as a "
                    "change like any other: under the lock, the file as it is copied first",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             addGame(command, a);
             command
                 .add_option("RUN", a.run,
                             "the run folder's name as `backups` lists it, or \"first\" for the "
                             "first copies")
                 ->required();
             command.add_option("PATH", a.files,
                                "the files to put back, as listed (s1/map.cmp); none: every "
                                "file of the run");
             addBackups(command, a);
         },
     .run = restore},
    {.name = "check",
     .description = "reads every file of the game and lists what is wrong (status 1 when any)",
     .addArguments = addGame,
     .run = check},
    {.name = "tiled-extension",
     .description = "installs the Tiled extension that opens and saves a sector's map.cmp in "
                    "Tiled through this rovan-tool",
     .addArguments =
         [](CLI::App& command, Arguments& a) {
             command.add_option("DIR", a.path,
                                "the folder to put rovan.js in (default: Tiled's extensions "
                                "folder, ${XDG_CONFIG_HOME:-~/.config}/tiled/extensions/rovan; "
                                "%LOCALAPPDATA%\\Tiled\\extensions\\rovan on Windows)");
         },
     .run = tiledExtension},
};

constexpr size_t COMMAND_COUNT = std::size(COMMANDS);

// A usage fault as CLI11 reports it: help on the output stream, the fault on the error stream.
int usageFault(const CLI::App& app, const CLI::Error& error, FILE* out, FILE* err) {
    std::ostringstream help;
    std::ostringstream problem;
    const int status = app.exit(error, help, problem);
    std::fputs(help.str().c_str(), out);
    std::fputs(problem.str().c_str(), err);
    return status == 0 ? TOOL_EXIT_OK : TOOL_EXIT_USAGE;
}

} // namespace

int runTool(int argc, const char* const* argv, FILE* out, FILE* err) {
    Arguments a;
    CLI::App app{"The game's files from the command line: the level in Tiled, the whole level "
                 "as a picture, tiles as an image, values and events.",
                 TOOL_NAME};
    app.set_version_flag("--version", std::string(TOOL_NAME) + " " + ROVAN_VERSION);
    // Only "--name" and "-n" are options: on Windows, CLI11 would otherwise take an argument
    // such as "/tmp/level.tmx" for an option of that name.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    std::array<CLI::App*, COMMAND_COUNT> subcommands{};
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        subcommands[i] = app.add_subcommand(COMMANDS[i].name, COMMANDS[i].description);
        COMMANDS[i].addArguments(*subcommands[i], a);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return usageFault(app, error, out, err);
    }
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        if (subcommands[i]->parsed()) {
            return COMMANDS[i].run(a, Streams{out, err});
        }
    }
    // The parse has seen to it that one command was given; a line that names none ends as the
    // usage fault of a missing command, whatever it holds, never as a command run.
    return usageFault(app, CLI::RequiredError::Subcommand(1), out, err);
}

} // namespace rovan
