// The value save on an executable of 120 KB, as the game's is: the whole file is written anew,
// synced and renamed over the old one, under the game directory's lock. Its reference, in the
// same run, writes the 48 bytes in place and syncs the file, which is all an in-place patch
// costs; the ratio of the two wall times is the price of a save that can never tear the file.
#include "formats/game_values.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t EXECUTABLE_BYTES = size_t{120} * 1024;

// The folder with XENON2.EXE, made once for the run and removed at its end.
struct BenchExecutable {
    std::string folder;
    std::string path;

    BenchExecutable() {
        char pattern[] = "/tmp/rovan_bench_values_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        path = folder + "/XENON2.EXE";
        std::vector<uint8_t> bytes(EXECUTABLE_BYTES);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::abort();
        }
        std::fclose(file);
    }
    ~BenchExecutable() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    BenchExecutable(const BenchExecutable&) = delete;
    BenchExecutable& operator=(const BenchExecutable&) = delete;
};

BenchExecutable& benchExecutable() {
    static BenchExecutable executable;
    return executable;
}

rovan::GameValues sampleValues(uint16_t base) {
    rovan::GameValues values{};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint16_t>(base + 100 * i);
    }
    return values;
}

void BM_GameValuesSave(benchmark::State& state) {
    const BenchExecutable& executable = benchExecutable();
    uint16_t base = 0;
    rovan::GameDirectory directory{executable.folder};
    for (auto _ : state) {
        if (!rovan::writeGameValues(directory, rovan::allGameValues(sampleValues(++base))).ok()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_GameValuesSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameValuesInPlace(benchmark::State& state) {
    const BenchExecutable& executable = benchExecutable();
    uint16_t base = 0;
    for (auto _ : state) {
        const auto block = rovan::encodeGameValues(sampleValues(++base));
        FILE* file = std::fopen(executable.path.c_str(), "rb+");
        if (file == nullptr || std::fseek(file, rovan::GAME_VALUES_OFFSET, SEEK_SET) != 0 ||
            std::fwrite(block.data(), 1, block.size(), file) != block.size() ||
            std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
            state.SkipWithError("in-place write failed");
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}
BENCHMARK(BM_GameValuesInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
