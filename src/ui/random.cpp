#include "ui/random.h"

namespace rovan {
namespace {

uint32_t next = 1;

} // namespace

int randomNext() {
    // Only bits 16 to 30 of the state reach the result, so 32-bit arithmetic gives the same
    // sequence as the standard's unsigned long on any machine.
    next = next * 1103515245u + 12345u;
    return static_cast<int>((next / 65536u) % 32768u);
}

uint32_t randomGetState() {
    return next;
}

void randomSetState(uint32_t state) {
    next = state;
}

} // namespace rovan
