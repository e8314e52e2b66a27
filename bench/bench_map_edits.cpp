// What the map editor's new commands cost: one undo of a paste that covered the whole map (6000
// cells changed, taken back from the history) with the redo that restores it, one redraw of
// the overview (40 rows of 20 cells of 4 x 4 pixels, row numbers and frames), the fill of the
// whole map's area as the editor does it (the map kept as it was, the fill, the step recorded),
// and one drawing of the tile page (180 tiles of 200, the outline and the number). Each is
// compared with the 64000-byte copy of the same run. The work kept between openings is measured
// in bytes: after N single-cell edits in each of the five sectors, and after 20 edits of the
// whole map in each.
#include "app/map_edits.h"
#include "app/map_overview.h"
#include "app/tile_page.h"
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

void BM_FloodFillWholeMap(benchmark::State& state) {
    rovan::LevelMap map{};
    const rovan::CellRect wholeMap =
        rovan::cellRectBetween(0, 0, rovan::MAP_COLUMNS - 1, rovan::MAP_ROWS - 1);
    uint16_t tile = 1;
    for (auto _ : state) {
        rovan::MapHistory history;
        const rovan::LevelMap before = map;
        const std::vector<uint16_t> changed = rovan::floodFillCells(
            map, 7, 150, wholeMap, static_cast<uint16_t>(tile << rovan::MAP_TILE_SHIFT));
        const bool recorded = rovan::recordMapStep(history, before, map);
        benchmark::DoNotOptimize(recorded);
        if (changed.size() != static_cast<size_t>(rovan::MAP_CELL_COUNT)) {
            state.SkipWithError("the fill missed cells");
            return;
        }
        tile = static_cast<uint16_t>(3 - tile);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFillWholeMap);

void BM_TilePageDraw(benchmark::State& state) {
    if (!bench::enterGraphics(state)) {
        return;
    }
    constexpr uint16_t PAGE_SET_TILES = 200;
    rovan::ImageSet* tiles = rovan::createImageSet(PAGE_SET_TILES, 16, 16);
    if (tiles == nullptr) {
        state.SkipWithError("no memory for the tiles");
        return;
    }
    const size_t bytes = size_t{PAGE_SET_TILES} * 16 * 16;
    for (size_t i = 0; i < bytes; ++i) {
        tiles->pixels[i] = static_cast<uint8_t>((i * 7 + i / 256) % 16);
    }
    rovan::TilePage page = rovan::openTilePage(PAGE_SET_TILES, 0);
    for (auto _ : state) {
        rovan::drawTilePage(tiles, page);
        page.chosen = (page.chosen + 1) % rovan::TILE_PAGE_TILES;
        benchmark::ClobberMemory();
    }
    rovan::freeImageSet(tiles);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_TilePageDraw);

// Each iteration keeps, for each of the five sectors, a history of `edits` steps that change
// `cellsPerEdit` cells each; "bytes_held" is what the kept work then holds, a whole map on the
// clipboard included.
void keptWork(benchmark::State& state, int cellsPerEdit) {
    const auto edits = static_cast<int>(state.range(0));
    size_t held = 0;
    for (auto _ : state) {
        rovan::MapEditorWork work;
        rovan::LevelMap map{};
        for (int sector = 0; sector < rovan::SECTOR_COUNT; ++sector) {
            rovan::MapHistory history;
            for (int i = 0; i < edits; ++i) {
                const rovan::LevelMap before = map;
                const auto cell =
                    static_cast<uint16_t>(((i + sector) % 300 + 1) << rovan::MAP_TILE_SHIFT);
                if (cellsPerEdit == 1) {
                    map.cells[static_cast<size_t>(i) % map.cells.size()] = cell;
                } else {
                    map.cells.fill(cell);
                }
                (void)rovan::recordMapStep(history, before, map);
            }
            rovan::keepMapHistory(work, sector, std::move(history), rovan::FileStamp{});
        }
        work.clipboard = rovan::copyCells(
            map, rovan::cellRectBetween(0, 0, rovan::MAP_COLUMNS - 1, rovan::MAP_ROWS - 1));
        held = rovan::mapEditorWorkBytes(work);
        benchmark::DoNotOptimize(held);
    }
    state.counters["bytes_held"] = static_cast<double>(held);
}

void BM_KeptWorkSingleCellEdits(benchmark::State& state) {
    keptWork(state, 1);
}
BENCHMARK(BM_KeptWorkSingleCellEdits)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_KeptWorkWholeMapEdits(benchmark::State& state) {
    keptWork(state, rovan::MAP_CELL_COUNT);
}
BENCHMARK(BM_KeptWorkWholeMapEdits)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
