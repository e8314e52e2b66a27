// What the two minimal SDL programs of the benchmarks (minimal_sdl_loop, minimal_changed_rows)
// share: the moving stars of their picture, their command line and the display's refresh.
#pragma once

#include <SDL.h>

#include "ui/platform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace rovan::minimal {

inline constexpr int STAR_COUNT = 50;
inline constexpr uint64_t STEP_MS = 10;
// A display that does not say its refresh rate is taken to run at 60 Hz.
inline constexpr int FALLBACK_REFRESH_HZ = 60;
// After a stall (a suspended process) the stars jump ahead instead of racing to catch up.
inline constexpr uint64_t MAX_CATCH_UP_MS = 1000;
inline constexpr int MAX_SCALE = 8;
inline constexpr long MAX_SECONDS = 86400;

struct Options {
    bool busy = false;        // --busy, where the program takes it
    int scale = 1;            // the window is 320 x 200 times this
    uint64_t duration_ms = 0; // 0: until Esc or the window is closed
};

struct Star {
    int x = 0;
    int y = 0;
    int speed_px = 1; // per step
    uint8_t colour = 0;
};

struct Stars {
    std::array<Star, STAR_COUNT> stars{};
    std::minstd_rand random{1};
};

// Slow stars are dark grey, faster ones light grey, the fastest white: a sense of depth.
inline constexpr std::array<uint8_t, 3> STAR_COLOURS = {8, 7, 15};

inline int randomBelow(Stars& field, int limit) {
    return static_cast<int>(field.random() % static_cast<uint32_t>(limit));
}

inline void placeStar(Stars& field, Star& star, int x) {
    star.x = x;
    star.y = randomBelow(field, SCREEN_HEIGHT_PX);
    star.speed_px = 1 + randomBelow(field, 3);
    star.colour = STAR_COLOURS[static_cast<size_t>(star.speed_px - 1)];
}

inline uint8_t& pixelAt(uint8_t* frame, const Star& star) {
    return frame[static_cast<ptrdiff_t>(star.y) * SCREEN_WIDTH_PX + star.x];
}

inline void startStars(Stars& field, uint8_t* frame) {
    for (Star& star : field.stars) {
        placeStar(field, star, randomBelow(field, SCREEN_WIDTH_PX));
        pixelAt(frame, star) = star.colour;
    }
}

inline void stepStars(Stars& field, uint8_t* frame) {
    for (Star& star : field.stars) {
        pixelAt(frame, star) = 0;
        const int x = star.x + star.speed_px;
        if (x >= SCREEN_WIDTH_PX) {
            placeStar(field, star, 0);
        } else {
            star.x = x;
        }
        pixelAt(frame, star) = star.colour;
    }
}

// Runs the steps that are due by now_ms, one a hundredth of a second; returns whether any was.
inline bool stepStarsDue(Stars& field, uint8_t* frame, uint64_t& nextStep_ms, uint64_t now_ms) {
    if (now_ms >= nextStep_ms + MAX_CATCH_UP_MS) {
        nextStep_ms = now_ms;
    }
    bool stepped = false;
    while (now_ms >= nextStep_ms) {
        stepStars(field, frame);
        stepped = true;
        nextStep_ms += STEP_MS;
    }
    return stepped;
}

// The time to wait for events: until the next step, or the refresh slot of a present that
// waits for it.
inline int waitTimeout_ms(uint64_t now_ms, uint64_t nextStep_ms, bool presentWaits,
                          uint64_t slot_ms) {
    const uint64_t wake_ms = presentWaits ? std::min(nextStep_ms, slot_ms) : nextStep_ms;
    return wake_ms > now_ms ? static_cast<int>(wake_ms - now_ms) : 0;
}

inline bool parsePositive(const char* text, long limit, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value > 0 && value <= limit;
}

// --scale N and --seconds N, and --busy where busyAllowed.
inline bool parseOptions(int argc, char** argv, bool busyAllowed, Options& options) {
    for (int i = 1; i < argc; ++i) {
        long value = 0;
        if (busyAllowed && std::strcmp(argv[i], "--busy") == 0) {
            options.busy = true;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            if (!parsePositive(argv[++i], MAX_SCALE, value)) {
                return false;
            }
            options.scale = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            if (!parsePositive(argv[++i], MAX_SECONDS, value)) {
                return false;
            }
            options.duration_ms = static_cast<uint64_t>(value) * 1000;
        } else {
            return false;
        }
    }
    return true;
}

inline uint64_t refreshInterval_ms(SDL_Window* window) {
    SDL_DisplayMode mode{};
    int refresh_hz = FALLBACK_REFRESH_HZ;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_hz = mode.refresh_rate;
    }
    return static_cast<uint64_t>((1000 + refresh_hz - 1) / refresh_hz);
}

} // namespace rovan::minimal
