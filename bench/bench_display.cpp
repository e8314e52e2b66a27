// What the display driver's primitives cost on the headless back end's frame: the largest
// filled box, long lines and a clear, each a whole frame's worth of pixels or close to it.
#include "bench_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using bench::enterGraphics;

void BM_DisplayBoxFilledFullScreen(benchmark::State& state) {
    if (!enterGraphics(state)) {
        return;
    }
    int colour = 1;
    for (auto _ : state) {
        rovan::displayBox(0, 0, 319, 199, colour, 1);
        colour = (colour + 1) & 0xFF;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 200);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_DisplayBoxFilledFullScreen);

// Per iteration the two full diagonals, a full row and a full column: 1160 pixels.
void BM_DisplayLineFullLength(benchmark::State& state) {
    if (!enterGraphics(state)) {
        return;
    }
    int colour = 1;
    for (auto _ : state) {
        rovan::displayLine(0, 0, 319, 199, colour);
        rovan::displayLine(319, 0, 0, 199, colour);
        rovan::displayLine(0, 100, 319, 100, colour);
        rovan::displayLine(160, 0, 160, 199, colour);
        colour = (colour + 1) & 0xFF;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_DisplayLineFullLength);

// The same four lines with both ends far off the screen, so that clipping is part of the cost.
void BM_DisplayLineClipped(benchmark::State& state) {
    if (!enterGraphics(state)) {
        return;
    }
    int colour = 1;
    for (auto _ : state) {
        rovan::displayLine(-3200, -2000, 3519, 2199, colour);
        rovan::displayLine(3519, -2000, -3200, 2199, colour);
        rovan::displayLine(-5000, 100, 5000, 100, colour);
        rovan::displayLine(160, -5000, 160, 5000, colour);
        colour = (colour + 1) & 0xFF;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_DisplayLineClipped);

void BM_DisplayClearFullScreen(benchmark::State& state) {
    if (!enterGraphics(state)) {
        return;
    }
    int colour = 1;
    for (auto _ : state) {
        rovan::displayClear(colour);
        colour = (colour + 1) & 0xFF;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 200);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_DisplayClearFullScreen);

} // namespace
