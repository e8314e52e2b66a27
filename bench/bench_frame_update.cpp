// What the window back end spends on its side of a present, without the display: drawing the
// whole frame into a 1280 x 800 window image (scale 4, as after Page Up in the map editor, which
// changes most of the picture), and finding and drawing the changes of one star step (50 stars,
// each erased and drawn one pixel on). Each is compared with the 64000-byte copy of the same run.
#include "base/vga_palette.h"
#include "ui/frame_update.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 800;

struct Window {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{WINDOW_WIDTH} * WINDOW_HEIGHT);
    rovan::PixelTarget target() {
        return rovan::PixelTarget{reinterpret_cast<uint8_t*>(pixels.data()), WINDOW_WIDTH * 4,
                                  WINDOW_WIDTH, WINDOW_HEIGHT, rovan::vgaPalette().xrgb};
    }
};

std::vector<uint8_t> patternFrame() {
    std::vector<uint8_t> frame(rovan::VIDEO_MEMORY_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>((i * 7 + i / 320) % 256);
    }
    return frame;
}

void BM_DrawWholeFrameScale4(benchmark::State& state) {
    const rovan::FrameLayout layout =
        rovan::layoutFor(rovan::computeViewport(WINDOW_WIDTH, WINDOW_HEIGHT, false));
    const std::vector<uint8_t> frame = patternFrame();
    Window window;
    for (auto _ : state) {
        const rovan::WindowRect r =
            rovan::drawFrameRows(frame.data(), layout, 0, rovan::SCREEN_WIDTH_PX, 0,
                                 static_cast<int>(layout.rows.size()), window.target());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawWholeFrameScale4);

void BM_StarStepScale4(benchmark::State& state) {
    const rovan::FrameLayout layout =
        rovan::layoutFor(rovan::computeViewport(WINDOW_WIDTH, WINDOW_HEIGHT, false));
    std::vector<uint8_t> shown(rovan::VIDEO_MEMORY_BYTES, 0);
    std::vector<uint8_t> current = shown;
    for (int star = 0; star < 50; ++star) {
        const size_t at = size_t{static_cast<unsigned>(star * 4 + 2)} * rovan::SCREEN_WIDTH_PX +
                          static_cast<size_t>((star * 37) % 300);
        shown[at] = 15;
        current[at + 1] = 15;
    }
    Window window;
    std::vector<rovan::FrameSpan> spans(rovan::FRAME_SPANS_MAX);
    std::vector<rovan::WindowRect> rects(rovan::FRAME_SPANS_MAX);
    for (auto _ : state) {
        const int count = rovan::findChangedSpans(shown.data(), current.data(), spans.data());
        int rectCount = 0;
        for (int i = 0; i < count; ++i) {
            const rovan::WindowRect r = rovan::drawSpan(
                current.data(), layout, spans[static_cast<size_t>(i)], window.target());
            rectCount = rovan::addWindowRect(rects.data(), rectCount, r);
        }
        benchmark::DoNotOptimize(rectCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StarStepScale4);

} // namespace
