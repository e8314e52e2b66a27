// The field of 50 stars that drifts to the right across the black parts of the screen while a
// screen waits for a key, sparing the screen's own window.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int STAR_COUNT = 50;

struct Star {
    int16_t x = 0; // negative before the star enters the screen at the left
    int16_t y = 0;
    int16_t speed = 0;  // 0 to 95: how often the star moves and how bright it is
    bool shown = false; // drawn at (x, y); erased when it moves on
    int16_t phase = 0;  // the star moves when this passes 95

    // Member by member: the padding bytes hold no value.
    bool operator==(const Star&) const = default;
};

struct Starfield {
    Star stars[STAR_COUNT] = {};
    bool placed = false;
    int32_t lastTick = 0;

    bool operator==(const Starfield&) const = default;
};

// One step of the run's starfield, at most one per hundredth of a second; (x1, y1)-(x2, y2),
// corners inclusive, is the rectangle to spare.
void starfieldStep(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);

// The waiting loop of a screen: polls the keyboard and runs one starfield step after every
// poll, sparing (x1, y1)-(x2, y2), until a key comes; returns its key code.
int16_t waitKeyWithStars(int x1, int y1, int x2, int y2);

// The run's starfield, for tests.
const Starfield& starfield();
void starfieldReset();

} // namespace rovan
