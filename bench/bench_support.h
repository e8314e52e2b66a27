// What several benchmarks share.
#pragma once

#include "tool/tool.h"
#include "ui/display.h"
#include "ui/headless/headless.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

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

// Runs rovan-tool in this process with these arguments after its name, its output and error
// streams thrown away; returns its exit status.
inline int runToolWith(std::vector<std::string> args) {
    static FILE* const sink = std::fopen("/dev/null", "w");
    args.insert(args.begin(), "rovan-tool");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return rovan::runTool(static_cast<int>(argv.size()), argv.data(), sink, sink);
}

} // namespace bench
