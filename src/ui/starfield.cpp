#include "ui/starfield.h"
#include "base/random.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/keyboard.h"

namespace rovan {
namespace {

constexpr int PHASE_LIMIT = 95;

Starfield field;

int starColour(int16_t speed) {
    if (speed <= 38) {
        return 8; // dark grey
    }
    if (speed <= 57) {
        return 7; // light grey
    }
    return 15; // white
}

int16_t draw(int modulus) {
    return static_cast<int16_t>(randomNext() % modulus);
}

void placeStars() {
    for (Star& star : field.stars) {
        star.speed = draw(96);
        star.x = draw(320);
        star.y = draw(200);
        star.shown = displayGetPixel(star.x, star.y) == 0;
        star.phase = static_cast<int16_t>(draw(96) + 1);
    }
    field.placed = true;
}

} // namespace

void starfieldStep(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    if (clockTicks() == field.lastTick) {
        return;
    }
    field.lastTick = clockTicks();

    if (!field.placed) {
        placeStars();
    }

    auto spared = [&](int x, int y) { return x1 <= x && x <= x2 && y1 <= y && y <= y2; };

    for (Star& star : field.stars) {
        if (star.x > 320) {
            // Back in at the left, on a random row, speed + 0 to 49 pixels before the edge.
            int16_t a = static_cast<int16_t>(draw(96) / 2);
            int16_t b = static_cast<int16_t>(draw(96) / 2);
            star.speed = static_cast<int16_t>(a + b + 1);
            star.x = static_cast<int16_t>(-draw(50) - star.speed);
            star.y = draw(200);
            star.shown = false;
            star.phase = 0;
            continue;
        }
        star.phase = static_cast<int16_t>(star.phase + star.speed);
        if (star.phase <= PHASE_LIMIT) {
            continue;
        }
        star.phase = static_cast<int16_t>(star.phase - PHASE_LIMIT);

        // A star keeps its shown flag from screen to screen; a screen that drew over it since
        // has taken the pixel, and the star moves on without touching it.
        if (star.shown && !spared(star.x, star.y)) {
            displayEraseStar(star.x, star.y);
        }
        star.x = static_cast<int16_t>(star.x + 2);
        if (displayGetPixel(star.x, star.y) != 0 || spared(star.x, star.y)) {
            star.shown = false;
        } else {
            star.shown = true;
            displayDrawStar(star.x, star.y, starColour(star.speed));
        }
    }
}

int16_t waitKeyWithStars(int x1, int y1, int x2, int y2) {
    int16_t key = KEY_NONE;
    do {
        key = pollKey();
        starfieldStep(static_cast<uint16_t>(x1), static_cast<uint16_t>(y1),
                      static_cast<uint16_t>(x2), static_cast<uint16_t>(y2));
    } while (key == KEY_NONE);
    return key;
}

const Starfield& starfield() {
    return field;
}

void starfieldReset() {
    field = Starfield{};
}

} // namespace rovan
