// rovan.dat: four stored image sets (font, button icons, value pictures, language flags) and
// then the title picture's LZW data. The file's bytes stay in memory, open as a stream, for the
// whole run, because the title picture is decoded from them each time it is drawn.
#pragma once

#include <string>

#include "ui/image.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace rovan {

struct DataFile {
    std::vector<uint8_t> bytes; // the whole file, which `file` reads
    FILE* file = nullptr;
    long titlePictureOffset = 0;
    // The screens take their icons from here each time they open: the editors and the
    // information pages their buttons', the settings dialog its flags. nullptr while not loaded.
    ImageSet* buttonIcons = nullptr;
    ImageSet* valueIcons = nullptr;
    ImageSet* flagIcons = nullptr;
};

// The run's data file (textFont is kept in ui/image.h).
DataFile& dataFile();

// Reads rovan.dat from the current folder and the four image sets from it. Returns 1, or 0
// after its message boxes: entry 2 when the file is missing or is not a regular file; entry 107
// when a read fails, the file is empty or a record is cut short or claims more than the file
// holds; entry 93 for a set of no images, and entry 93 after the box of the lack of memory (93
// or 94) when a set cannot be allocated. What an earlier load left is let go first, so the
// program can be run more than once in one process (the tests do).
int loadDataFile();

// Why the last loadDataFile failed, in one English line naming the file by its absolute path
// ("/home/u/.local/share/rovan/rovan.dat is damaged: its font (record 1) cannot be read"), for
// the terminal: the box may not be readable when the font is what failed. "" after a success.
const std::string& dataFileFault();

// Draws the title picture with its top left pixel at (x, y), decoding it from the open file.
// Needs a successful loadDataFile.
void drawTitlePicture(int x, int y);

// Frees the four image sets and closes the file. The program itself keeps them to the end of
// the run; tests and tools that load again call this.
void closeDataFile();

} // namespace rovan
