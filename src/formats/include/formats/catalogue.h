// The message catalogue: the numbered texts that the screens show, read from german.msg or
// english.msg. The file holds a count (u16 LE), the size of the text block (u16 LE) and the
// block: count texts one after the other, each ended by a 0 byte.
#pragma once

#include "base/file_io.h"
#include "formats/program_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovan {

// The screens use entries 0 to 103, so a catalogue must hold at least this many.
inline constexpr int CATALOGUE_MIN_ENTRIES = 104;

// The entries that name a file ("%s": its path) when it cannot be opened or renamed.
inline constexpr int CATALOGUE_FILE_NOT_OPENED = 11;
inline constexpr int CATALOGUE_FILE_NOT_RENAMED = 12;

// Entries that catalogues made before them lack; the program then uses texts of its own.
inline constexpr int CATALOGUE_WRITE_INCOMPLETE = 104;     // "%s": the file's path
inline constexpr int CATALOGUE_EXECUTABLE_TOO_SHORT = 105; // "%s": the executable's path
inline constexpr int CATALOGUE_NO_TILES = 106;             // "%s": the tile file's path
inline constexpr int CATALOGUE_DATA_FILE_DAMAGED = 107;    // "%s": rovan.dat
inline constexpr int CATALOGUE_SAVE_BUSY = 108;            // "%s": the game directory
inline constexpr int CATALOGUE_BACKUP_FAILED = 109;        // "%s": the copy's path in backups
inline constexpr int CATALOGUE_ROW_NOT_INSERTED = 110;     // "%s": the last row's cells not empty
inline constexpr int CATALOGUE_MAP_HELP = 111;             // the map editor's keys (F1)
inline constexpr int CATALOGUE_FILE_CHANGED = 112;         // "%s": the file changed meanwhile
inline constexpr int CATALOGUE_UNSAVED_CHANGES = 113;      // leaving with changes not saved
inline constexpr int CATALOGUE_GO_TO_ROW = 114;            // the map editor asks for a row
inline constexpr int CATALOGUE_NO_SUCH_ROW = 115;          // the row asked for is not on the map
inline constexpr int CATALOGUE_ENTRIES = 116;

// The text block and one reference per entry into it. The references point into `block`, so a
// catalogue can be moved (the block moves with them) but not copied.
struct MessageCatalogue {
    std::vector<char> block;
    std::vector<const char*> entries;
    // The language the texts are in, which chooses the built-in texts of entries the file lacks.
    uint8_t language = LANGUAGE_ENGLISH;

    MessageCatalogue() = default;
    MessageCatalogue(MessageCatalogue&&) = default;
    MessageCatalogue& operator=(MessageCatalogue&&) = default;
    MessageCatalogue(const MessageCatalogue&) = delete;
    MessageCatalogue& operator=(const MessageCatalogue&) = delete;
};

// What keeps the bytes of a file from being a catalogue.
enum class CatalogueFault : uint8_t {
    None,
    ShortHeader,
    TooFewEntries,
    ShortBlock,
    MissingTexts,
};

// The CatalogueFault a result carries; None for a result that carries none.
inline CatalogueFault catalogueFaultOf(const FileResult& result) {
    return static_cast<CatalogueFault>(result.detail);
}

// Reads a catalogue from the bytes of a file. Refuses, as Damaged (step Decode, no path) with
// the CatalogueFault in the result's detail and its English text in `why`, a file shorter than
// its header or than its text block, a count below CATALOGUE_MIN_ENTRIES, or a block holding
// fewer complete texts than the count. Bytes after the block are ignored. `out` is changed only
// on success, and then holds the texts as being in `language`.
[[nodiscard]] FileResult parseCatalogue(const uint8_t* data, size_t size, MessageCatalogue& out,
                                        uint8_t language = LANGUAGE_ENGLISH);

// The fault in a few words, in English or (language 1) in German.
const char* catalogueFaultText(CatalogueFault fault, uint8_t language);

// The catalogue file of a language: german.msg for language 1, english.msg for any other.
const char* catalogueFileName(uint8_t language);

// Reads the catalogue file `fileName` into `out`, its texts as being in `language`. On a fault
// `out` is unchanged: the file's own faults (NotOpened, NotRegular, ReadFailed), or Damaged as
// parseCatalogue refuses it, naming the file.
[[nodiscard]] FileResult readCatalogueFile(const char* fileName, uint8_t language,
                                           MessageCatalogue& out);

// The text of an entry. For the entries from CATALOGUE_WRITE_INCOMPLETE on, when the catalogue
// ends before them, the program's own text in the catalogue's language; for any other entry the
// catalogue does not hold, "".
const char* catalogueText(const MessageCatalogue& catalogue, int entry);

} // namespace rovan
