/*
 * Copies a format into a bounded buffer, turning "%%" into "%" and only the first "%s" into the
 * argument, with a null format or argument read as empty; a later "%s" and every other character
 * pass through unchanged, and the result always ends in a zero.
 */
#include "ui/message_format.h"

namespace rovan {

size_t formatMessage(char* out, size_t outSize, const char* format, const char* argument) {
    if (out == nullptr || outSize == 0) {
        return 0;
    }
    const char* source = format != nullptr ? format : "";
    const char* substitute = argument != nullptr ? argument : "";
    const size_t limit = outSize - 1;
    size_t length = 0;
    bool substituted = false;

    auto put = [&](char c) {
        if (length < limit) {
            out[length++] = c;
        }
    };

    while (*source != '\0' && length < limit) {
        if (source[0] == '%' && source[1] == '%') {
            put('%');
            source += 2;
        } else if (source[0] == '%' && source[1] == 's' && !substituted) {
            // The argument is cut at the buffer's end too: with outSize 4, format "a%sb" and
            // argument "xyz", the buffer gets "axy" and 3 is returned.
            for (const char* s = substitute; *s != '\0' && length < limit; ++s) {
                put(*s);
            }
            substituted = true;
            source += 2;
        } else {
            put(*source);
            ++source;
        }
    }
    out[length] = '\0';
    return length;
}

} // namespace rovan
