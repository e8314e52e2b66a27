// rovan.cfg: any bytes must load without writing outside the state, and what was loaded must
// encode again.
#include "shell/configuration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rovan::ProgramState state;
    rovan::parseConfiguration(data, size, state);
    const std::vector<uint8_t> bytes = rovan::encodeConfiguration(state);
    const size_t length = std::strlen(state.gameDirectory);
    if (bytes.size() != rovan::CONFIGURATION_FIXED_BYTES + length || state.language > 1) {
        std::abort();
    }
    return 0;
}
