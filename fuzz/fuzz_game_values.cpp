// The block of 24 game values read from any bytes, of any length: values the bytes do not
// reach read as 0, and a whole block encodes back to the same bytes.
#include "gamevalues/game_values.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const rovan::GameValues values = rovan::decodeGameValues(data, size);
    if (size >= rovan::GAME_VALUES_BYTES) {
        const auto bytes = rovan::encodeGameValues(values);
        if (std::memcmp(bytes.data(), data, bytes.size()) != 0) {
            std::abort();
        }
    } else {
        for (size_t i = size / 2; i < values.size(); ++i) {
            if (values[i] != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
