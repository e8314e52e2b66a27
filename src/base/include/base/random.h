// The run's one pseudo-random generator, shared by the starfield and the event file rewrite.
// It is the portable generator printed in the C standard and is never seeded, so every run on
// every machine draws the same sequence.
#pragma once

#include <cstdint>

namespace rovan {

inline constexpr int RANDOM_MAX = 32767;

namespace detail {
inline uint32_t randomState = 1;
} // namespace detail

// The next number, 0 to 32767. Defined here so that loops drawing once per record (the event
// file rewrite) can have it inlined.
inline int randomNext() {
    // Only bits 16 to 30 of the state reach the result, so 32-bit arithmetic gives the same
    // sequence as the standard's unsigned long on any machine.
    detail::randomState = detail::randomState * 1103515245u + 12345u;
    return static_cast<int>((detail::randomState / 65536u) % 32768u);
}

// The generator's state, for tests that start from a known point (the run starts at 1).
inline uint32_t randomGetState() {
    return detail::randomState;
}
inline void randomSetState(uint32_t state) {
    detail::randomState = state;
}

} // namespace rovan
