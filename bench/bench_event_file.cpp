// The event file codec on a sector of 1,000,000 events (14 MB): the statistics scan and the
// rewrite, against copies of the same file in the same run: a plain read-and-write copy in this
// process, the cp command, and the cp command followed by a sync of the copy. The rewrite reads
// the file twice and writes it once, then syncs it, so a few copies' worth is what it should
// cost. cp may let the kernel copy the blocks itself (copy_file_range) and does not sync.
//
// The same file as a table: rovan-tool's export-events and import-events, run in this process
// through runTool as the command line runs them, as CSV (argument 0) and JSON (1). The export
// reads the file once and writes and syncs a text about three times its size; the import reads
// that text, writes the file anew and syncs it, and takes the run's backup copy first.
#include "base/random.h"
#include "bench_support.h"
#include "formats/event_file.h"
#include "tool/tool.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int EVENT_COUNT = 1000000;

// The folder with s1/EVENTS.PC, made once for the run and removed at its end.
struct BenchGame {
    std::string folder;
    std::string events;

    BenchGame() {
        char pattern[] = "/tmp/rovan_bench_events_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        ::mkdir((folder + "/s1").c_str(), 0755);
        events = folder + "/s1/EVENTS.PC";
        FILE* file = std::fopen(events.c_str(), "wb");
        if (file == nullptr) {
            std::abort();
        }
        for (int i = 0; i < EVENT_COUNT; ++i) {
            const int16_t words[rovan::EVENT_WORD_COUNT] = {
                static_cast<int16_t>(i % 30000),        static_cast<int16_t>(i % 5),
                static_cast<int16_t>(1 + i % 40),       static_cast<int16_t>(i % 300),
                static_cast<int16_t>(i % 200),          static_cast<int16_t>((i * 7) % 200),
                static_cast<int16_t>(1 + (i * 3) % 30),
            };
            uint8_t bytes[rovan::EVENT_RECORD_BYTES] = {};
            for (int w = 0; w < rovan::EVENT_WORD_COUNT; ++w) {
                bytes[2 * static_cast<size_t>(w)] =
                    static_cast<uint8_t>(static_cast<uint16_t>(words[w]) & 0xFF);
                bytes[2 * static_cast<size_t>(w) + 1] =
                    static_cast<uint8_t>(static_cast<uint16_t>(words[w]) >> 8);
            }
            std::fwrite(bytes, 1, sizeof bytes, file);
        }
        const uint8_t marker[rovan::EVENT_END_MARKER_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::fwrite(marker, 1, sizeof marker, file);
        std::fclose(file);
    }
    ~BenchGame() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;
};

BenchGame& benchGame() {
    static BenchGame game;
    return game;
}

constexpr int64_t FILE_BYTES =
    int64_t{EVENT_COUNT} * rovan::EVENT_RECORD_BYTES + rovan::EVENT_END_MARKER_BYTES;

void BM_EventStatistics1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    rovan::EventStatistics statistics{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rovan::readEventStatistics(game.folder.c_str(), 0, statistics));
        benchmark::DoNotOptimize(statistics);
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventStatistics1M)->Unit(benchmark::kMillisecond);

void BM_EventRewrite1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const rovan::SectorModifications modifications = {{10, 10, 10, 1, -1, 1, -1}};
    rovan::GameDirectory directory{game.folder};
    for (auto _ : state) {
        if (!rovan::rewriteEventFile(directory, 0, modifications).ok()) {
            state.SkipWithError("rewrite failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventRewrite1M)->Unit(benchmark::kMillisecond);

// What cp does: read the file in large blocks and write them to a new file.
constexpr size_t COPY_BLOCK_BYTES = size_t{128} * 1024;

void BM_EventFileCopy1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const std::string target = game.folder + "/s1/COPY.PC";
    auto buffer = std::make_unique<uint8_t[]>(COPY_BLOCK_BYTES);
    for (auto _ : state) {
        FILE* in = std::fopen(game.events.c_str(), "rb");
        FILE* out = std::fopen(target.c_str(), "wb");
        if (in == nullptr || out == nullptr) {
            state.SkipWithError("copy failed");
            break;
        }
        size_t got = 0;
        while ((got = std::fread(buffer.get(), 1, COPY_BLOCK_BYTES, in)) > 0) {
            std::fwrite(buffer.get(), 1, got, out);
        }
        std::fclose(in);
        std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventFileCopy1M)->Unit(benchmark::kMillisecond);

extern "C" char** environ;

// Runs `cp source target` and waits for it; returns whether it succeeded.
bool runCp(const std::string& source, const std::string& target) {
    std::string command = "cp";
    char* argv[] = {command.data(), const_cast<char*>(source.c_str()),
                    const_cast<char*>(target.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cp command itself; its time is in another process, so compare wall times.
void BM_EventFileCpCommand1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const std::string target = game.folder + "/s1/COPY.PC";
    for (auto _ : state) {
        if (!runCp(game.events, target)) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventFileCpCommand1M)->Unit(benchmark::kMillisecond);

// The cp command, then a sync of the copy: the same safety the rewrite gives its output.
void BM_EventFileCpCommandSynced1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const std::string target = game.folder + "/s1/COPY.PC";
    for (auto _ : state) {
        const int descriptor = runCp(game.events, target) ? ::open(target.c_str(), O_RDONLY) : -1;
        const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!synced) {
            state.SkipWithError("cp or sync failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventFileCpCommandSynced1M)->Unit(benchmark::kMillisecond);

std::vector<std::string> tableArguments(const BenchGame& game, bool json,
                                        const std::string& command, const std::string& table) {
    std::vector<std::string> args = {command, game.folder, "1", table};
    if (json && command == "export-events") {
        args.emplace_back("--json");
    }
    if (command == "import-events") {
        args.insert(args.end(), {"--backups", game.folder + "/backups"});
    }
    return args;
}

void BM_EventTableExport1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const bool json = state.range(0) != 0;
    const auto args =
        tableArguments(game, json, "export-events", game.folder + (json ? "/t.json" : "/t.csv"));
    for (auto _ : state) {
        if (bench::runToolWith(args) != rovan::TOOL_EXIT_OK) {
            state.SkipWithError("export-events failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventTableExport1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Imports alternate between the file's own table and one with a word changed, so that each
// writes EVENTS.PC (a table of what the file holds writes nothing).
void BM_EventTableImport1M(benchmark::State& state) {
    const BenchGame& game = benchGame();
    const bool json = state.range(0) != 0;
    const std::string table = game.folder + (json ? "/own.json" : "/own.csv");
    const std::string other = game.folder + (json ? "/other.json" : "/other.csv");
    if (bench::runToolWith(tableArguments(game, json, "export-events", table)) !=
        rovan::TOOL_EXIT_OK) {
        state.SkipWithError("export-events failed");
        return;
    }
    // The first event's position, the first number of the text, one more.
    FILE* in = std::fopen(table.c_str(), "rb");
    std::string text;
    char block[65536];
    size_t got = 0;
    while (in != nullptr && (got = std::fread(block, 1, sizeof block, in)) > 0) {
        text.append(block, got);
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    const size_t digits = text.find_first_of("0123456789", text.find('\n'));
    const size_t end = text.find_first_not_of("0123456789", digits);
    text.replace(digits, end - digits,
                 std::to_string(std::stoi(text.substr(digits, end - digits)) + 1));
    FILE* out = std::fopen(other.c_str(), "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        std::abort();
    }
    std::fclose(out);
    const auto own = tableArguments(game, json, "import-events", table);
    const auto changed = tableArguments(game, json, "import-events", other);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (bench::runToolWith(flip ? changed : own) != rovan::TOOL_EXIT_OK) {
            state.SkipWithError("import-events failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_EventTableImport1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
