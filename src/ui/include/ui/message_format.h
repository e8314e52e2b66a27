// Builds the texts of message boxes and labels from catalogue entries. Catalogue texts come from
// files outside the program, so they are never handed to printf: a "%n" or a second "%s" in a
// damaged catalogue must not read or write memory.
#pragma once

#include <cstddef>

namespace rovan {

// The size of the buffer that message box texts are formatted into (255 characters and the 0).
inline constexpr size_t MESSAGE_BUFFER_SIZE = 256;

// Copies `format` into `out`, putting `argument` (nullptr counts as "") in place of the first
// "%s" and a single "%" in place of each "%%". A later "%s", any other "%" sequence and a lone
// "%" at the end are copied as they stand. Writes at most outSize bytes including the
// terminating 0, cutting the text at outSize - 1 bytes, and always terminates it when outSize
// is above 0. Returns the length of the text written.
size_t formatMessage(char* out, size_t outSize, const char* format, const char* argument);

} // namespace rovan
