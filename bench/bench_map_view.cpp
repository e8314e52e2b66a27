// What the map editor's drawing costs: a full redraw of its window (20 x 10 tiles of 16 x 16
// through drawImage, as drawMapBlock does it) and the redraw after one cursor key (the cell
// left and the cell reached, and the cursor's outline). Each is compared with the 64000-byte
// copy of the same run; the picture itself is presented once per wait for a key, not per tile.
#include "bench_support.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/image.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int TILE_PX = 16;
constexpr int VIEW_COLUMNS = 20;
constexpr int VIEW_ROWS = 10;
constexpr uint16_t TILE_COUNT = 200;

rovan::ImageSet* makeTiles() {
    rovan::ImageSet* tiles = rovan::createImageSet(TILE_COUNT, TILE_PX, TILE_PX);
    if (tiles == nullptr) {
        return nullptr;
    }
    const size_t bytes = size_t{TILE_COUNT} * TILE_PX * TILE_PX;
    for (size_t i = 0; i < bytes; ++i) {
        tiles->pixels[i] = static_cast<uint8_t>((i * 7 + i / 256) % 16);
    }
    return tiles;
}

using bench::enterGraphics;

void BM_MapWindowFullRedraw(benchmark::State& state) {
    rovan::ImageSet* tiles = enterGraphics(state) ? makeTiles() : nullptr;
    if (tiles == nullptr) {
        return;
    }
    uint16_t first = 0;
    for (auto _ : state) {
        for (int row = 0; row < VIEW_ROWS; ++row) {
            for (int column = 0; column < VIEW_COLUMNS; ++column) {
                const auto tile =
                    static_cast<uint16_t>((first + row * VIEW_COLUMNS + column) % TILE_COUNT);
                rovan::drawImage(tiles, tile, column * TILE_PX, row * TILE_PX);
            }
        }
        first = static_cast<uint16_t>((first + 1) % TILE_COUNT);
        benchmark::ClobberMemory();
    }
    rovan::freeImageSet(tiles);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_MapWindowFullRedraw);

void BM_MapCursorKeyRedraw(benchmark::State& state) {
    rovan::ImageSet* tiles = enterGraphics(state) ? makeTiles() : nullptr;
    if (tiles == nullptr) {
        return;
    }
    int column = 0;
    for (auto _ : state) {
        const int next = (column + 1) % VIEW_COLUMNS;
        rovan::drawImage(tiles, static_cast<uint16_t>(column), column * TILE_PX, 5 * TILE_PX);
        rovan::drawImage(tiles, static_cast<uint16_t>(next), next * TILE_PX, 5 * TILE_PX);
        rovan::displayBox(next * TILE_PX, 5 * TILE_PX, next * TILE_PX + TILE_PX - 1,
                          6 * TILE_PX - 1, 10, 0);
        column = next;
        benchmark::ClobberMemory();
    }
    rovan::freeImageSet(tiles);
    rovan::displaySetMode(rovan::DISPLAY_MODE_OFF);
}
BENCHMARK(BM_MapCursorKeyRedraw);

} // namespace
