// What the map editor's new commands cost: one undo of a paste that covered the whole map (6000
// cells changed, taken back from the history) with the redo that restores it, and one redraw of
// the overview (40 rows of 20 cells of 4 x 4 pixels, row numbers and frames). Each is compared
// with the 64000-byte copy of the same run.
#include "app/map_edits.h"
#include "app/map_overview.h"
#include "bench_support.h"
#include "ui/display.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint16_t TILE_COUNT = 300;

rovan::LevelMap numberedMap() {
    rovan::LevelMap map{};
    for (size_t i = 0; i < map.cells.size(); ++i) {
        map.cells[i] = static_cast<uint16_t>(((i * 7) % TILE_COUNT) << rovan::MAP_TILE_SHIFT);
    }
    return map;
}

void BM_UndoFullMapPaste(benchmark::State& state) {
    rovan::LevelMap map = numberedMap();
    rovan::LevelMap source{};
    for (size_t i = 0; i < source.cells.size(); ++i) {
        source.cells[i] =
            static_cast<uint16_t>(((i * 11 + 5) % TILE_COUNT) << rovan::MAP_TILE_SHIFT);
    }
    const rovan::CellBlock block = rovan::copyCells(
        source, rovan::cellRectBetween(0, 0, rovan::MAP_COLUMNS - 1, rovan::MAP_ROWS - 1));
    rovan::MapHistory history;
    const rovan::LevelMap before = map;
    rovan::pasteCells(map, block, 0, 0);
    if (!rovan::recordMapStep(history, before, map)) {
        state.SkipWithError("the paste changed nothing");
        return;
    }
    for (auto _ : state) {
        const auto* undone = rovan::undoMapStep(history, map);
        benchmark::DoNotOptimize(undone);
        benchmark::ClobberMemory();
        state.PauseTiming();
        (void)rovan::redoMapStep(history, map);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoFullMapPaste);

void BM_OverviewRedraw(benchmark::State& state) {
    if (!bench::enterGraphics(state)) {
        return;
    }
    rovan::ImageSet* tiles = rovan::createImageSet(TILE_COUNT, 16, 16);
    if (tiles == nullptr) {
        state.SkipWithError("no memory for the tiles");
        return;
    }
    const size_t bytes = size_t{TILE_COUNT} * 16 * 16;
    for (size_t i = 0; i < bytes; ++i) {
        tiles->pixels[i] = static_cast<uint8_t>((i * 7 + i / 256) % 16);
    }
    const std::vector<uint8_t> thumbnails = rovan::makeTileThumbnails(tiles);
    const rovan::LevelMap map = numberedMap();
    int top = 0;
    for (auto _ : state) {
        rovan::drawMapOverview(map, thumbnails, top, top + 15, 10, 3, top + 20);
        top = (top + 1) % rovan::MAP_OVERVIEW_TOP_LAST;
        benchmark::ClobberMemory();
    }
    rovan::freeImageSet(tiles);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_OverviewRedraw);

} // namespace
