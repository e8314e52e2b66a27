#include "tool/tool.h"

#include "base/backup.h"
#include "base/file_io.h"
#include "base/game_path.h"
#include "base/random.h"
#include "base/vga_palette.h"
#include "formats/event_file.h"
#include "formats/game_values.h"
#include "formats/level_tmx.h"
#include "formats/map_file.h"
#include "formats/png.h"
#include "formats/tile_set.h"
#include "formats/tile_sheet.h"
#include "formats/tmx.h"
#include "tool/render.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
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
    std::string backups; // --backups; "" for the default folder
};

struct Streams {
    FILE* out;
    FILE* err;
};

// The file and its fault, then `why`, or else the system's reason where there is one.
std::string faultLine(const FileResult& result, const std::string& why = "") {
    std::string line = result.path + " " + fileFaultText(result.fault);
    if (!why.empty()) {
        line += ": " + why;
    } else if (result.error != 0) {
        line += std::string(": ") + std::strerror(result.error);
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

// Copies the game file `relativePath` (as the game names it: "s1\\map.cmp", "XENON2.EXE") into
// the folder of backups before the command changes it (base/backup.h). A run of the tool is one
// command, so each change is the first of its run. TOOL_EXIT_OK when the change may go on; else
// the status after the line that says why the file is left as it is.
int backUpFirst(const Arguments& a, const Streams& io, const std::string& relativePath) {
    BackupRun run;
    run.root = a.backups.empty() ? userBackupFolder() : a.backups;
    if (run.root.empty()) {
        std::string shown = a.game + "/" + relativePath;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        return failWith(io, shown,
                        "no folder for its backup copy, as neither XDG_DATA_HOME nor HOME is "
                        "set (give --backups DIR); nothing was changed");
    }
    const BackupResult backup = backUpGameFile(run, a.game.c_str(), relativePath.c_str());
    if (backup.result.ok()) {
        return TOOL_EXIT_OK;
    }
    if (backup.gameFileFault) {
        return fail(io, backup.result);
    }
    std::string why = std::string("the backup copy ") + fileFaultText(backup.result.fault);
    if (backup.result.error != 0) {
        why += std::string(" (") + std::strerror(backup.result.error) + ")";
    }
    return failWith(io, backup.copy, why + "; " + backup.gameFile + " was not changed");
}

std::string levelFile(const Arguments& a, const char* name) {
    return "s" + std::to_string(a.sector) + "\\" + name;
}

// The path of a file of the sector, found whatever its letter case; a level directory that
// cannot be listed is a fault of its own.
FileResult levelPath(const Arguments& a, const char* name, std::string& path) {
    char found[GAME_PATH_BUFFER_BYTES] = {};
    const int lookup = resolveLevelPath(a.game.c_str(), sectorIndex(a), name, found, sizeof found);
    path = found;
    if (lookup < 0) {
        return {FileFault::NotOpened, EIO, path};
    }
    return {FileFault::None, 0, path};
}

FileResult readLevelMap(const Arguments& a, LevelMap& map) {
    std::string path;
    FileResult found = levelPath(a, MAP_FILE_NAME, path);
    if (!found.ok()) {
        return found;
    }
    clearLevelMap(map);
    return readMapFile(path.c_str(), map);
}

FileResult readTileFile(const Arguments& a, std::vector<uint8_t>& bytes) {
    std::string path;
    FileResult found = levelPath(a, TILE_FILE_NAME, path);
    if (!found.ok()) {
        return found;
    }
    return readWholeFile(path.c_str(), bytes, TILE_RECORD_BYTES * TILE_COUNT_MAX);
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
        mode_t mode = 0;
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
    if (!encodeIndexedPng(indices, width, height,
                          reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                          static_cast<int>(palette.size()), bytes)) {
        return {FileFault::NoMemory, ENOMEM, path};
    }
    return {};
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
    ImageSetFault setFault = ImageSetFault::None;
    if (result.ok()) {
        result = loadTileSet(tilePath.c_str(), tiles, setFault);
    }
    if (!result.ok()) {
        return fail(io, result,
                    result.fault == FileFault::Damaged ? "it holds no whole tile of 128 bytes"
                                                       : "");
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
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int exportMap(const Arguments& a, const Streams& io) {
    LevelMap map{};
    FileResult result = readLevelMap(a, map);
    std::vector<uint8_t> tileFile;
    if (result.ok()) {
        result = readTileFile(a, tileFile);
    }
    if (!result.ok()) {
        return fail(io, result);
    }
    const std::string stem = stemOf(a.path);
    const std::string tilesImage = stem + "-tiles.png";
    const std::string attributesImage = stem + "-attributes.png";

    const TileSheet tiles =
        makeTileSheet(tileFile.data(), tileFile.size(), MAP_TILE_LIMIT, TILE_SHEET_COLUMNS);
    const AttributeSheet attributes = makeAttributeSheet();
    const std::string tmx = encodeTmx(levelToTmx(map, nameOf(tilesImage), nameOf(attributesImage)));
    std::vector<Output> outputs = {{tilesImage, {}},
                                   {attributesImage, {}},
                                   {a.path, std::vector<uint8_t>(tmx.begin(), tmx.end())}};
    result = encodePicture(tilesImage, tiles.colours.data(), tiles.width, tiles.height,
                           displayPalette(), outputs[0].bytes);
    if (result.ok()) {
        result = encodePicture(attributesImage, attributes.indices.data(), attributes.width,
                               attributes.height, attributes.palette, outputs[1].bytes);
    }
    if (result.ok()) {
        result = writeTogether(outputs);
    }
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

int importMap(const Arguments& a, const Streams& io) {
    TmxMap tmx;
    std::string why;
    FileResult result = readTmxFile(a.path.c_str(), tmx, why);
    if (!result.ok()) {
        return fail(io, result, why);
    }
    LevelMap current{};
    if (a.keepAttributes) {
        result = readLevelMap(a, current);
        if (!result.ok()) {
            return fail(io, result);
        }
    }
    LevelMap map{};
    if (!tmxToLevel(tmx, a.keepAttributes ? &current : nullptr, map, why)) {
        return failWith(io, a.path, why);
    }
    const int backedUp = backUpFirst(a, io, levelFile(a, MAP_FILE_NAME));
    if (backedUp != TOOL_EXIT_OK) {
        return backedUp;
    }
    result = saveMapFile(a.game.c_str(), sectorIndex(a), map);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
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
    const TileSheet sheet = makeTileSheet(tileFile.data(), tileFile.size(), count, a.columns);
    result = writeIndexedPng(a.path.c_str(), sheet.colours.data(), sheet.width, sheet.height,
                             reinterpret_cast<const uint8_t(*)[3]>(tileDisplayColours().data()),
                             TILE_COLOUR_COUNT);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

int importTiles(const Arguments& a, const Streams& io) {
    PngImage sheet;
    std::string why;
    FileResult result = readPngFile(a.path.c_str(), sheet, why);
    if (!result.ok()) {
        return fail(io, result, why);
    }
    std::vector<uint8_t> current;
    result = readTileFile(a, current);
    if (!result.ok()) {
        return fail(io, result);
    }
    const int count = a.count > 0 ? a.count : static_cast<int>(current.size() / TILE_RECORD_BYTES);
    if (count == 0) {
        return fail(io, {FileFault::Damaged, 0, result.path},
                    "it holds no whole tile to count; give --count");
    }
    std::vector<uint8_t> file;
    if (!readTileSheet(sheet, current.data(), current.size(), count, file, why)) {
        return failWith(io, a.path, why);
    }
    const int backedUp = backUpFirst(a, io, levelFile(a, TILE_FILE_NAME));
    if (backedUp != TOOL_EXIT_OK) {
        return backedUp;
    }
    result = saveTileFile(a.game.c_str(), sectorIndex(a), file.data(), file.size());
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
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
    std::vector<std::pair<size_t, uint16_t>> changes;
    for (const std::string& text : a.assignments) {
        size_t index = 0;
        uint16_t value = 0;
        if (!parseAssignment(text, index, value)) {
            std::fprintf(io.err,
                         "%s: values: \"%s\" is not N=VALUE with N 0 to 23 and VALUE %d to %d\n",
                         TOOL_NAME, text.c_str(), VALUE_LOWEST, VALUE_HIGHEST);
            return TOOL_EXIT_USAGE;
        }
        changes.emplace_back(index, value);
    }
    GameValues current{};
    FileResult result = readGameValues(a.game.c_str(), current);
    if (!result.ok()) {
        return fail(io, result);
    }
    if (!changes.empty()) {
        for (const auto& [index, value] : changes) {
            current[index] = value;
        }
        const int backedUp = backUpFirst(a, io, GAME_EXECUTABLE_NAME);
        if (backedUp != TOOL_EXIT_OK) {
            return backedUp;
        }
        result = writeGameValues(a.game.c_str(), current);
        if (!result.ok()) {
            return fail(io, result,
                        result.fault == FileFault::Damaged
                            ? "it is too short to hold the 24 values at offset 116226"
                            : "");
        }
    }
    printValues(current, a.json, io.out);
    return TOOL_EXIT_OK;
}

int eventStats(const Arguments& a, const Streams& io) {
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
    const int backedUp = backUpFirst(a, io, levelFile(a, EVENT_FILE_NAME));
    if (backedUp != TOOL_EXIT_OK) {
        return backedUp;
    }
    const FileResult result =
        rewriteEventFile(a.game.c_str(), static_cast<uint16_t>(sectorIndex(a)), row);
    return result.ok() ? TOOL_EXIT_OK : fail(io, result);
}

// --- check ---

struct Findings {
    FILE* out;
    int count = 0;

    void add(const std::string& line) {
        std::fprintf(out, "%s\n", line.c_str());
        ++count;
    }
    void add(const FileResult& result) { add(faultLine(result)); }
};

void checkValues(const Arguments& a, Findings& findings) {
    char path[GAME_PATH_BUFFER_BYTES] = {};
    if (resolveGamePath(a.game.c_str(), GAME_EXECUTABLE_NAME, path, sizeof path) < 0) {
        findings.add(FileResult{FileFault::NotOpened, EIO, path});
        return;
    }
    std::vector<uint8_t> bytes;
    const FileResult read = readWholeFile(path, bytes, GAME_VALUES_OFFSET + GAME_VALUES_BYTES);
    if (!read.ok()) {
        findings.add(read);
        return;
    }
    if (bytes.size() < GAME_VALUES_OFFSET + GAME_VALUES_BYTES) {
        findings.add(std::string(path) + " is too short to hold the 24 values (" +
                     std::to_string(bytes.size()) + " bytes, at least " +
                     std::to_string(GAME_VALUES_OFFSET + GAME_VALUES_BYTES) + " needed)");
        return;
    }
    const GameValues values =
        decodeGameValues(bytes.data() + GAME_VALUES_OFFSET, GAME_VALUES_BYTES);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < VALUE_LOWEST || values[i] > VALUE_HIGHEST) {
            findings.add(std::string(path) + ": value " + std::to_string(i) + " is " +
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
            findings.add(tiles.path + ": " + std::to_string(tileFile.size()) +
                         " bytes, not a whole number of 128-byte tiles");
        }
    }

    LevelMap map{};
    const FileResult mapRead = readLevelMap(a, map);
    if (!mapRead.ok()) {
        findings.add(mapRead);
    } else if (tiles.ok()) {
        for (int row = 0; row < MAP_ROWS; ++row) {
            for (int column = 0; column < MAP_COLUMNS; ++column) {
                const auto tile = static_cast<size_t>(mapCell(map, row, column) >> MAP_TILE_SHIFT);
                if (tile >= tileCount) {
                    findings.add(name + ", row " + std::to_string(row) + ", column " +
                                 std::to_string(column) + ": tile " + std::to_string(tile) +
                                 " is not in " + tiles.path + " (" + std::to_string(tileCount) +
                                 " tiles)");
                }
            }
        }
    }

    std::string eventsPath;
    FileResult events = levelPath(a, EVENT_FILE_NAME, eventsPath);
    std::vector<uint8_t> eventBytes;
    if (events.ok()) {
        events = readWholeFile(eventsPath.c_str(), eventBytes);
    }
    if (!events.ok()) {
        findings.add(events);
        return;
    }
    const EventFileShape shape = describeEventFile(eventBytes.data(), eventBytes.size());
    if (shape.cutRecord) {
        findings.add(eventsPath + ": ends inside a record, after " + std::to_string(shape.records) +
                     " whole records");
    }
    if (!shape.endMarker) {
        findings.add(eventsPath + ": has no end marker (-1 -1)");
    }
}

int check(const Arguments& a, const Streams& io) {
    Findings findings{io.out};
    checkValues(a, findings);
    for (int sector = 1; sector <= SECTOR_COUNT; ++sector) {
        checkSector(a, sector, findings);
    }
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
                       "the folder for backup copies of the game files this command changes, "
                       "one run folder per command (default "
                       "${XDG_DATA_HOME:-$HOME/.local/share}/rovan/backups)");
}

void addSector(CLI::App& command, Arguments& a) {
    command.add_option("SECTOR", a.sector, "the sector, 1 to 5 as on screen")
        ->required()
        ->check(CLI::Range(1, SECTOR_COUNT));
}

} // namespace

int runTool(int argc, const char* const* argv, FILE* out, FILE* err) {
    Arguments a;
    CLI::App app{"The game's files from the command line: the level in Tiled, the whole level "
                 "as a picture, tiles as an image, values and events.",
                 TOOL_NAME};
    app.set_version_flag("--version", std::string(TOOL_NAME) + " " + ROVAN_VERSION);
    app.require_subcommand(1);

    CLI::App* render = app.add_subcommand(
        "render-map", "the whole level, 20 x 300 cells, as one PNG picture (320 x 4800)");
    addGame(*render, a);
    addSector(*render, a);
    render->add_option("OUT", a.path, "the picture to write (PNG)")->required();
    render->add_option("--scale", a.scale, "each pixel this many times (1 to 8)")
        ->check(CLI::Range(1, SCALE_MAX));

    CLI::App* exportMapCommand = app.add_subcommand(
        "export-map", "the level as a Tiled map (TMX) with its two tileset pictures beside it");
    addGame(*exportMapCommand, a);
    addSector(*exportMapCommand, a);
    exportMapCommand
        ->add_option("OUT", a.path,
                     "the map to write (OUT.tmx; OUT-tiles.png and "
                     "OUT-attributes.png are written beside it)")
        ->required();

    CLI::App* importMapCommand =
        app.add_subcommand("import-map", "replaces the sector's map.cmp with a Tiled map");
    addGame(*importMapCommand, a);
    addSector(*importMapCommand, a);
    importMapCommand->add_option("IN", a.path, "the Tiled map to read (TMX)")->required();
    importMapCommand->add_flag("--keep-attributes", a.keepAttributes,
                               "take the six attribute bits from the current map.cmp when the "
                               "map has no layer \"attributes\"");
    addBackups(*importMapCommand, a);

    CLI::App* exportTilesCommand = app.add_subcommand(
        "export-tiles", "mods.vga as an indexed PNG sheet of colour numbers 0 to 15");
    addGame(*exportTilesCommand, a);
    addSector(*exportTilesCommand, a);
    exportTilesCommand->add_option("OUT", a.path, "the sheet to write (PNG)")->required();
    exportTilesCommand->add_option("--columns", a.columns, "tiles a row (default 16)")
        ->check(CLI::Range(1, TILE_SHEET_COLUMNS * 16));

    CLI::App* importTilesCommand =
        app.add_subcommand("import-tiles", "replaces mods.vga with the tiles of a PNG sheet");
    addGame(*importTilesCommand, a);
    addSector(*importTilesCommand, a);
    importTilesCommand->add_option("IN", a.path, "the sheet to read (PNG)")->required();
    importTilesCommand
        ->add_option("--count", a.count, "the number of tiles (default: that of mods.vga now)")
        ->check(CLI::Range(1, static_cast<int>(TILE_COUNT_MAX)));
    addBackups(*importTilesCommand, a);

    CLI::App* valuesCommand = app.add_subcommand(
        "values", "prints the 24 game values; N=VALUE sets value N (0 to 23) to 1 to 9999");
    addGame(*valuesCommand, a);
    valuesCommand->add_option("ASSIGNMENTS", a.assignments, "N=VALUE, as many as wanted");
    valuesCommand->add_flag("--json", a.json, "print JSON");
    addBackups(*valuesCommand, a);

    CLI::App* statsCommand = app.add_subcommand(
        "event-stats", "the minimum and maximum of the seven event fields of a sector");
    addGame(*statsCommand, a);
    addSector(*statsCommand, a);
    statsCommand->add_flag("--json", a.json, "print JSON");

    CLI::App* applyCommand = app.add_subcommand(
        "apply-events", "the sector table editor's save: applies seven modifications to "
                        "EVENTS.PC, keeping the file before as EVENTS.OLD");
    addGame(*applyCommand, a);
    addSector(*applyCommand, a);
    applyCommand
        ->add_option("MODIFICATIONS", a.modifications,
                     "M0 M1 M2 (percentages 0 to 100) M3 M4 M5 M6 (offsets -100 to 100)")
        ->required()
        ->expected(MODIFICATION_COUNT);
    addBackups(*applyCommand, a);

    CLI::App* checkCommand = app.add_subcommand(
        "check", "reads every file of the game and lists what is wrong (status 1 when any)");
    addGame(*checkCommand, a);

    std::ostringstream help;
    std::ostringstream problem;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, help, problem);
        std::fputs(help.str().c_str(), out);
        std::fputs(problem.str().c_str(), err);
        return status == 0 ? TOOL_EXIT_OK : TOOL_EXIT_USAGE;
    }

    const Streams io{out, err};
    if (render->parsed()) {
        return renderMap(a, io);
    }
    if (exportMapCommand->parsed()) {
        return exportMap(a, io);
    }
    if (importMapCommand->parsed()) {
        return importMap(a, io);
    }
    if (exportTilesCommand->parsed()) {
        return exportTiles(a, io);
    }
    if (importTilesCommand->parsed()) {
        return importTiles(a, io);
    }
    if (valuesCommand->parsed()) {
        return values(a, io);
    }
    if (statsCommand->parsed()) {
        return eventStats(a, io);
    }
    if (applyCommand->parsed()) {
        return applyEvents(a, io);
    }
    return check(a, io);
}

} // namespace rovan
