// The modal box for errors and confirmations.
#pragma once

#include "ui/message_format.h"

#include <cstdint>

namespace rovan {

inline constexpr int MESSAGE_BOX_X = 61;
inline constexpr int MESSAGE_BOX_Y = 88;
inline constexpr int MESSAGE_BOX_WIDTH_PX = 200;
inline constexpr int MESSAGE_BOX_HEIGHT_PX = 45;

inline constexpr int ACCENT_CONFIRMATION = 2;
inline constexpr int ACCENT_ERROR = 4;
inline constexpr int ACCENT_WRONG_DIRECTORY = 5;

// The shared buffer that callers format a message into before they show it.
extern char messageBuffer[MESSAGE_BUFFER_SIZE];

// Shows text in a 200 x 45 box at (x, y) over the screen, waits for one key and puts back what
// was under the box. Returns 1 when the screen was put back, 0 when it could not be saved.
int messageBox(const char* text, int accentColour, int x, int y);

// The same box, waiting until one of the `count` keys in `answers` is pressed (every other key is
// passed over); returns that key.
int16_t questionBox(const char* text, int accentColour, int x, int y, const int16_t* answers,
                    int count);

// The same box, closed by any key as messageBox's is; returns that key.
int16_t keyBox(const char* text, int accentColour, int x, int y);

// Formats `format`, a text with one "%s" where a file's path goes, with `path` into
// messageBuffer so that the whole text fits inside the box. A path that fits as it is gives
// exactly what formatMessage gives. A longer one has its lines broken at "/" where it can, and
// when it still takes more lines than the text leaves it, is shortened in the middle with
// "...", keeping the start (the game directory's) and the end (the folder and the file name).
void formatBoxMessage(const char* format, const char* path);

} // namespace rovan
