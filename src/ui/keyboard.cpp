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

void waitKey() {
    if (platformReadKey(true) == 0) {
        platformReadKey(true);
    }
}

} // namespace rovan
