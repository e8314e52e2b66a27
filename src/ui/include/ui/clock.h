// The program's two clocks.
#pragma once

#include <cstdint>

namespace rovan {

// Hundredths of a second since the program started.
int32_t clockTicks();

// The wall clock in whole seconds.
int64_t clockSeconds();

} // namespace rovan
