// rovan-tool's level commands on a whole demo level (20 x 300 cells, sector 5 with 192 tiles),
// run in this process through runTool as the command line runs them: render-map (a 320 x 4800
// PNG), export-map (the TMX and its two tileset pictures) and import-map of a TMX whose two
// layers are base64 of zstd data (made here once with libzstd from the exported map), each
// import changing map.cmp and taking its backup copy as a run of the tool does. Each is
// measured against its reference in the same run: writing files of the same sizes from memory,
// each synced, as the tool syncs what it writes. The ratio of the wall times is what the
// command costs beyond putting its bytes on the disk: reading the game's files, drawing,
// encoding or decoding, the temporary names and the renames.
#include "bench_support.h"
#include "demo/demo_game.h"
#include "tool/tool.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* SECTOR = "5";
constexpr int ZSTD_LEVEL = 3; // zstd's default, which Tiled uses too

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::abort();
    }
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

void writeAll(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::abort();
    }
    std::fclose(file);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t group = uint32_t{bytes[i]} << 16 |
                               (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{bytes[i + 2]} : 0);
        text += DIGITS[(group >> 18) & 63];
        text += DIGITS[(group >> 12) & 63];
        text += left > 1 ? DIGITS[(group >> 6) & 63] : '=';
        text += left > 2 ? DIGITS[group & 63] : '=';
    }
    return text;
}

// The exported TMX with each CSV layer's data replaced by base64 of its gids, 32-bit little
// endian, compressed with zstd: what Tiled writes with the zstd layer format.
std::string zstdTmx(const std::string& csvTmx) {
    const std::string opening = "<data encoding=\"csv\">";
    std::string out;
    size_t at = 0;
    for (size_t data = csvTmx.find(opening); data != std::string::npos;
         data = csvTmx.find(opening, at)) {
        const size_t end = csvTmx.find("</data>", data);
        std::vector<uint8_t> raw;
        const char* p = csvTmx.c_str() + data + opening.size();
        const char* stop = csvTmx.c_str() + end;
        while (p < stop) {
            if (*p < '0' || *p > '9') {
                ++p;
                continue;
            }
            char* next = nullptr;
            const unsigned long gid = std::strtoul(p, &next, 10);
            for (int b = 0; b < 4; ++b) {
                raw.push_back(static_cast<uint8_t>(gid >> (8 * b)));
            }
            p = next;
        }
        std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
        const size_t size =
            ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), ZSTD_LEVEL);
        if (ZSTD_isError(size) != 0) {
            std::abort();
        }
        packed.resize(size);
        out += csvTmx.substr(at, data - at);
        out += "<data encoding=\"base64\" compression=\"zstd\">\n   " + base64(packed) + "\n  ";
        at = end;
    }
    return out + csvTmx.substr(at);
}

// A demo game directory and the files the commands write, made once for the run and removed
// at its end, with the sizes of what each command writes.
struct BenchLevel {
    std::string folder;
    std::string game;
    std::string picture; // render-map's PNG
    std::string tmx;     // export-map's map; its pictures are beside it
    std::string zstdMap; // the map import-map reads
    // The same map with its first cell's tile moved one on: imports alternate between the two,
    // so each writes map.cmp (an import of what map.cmp holds already writes nothing).
    std::string otherZstdMap;
    std::string backups; // where the imports keep their copies
    std::vector<size_t> renderBytes;
    std::vector<size_t> exportBytes;
    std::vector<size_t> importBytes;

    BenchLevel() {
        char pattern[] = "/tmp/rovan_bench_tool_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        game = folder + "/game";
        picture = folder + "/level.png";
        tmx = folder + "/level.tmx";
        zstdMap = folder + "/zstd.tmx";
        otherZstdMap = folder + "/zstd-other.tmx";
        backups = folder + "/backups";
        std::string error;
        if (rovan::makeDemoGame(game.c_str(), error) != 1 ||
            bench::runToolWith({"render-map", game, SECTOR, picture}) != rovan::TOOL_EXIT_OK ||
            bench::runToolWith({"export-map", game, SECTOR, tmx}) != rovan::TOOL_EXIT_OK) {
            std::abort();
        }
        const std::vector<uint8_t> csv = readAll(tmx);
        const std::string csvText(csv.begin(), csv.end());
        writeAll(zstdMap, zstdTmx(csvText));
        // The tiles layer's first gid, one tile on (the sector has 192 tiles).
        std::string other = csvText;
        const size_t data = other.find("<data encoding=\"csv\">");
        const size_t digits = other.find_first_of("0123456789", data + 21);
        const size_t end = other.find_first_not_of("0123456789", digits);
        const unsigned long gid = std::strtoul(other.c_str() + digits, nullptr, 10);
        other.replace(digits, end - digits, std::to_string(gid % 190 + 1));
        writeAll(otherZstdMap, zstdTmx(other));
        if (bench::runToolWith({"import-map", game, SECTOR, zstdMap}) != rovan::TOOL_EXIT_OK) {
            std::abort();
        }
        renderBytes = {readAll(picture).size()};
        exportBytes = {csv.size(), readAll(folder + "/level-tiles.png").size(),
                       readAll(folder + "/level-attributes.png").size()};
        importBytes = {readAll(game + "/s" + SECTOR + "/map.cmp").size()};
    }
    ~BenchLevel() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    BenchLevel(const BenchLevel&) = delete;
    BenchLevel& operator=(const BenchLevel&) = delete;
};

BenchLevel& benchLevel() {
    static BenchLevel level;
    return level;
}

int64_t total(const std::vector<size_t>& sizes) {
    int64_t sum = 0;
    for (const size_t size : sizes) {
        sum += static_cast<int64_t>(size);
    }
    return sum;
}

void runCommand(benchmark::State& state, const std::vector<std::string>& args,
                const std::vector<size_t>& written) {
    for (auto _ : state) {
        if (bench::runToolWith(args) != rovan::TOOL_EXIT_OK) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total(written));
}

// The reference: files of the given sizes written from memory into the run's folder, each
// synced and closed.
void writeSynced(benchmark::State& state, const std::vector<size_t>& sizes) {
    const BenchLevel& level = benchLevel();
    std::vector<uint8_t> bytes(static_cast<size_t>(total(sizes)));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + i / 251);
    }
    for (auto _ : state) {
        size_t offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string path = level.folder + "/copy-" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const bool written =
                fd >= 0 &&
                ::write(fd, bytes.data() + offset, sizes[i]) == static_cast<ssize_t>(sizes[i]) &&
                ::fsync(fd) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!written) {
                state.SkipWithError("the copy failed");
                return;
            }
            offset += sizes[i];
        }
    }
    state.SetBytesProcessed(state.iterations() * total(sizes));
}

void BM_ToolRenderMap(benchmark::State& state) {
    const BenchLevel& level = benchLevel();
    runCommand(state, {"render-map", level.game, SECTOR, level.picture}, level.renderBytes);
}
BENCHMARK(BM_ToolRenderMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolRenderMapSyncedCopy(benchmark::State& state) {
    writeSynced(state, benchLevel().renderBytes);
}
BENCHMARK(BM_ToolRenderMapSyncedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolExportMap(benchmark::State& state) {
    const BenchLevel& level = benchLevel();
    runCommand(state, {"export-map", level.game, SECTOR, level.tmx}, level.exportBytes);
}
BENCHMARK(BM_ToolExportMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolExportMapSyncedCopy(benchmark::State& state) {
    writeSynced(state, benchLevel().exportBytes);
}
BENCHMARK(BM_ToolExportMapSyncedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolImportMapZstd(benchmark::State& state) {
    const BenchLevel& level = benchLevel();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        if (bench::runToolWith({"import-map", level.game, SECTOR,
                                other ? level.otherZstdMap : level.zstdMap, "--backups",
                                level.backups}) != rovan::TOOL_EXIT_OK) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total(level.importBytes));
}
BENCHMARK(BM_ToolImportMapZstd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolImportMapSyncedCopy(benchmark::State& state) {
    writeSynced(state, benchLevel().importBytes);
}
BENCHMARK(BM_ToolImportMapSyncedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
