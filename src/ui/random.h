// The run's one pseudo-random generator, shared by the starfield and the event file rewrite.
// It is the portable generator printed in the C standard and is never seeded, so every run on
// every machine draws the same sequence.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int RANDOM_MAX = 32767;

// The next number, 0 to 32767.
int randomNext();

// The generator's state, for tests that start from a known point (the run starts at 1).
uint32_t randomGetState();
void randomSetState(uint32_t state);

} // namespace rovan
