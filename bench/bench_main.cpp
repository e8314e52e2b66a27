// The benchmarks' entry point. After the usual console report it prints each benchmark's time as
// a multiple of BM_Copy64000, a plain copy of one 64000-byte frame measured in the same run, so
// that figures from different machines and loads can be compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t FRAME_BYTES = size_t{320} * 200;
constexpr const char* BASELINE_NAME = "BM_Copy64000";

// Benchmarks that do the same work in two ways: the first one's time is also printed as a
// multiple of the second one's, in CPU time, or in wall time where the reference runs in
// another process or waits for the disk.
struct ComparedPair {
    const char* name = "";
    const char* reference = "";
    bool wallTime = false;
};
constexpr ComparedPair COMPARED_PAIRS[] = {
    {.name = "BM_DecodePictureRovan", .reference = "BM_DecodePictureGiflib"},
    {.name = "BM_EventRewrite1M", .reference = "BM_EventFileCopy1M"},
    {.name = "BM_EventStatistics1M", .reference = "BM_EventFileCopy1M"},
    {.name = "BM_EventRewrite1M", .reference = "BM_EventFileCopy1M", .wallTime = true},
    {.name = "BM_EventRewrite1M", .reference = "BM_EventFileCpCommand1M", .wallTime = true},
    {.name = "BM_EventRewrite1M", .reference = "BM_EventFileCpCommandSynced1M", .wallTime = true},
    {.name = "BM_EventTableExport1M/0/real_time",
     .reference = "BM_EventFileCopy1M",
     .wallTime = true},
    {.name = "BM_EventTableImport1M/0/real_time",
     .reference = "BM_EventFileCopy1M",
     .wallTime = true},
    {.name = "BM_EventTableExport1M/1/real_time",
     .reference = "BM_EventFileCopy1M",
     .wallTime = true},
    {.name = "BM_EventTableImport1M/1/real_time",
     .reference = "BM_EventFileCopy1M",
     .wallTime = true},
    {.name = "BM_EventTableExport1M/0/real_time",
     .reference = "BM_EventFileCpCommandSynced1M",
     .wallTime = true},
    {.name = "BM_EventTableImport1M/0/real_time",
     .reference = "BM_EventFileCpCommandSynced1M",
     .wallTime = true},
    {.name = "BM_GameValuesSave/real_time",
     .reference = "BM_GameValuesInPlace/real_time",
     .wallTime = true},
    {.name = "BM_ToolRenderMap/real_time",
     .reference = "BM_ToolRenderMapSyncedCopy/real_time",
     .wallTime = true},
    {.name = "BM_ToolExportMap/real_time",
     .reference = "BM_ToolExportMapSyncedCopy/real_time",
     .wallTime = true},
    {.name = "BM_ToolImportMapZstd/real_time",
     .reference = "BM_ToolImportMapSyncedCopy/real_time",
     .wallTime = true},
};

void BM_Copy64000(benchmark::State& state) {
    std::vector<uint8_t> source(FRAME_BYTES);
    std::vector<uint8_t> target(FRAME_BYTES);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 13 + i / 320);
    }
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FRAME_BYTES));
}
BENCHMARK(BM_Copy64000);

// CPU and wall seconds per iteration of one benchmark, summed over its repetitions.
struct Measured {
    std::string name;
    double totalSeconds = 0.0;
    double totalWallSeconds = 0.0;
    int runs = 0;

    double seconds(bool wallTime) const {
        return (wallTime ? totalWallSeconds : totalSeconds) / runs;
    }
};

// The console report, keeping what each benchmark measured for the ratios. The benchmark
// library only accepts reports through its reporter interface, hence the derived class.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Measured* entry = find(run.benchmark_name());
            if (entry == nullptr) {
                measured.push_back({.name = run.benchmark_name()});
                entry = &measured.back();
            }
            entry->totalSeconds += run.GetAdjustedCPUTime() / unit;
            entry->totalWallSeconds += run.GetAdjustedRealTime() / unit;
            entry->runs += 1;
        }
    }

    Measured* find(const std::string& name) {
        for (Measured& m : measured) {
            if (m.name == name) {
                return &m;
            }
        }
        return nullptr;
    }

    std::vector<Measured> measured;
};

void printRatios(RatioReporter& reporter) {
    const Measured* baseline = reporter.find(BASELINE_NAME);
    if (baseline == nullptr || baseline->totalSeconds <= 0.0) {
        std::printf("\nNo ratios: %s did not run.\n", BASELINE_NAME);
        return;
    }
    const double baselineSeconds = baseline->seconds(false);
    size_t width = 0;
    for (const Measured& m : reporter.measured) {
        width = std::max(width, m.name.size());
    }
    std::printf("\n");
    for (const Measured& m : reporter.measured) {
        std::printf("%-*s  ratio to 64000-byte copy: %.2f\n", static_cast<int>(width),
                    m.name.c_str(), m.seconds(false) / baselineSeconds);
    }
    for (const ComparedPair& pair : COMPARED_PAIRS) {
        const Measured* measured = reporter.find(pair.name);
        const Measured* reference = reporter.find(pair.reference);
        if (measured == nullptr || reference == nullptr ||
            reference->seconds(pair.wallTime) <= 0.0) {
            continue;
        }
        std::printf("%s / %s (%s): %.2f\n", pair.name, pair.reference,
                    pair.wallTime ? "wall time" : "CPU time",
                    measured->seconds(pair.wallTime) / reference->seconds(pair.wallTime));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Saves take a backup copy of each game file they change, by default into the user's own
    // backups, where the first copy of a file is kept for good: this run's copies go into a
    // folder of its own, removed at the end.
    char dataHome[] = "/tmp/rovan_bench_data_XXXXXX";
    if (::mkdtemp(dataHome) == nullptr || ::setenv("XDG_DATA_HOME", dataHome, 1) != 0) {
        std::perror("rovan_bench: a folder for the backup copies");
        return 1;
    }
    RatioReporter reporter(isatty(fileno(stdout)) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    printRatios(reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return 0;
}
