// The run's message catalogue, and its loading with the error lines a user reads on the
// terminal when a catalogue cannot be had.
#pragma once

#include "formats/catalogue.h"

#include <cstdint>
#include <cstdio>

namespace rovan {

// Reads the catalogue file `fileName` from the current folder into `out`. When it cannot be
// opened or is not a regular file, writes the error line of `language` to `err` and reads one
// character from `in` (the user presses a key after reading the line) before returning 0. A
// file that fails to read, or is damaged, gets an error line naming the file and the fault, and
// 0. `out` is changed only on success (1).
int loadCatalogue(MessageCatalogue& out, const char* fileName, uint8_t language, FILE* err,
                  FILE* in);

// Loads german.msg for language 1 and english.msg for any other, and replaces the texts of
// `catalogue` only when that succeeded, so a failed reload leaves the previous texts in use.
int reloadCatalogue(MessageCatalogue& catalogue, uint8_t language, FILE* err, FILE* in);

// The one catalogue of the run, which the screens read.
MessageCatalogue& programCatalogue();

// The text of an entry of the run's catalogue.
inline const char* programText(int entry) {
    return catalogueText(programCatalogue(), entry);
}

} // namespace rovan
