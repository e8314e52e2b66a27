// What several benchmarks share.
#pragma once

#include "ui/display.h"
#include "ui/headless/headless.h"

#include <benchmark/benchmark.h>

namespace bench {

// A fresh headless frame in the 320 x 200 mode; the benchmark is skipped when that fails.
inline bool enterGraphics(benchmark::State& state) {
    rovan::headlessReset();
    if (rovan::displaySetMode(rovan::DISPLAY_MODE_320x200_256) != 1) {
        state.SkipWithError("cannot enter the 320 x 200 mode");
        return false;
    }
    return true;
}

} // namespace bench
