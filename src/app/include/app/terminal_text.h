// Catalogue texts are in code page 437, the character set of the PC's text mode. A terminal
// today expects UTF-8, so texts written there are converted on the way out.
#pragma once

#include <cstdio>

namespace rovan {

// Writes `text` to `stream`: bytes 1 to 127 as they are, bytes 128 to 255 as the UTF-8 form of
// the code page 437 character they stand for. Adds no line end. Does nothing for nullptr.
void writeTerminalText(FILE* stream, const char* text);

} // namespace rovan
