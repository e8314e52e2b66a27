/*
 * Ticks are platformMilliseconds() divided by ten and cut to 32 bits.
 */
#include "ui/clock.h"
#include "ui/platform.h"

namespace rovan {

int32_t clockTicks() {
    return static_cast<int32_t>(platformMilliseconds() / 10u);
}

int64_t clockSeconds() {
    return platformWallSeconds();
}

} // namespace rovan
