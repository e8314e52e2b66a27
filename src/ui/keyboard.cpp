#include "ui/keyboard.h"
#include "ui/platform.h"

namespace rovan {

int16_t pollKey() {
    int key = platformReadKey(false);
    if (key == 0) {
        // The keyboard delivers an extended key as 0 and then its scan code, which is already
        // waiting.
        key = platformReadKey(false);
    }
    return static_cast<int16_t>(key);
}

int16_t waitKey() {
    const int key = platformReadKey(true);
    return static_cast<int16_t>(key == 0 ? platformReadKey(true) : key);
}

} // namespace rovan
