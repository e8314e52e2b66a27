// What every shown frame costs: 64000 palette indices turned into 32-bit pixels.
#include "base/vga_palette.h"
#include "ui/platform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_ConvertFrame(benchmark::State& state) {
    std::vector<uint8_t> frame(rovan::VIDEO_MEMORY_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Each row gets its own pattern: i * 7 wraps at 256, and i / 320 adds the row number, so i
        // = 321 gives 2248, stored as 200.
        frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    std::vector<uint32_t> pixels(frame.size());
    for (auto _ : state) {
        rovan::convertFrame(frame.data(), pixels.data(), frame.size());
        // Marks the output as used and memory as written, so the conversion is not optimised away.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // Counts input bytes, one per palette index.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_ConvertFrame);

} // namespace
