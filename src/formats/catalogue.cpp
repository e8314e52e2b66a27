/*
 * Loads a message catalogue and answers lookups by entry number. The file has a 4-byte header of
 * two 16-bit little-endian fields, the entry count and the size of the text block, followed by
 * that block of NUL-terminated texts. readCatalogueFile reads the whole file and hands the bytes
 * to parseCatalogue. parseCatalogue runs decodeCatalogue, which checks the header and every text
 * before it builds anything, and turns any fault into a damaged-input FileResult whose detail
 * holds the fault's number. catalogueText returns a loaded entry first, then a built-in text for
 * numbers past the file's count, then an empty string.
 */
#include "formats/catalogue.h"
#include "base/file_io.h"

#include "formats/program_state.h"

#include <cstring>
#include <utility>

namespace rovan {

namespace {

// Bytes 0 and 1 hold the entry count and bytes 2 and 3 the block size, each little-endian.
constexpr size_t HEADER_BYTES = 4;
// The size field is 16 bits wide, so no catalogue file has more to read than this.
constexpr size_t LARGEST_FILE_BYTES = HEADER_BYTES + 0xFFFF;

// The English phrase is also the message that parseCatalogue puts into its FileResult, whatever
// language the catalogue is in.
const char* faultEnglish(CatalogueFault fault) {
    switch (fault) {
    case CatalogueFault::None:
        return "no fault";
    case CatalogueFault::ShortHeader:
        return "shorter than its 4-byte header";
    case CatalogueFault::TooFewEntries:
        return "fewer than 104 texts";
    case CatalogueFault::ShortBlock:
        return "shorter than its text block";
    case CatalogueFault::MissingTexts:
        return "fewer texts than its count";
    }
    // Reached only for a value that matches none of the enumerators, such as a number cast to
    // CatalogueFault.
    return "unknown fault";
}

// catalogueFaultText picks this German counterpart only when the language is LANGUAGE_GERMAN.
const char* faultGerman(CatalogueFault fault) {
    switch (fault) {
    case CatalogueFault::None:
        return "kein Fehler";
    case CatalogueFault::ShortHeader:
        return "kürzer als ihr Kopf von 4 Bytes";
    case CatalogueFault::TooFewEntries:
        return "weniger als 104 Texte";
    case CatalogueFault::ShortBlock:
        return "kürzer als ihr Textblock";
    case CatalogueFault::MissingTexts:
        return "weniger Texte als angegeben";
    }
    return "unbekannter Fehler";
}

// The texts of the entries that came after the first 104, for catalogues that end before them.
// They read as the entries of english.msg and german.msg do.
struct BuiltInText {
    // The number that catalogueText compares with the entry it was asked for.
    int entry;
    // catalogueText returns this text for any catalogue whose language is not LANGUAGE_GERMAN.
    const char* english;
    const char* german;
};

// catalogueText searches this table from the start, so if an entry number appeared twice its first
// text would win.
constexpr BuiltInText BUILT_IN_TEXTS[] = {
    {CATALOGUE_WRITE_INCOMPLETE,
     "COULD NOT WRITE THE FILE\n%s\nCOMPLETELY. THE PREVIOUS FILE IS\nUNCHANGED.",
     "KONNTE DIE DATEI\n%s\nNICHT VOLLSTAENDIG SCHREIBEN. DIE\nBISHERIGE DATEI IST "
     "UNVERAENDERT."},
    {CATALOGUE_EXECUTABLE_TOO_SHORT,
     "THE FILE\n%s\nIS TOO SHORT TO HOLD THE 24 GAME\nVALUES. NOTHING WAS WRITTEN.",
     "DIE DATEI\n%s\nIST ZU KURZ FUER DIE 24 SPIELWERTE.\nNICHTS WURDE GESCHRIEBEN."},
    {CATALOGUE_NO_TILES, "THE FILE\n%s\nHOLDS NO TILES: IT IS SHORTER THAN\nONE TILE OF 128 BYTES.",
     "DIE DATEI\n%s\nENTHAELT KEINE KACHELN: SIE IST\nKUERZER ALS EINE KACHEL (128 BYTES)."},
    {CATALOGUE_DATA_FILE_DAMAGED,
     "ROVAN'S DATA FILE\n%s\nIS DAMAGED OR CANNOT BE READ.\nBUILD OR INSTALL IT AGAIN.",
     "ROVANS DATENDATEI\n%s\nIST BESCHAEDIGT ODER NICHT LESBAR.\nBITTE NEU BAUEN ODER "
     "INSTALLIEREN."},
    {CATALOGUE_SAVE_BUSY,
     "ANOTHER SAVE IN\n%s\nIS UNDER WAY. NOTHING WAS WRITTEN;\nPLEASE TRY AGAIN.",
     "EIN ANDERES SPEICHERN IN\n%s\nLAEUFT. NICHTS WURDE GESCHRIEBEN;\nBITTE NOCH EINMAL "
     "VERSUCHEN."},
    {CATALOGUE_BACKUP_FAILED,
     "COULD NOT MAKE THE BACKUP COPY\n%s\nIN BACKUPS, SO THE GAME FILE WAS\nNOT SAVED.",
     "KONNTE DIE SICHERUNGSKOPIE\n%s\nIN BACKUPS NICHT ANLEGEN. NICHTS\nWURDE GESPEICHERT."},
    {CATALOGUE_ROW_NOT_INSERTED,
     "INSERTING A ROW PUSHES THE LAST ROW\n"
     "OFF THE MAP; %s OF ITS CELLS ARE\n"
     "NOT EMPTY. ENTER: INSERT ANYWAY.\n"
     "ESC: KEEP THE MAP AS IT IS.",
     "EINE NEUE ZEILE SCHIEBT DIE LETZTE\n"
     "AUS DER KARTE; %s IHRER ZELLEN SIND\n"
     "BELEGT. ENTER: TROTZDEM EINFUEGEN.\n"
     "ESC: KARTE BEHALTEN."},
    {CATALOGUE_MAP_HELP,
     "MAP EDITOR KEYS                     ANY KEY CLOSES THIS\n"
     "ARROWS          MOVE THE CURSOR (ON THE TILES: A TILE)\n"
     "SPACE, DELETE   PUT THE SELECTED TILE, EMPTY THE CELL\n"
     "+, -, CTRL+P    NEXT, PREVIOUS TILE; TILE AT THE CURSOR\n"
     "PGUP, PGDN      10 ROWS UP, DOWN; HOME, END: TOP, BOTTOM\n"
     "TAB, SHIFT+TAB  MOVE THE FOCUS; ENTER PRESSES A BUTTON\n"
     "S               SAVE MAP.CMP (CAPS LOCK MAKES S DELETE)\n"
     "ESC             DROP A BLOCK, ELSE LEAVE (ASKS IF UNSAVED)\n"
     "CTRL+Z, CTRL+Y  UNDO, REDO A CHANGE; THE CURSOR GOES TO IT\n"
     "CTRL+B          MARK A BLOCK; AGAIN: FIX IT WHERE IT IS\n"
     "CTRL+C, CTRL+X  COPY, CUT (COPY AND EMPTY) THE BLOCK\n"
     "CTRL+V          PASTE THE COPY, TOP LEFT AT THE CURSOR\n"
     "CTRL+F          FILL THE BLOCK WITH THE SELECTED TILE\n"
     "CTRL+N          INSERT A ROW AT THE CURSOR (MAY ASK FIRST)\n"
     "CTRL+D          DELETE THE CURSOR'S ROW\n"
     "CTRL+L          OVERVIEW OF 40 ROWS; CTRL+L, ESC: BACK\n"
     "CTRL+T          ALL THE TILES; ARROWS, ENTER CHOOSES ONE\n"
     "CTRL+E          FILL THE CURSOR'S AREA (IN THE BLOCK)\n"
     "CTRL+A          CELL DETAILS: CELLS WITH ATTRIBUTE BITS\n"
     "                MARKED, COLUMN C, ATTRIBUTES A AT RIGHT\n"
     "CTRL+G          GO TO A ROW BY ITS NUMBER\n"
     "F1              THIS HELP\n"
     "NO BLOCK: C, X AND F TAKE THE CURSOR'S CELL. *: NOT SAVED.",
     "TASTEN DES KARTENEDITORS        JEDE TASTE SCHLIESST\n"
     "PFEILE          CURSOR BEWEGEN (AUF DEN KACHELN: KACHEL)\n"
     "LEERT., ENTF    GEWAEHLTE KACHEL LEGEN, ZELLE LEEREN\n"
     "+, -, STRG+P    NAECHSTE, VORIGE KACHEL; KACHEL AM CURSOR\n"
     "BILD AUF/AB     10 ZEILEN; POS1, ENDE: ANFANG, ENDE\n"
     "TAB, UMSCH+TAB  FOKUS BEWEGEN; ENTER DRUECKT KNOPF\n"
     "S               MAP.CMP SPEICHERN (FESTSTELLT.: ENTF)\n"
     "ESC             BLOCK AUFHEBEN, SONST VERLASSEN (FRAGT)\n"
     "STRG+Z, STRG+Y  RUECKGAENGIG, WIEDERHOLEN; CURSOR DORTHIN\n"
     "STRG+B          BLOCK MARKIEREN; NOCHMAL: BLOCK FESTLEGEN\n"
     "STRG+C, STRG+X  BLOCK KOPIEREN, AUSSCHNEIDEN\n"
     "STRG+V          KOPIE EINFUEGEN, OBEN LINKS AM CURSOR\n"
     "STRG+F          BLOCK MIT DER GEWAEHLTEN KACHEL FUELLEN\n"
     "STRG+N          LEERE ZEILE AM CURSOR; FRAGT BEI VERLUST\n"
     "STRG+D          ZEILE DES CURSORS LOESCHEN\n"
     "STRG+L          40 ZEILEN AUF EINMAL; STRG+L, ESC: ZURUECK\n"
     "STRG+T          ALLE KACHELN; PFEILE, ENTER WAEHLT\n"
     "STRG+E          FLAECHE AM CURSOR FUELLEN (IM BLOCK)\n"
     "STRG+A          ZELLDETAILS: ZELLEN MIT ATTRIBUTBITS\n"
     "                MARKIERT, SPALTE C, ATTRIBUTE A RECHTS\n"
     "STRG+G          ZU EINER ZEILE NACH IHRER NUMMER\n"
     "F1              DIESE HILFE\n"
     "OHNE BLOCK: C, X, F NEHMEN DIE CURSORZELLE. *: UNGESICHERT"},
    {CATALOGUE_FILE_CHANGED,
     "THE FILE\n%s\nHAS CHANGED SINCE IT WAS OPENED.\nENTER: SAVE OVER IT. ESC: BACK.",
     "DIE DATEI\n%s\nWURDE SEIT DEM OEFFNEN GEAENDERT.\nENTER: UEBERSCHREIBEN. ESC: "
     "ZURUECK."},
    {CATALOGUE_UNSAVED_CHANGES,
     "YOUR CHANGES ARE NOT SAVED.\nS: SAVE AND LEAVE\nN: LEAVE WITHOUT SAVING\nESC: BACK TO "
     "THE EDITOR",
     "AENDERUNGEN NICHT GESPEICHERT.\nS: SPEICHERN UND VERLASSEN\nN: VERLASSEN OHNE "
     "SPEICHERN\nESC: ZURUECK ZUM EDITOR"},
    {CATALOGUE_GO_TO_ROW,
     "GO TO ROW (1 TO 300)\n"
     "ENTER: GO. ESC: STAY.",
     "ZU ZEILE (1 BIS 300)\n"
     "ENTER: HIN. ESC: BLEIBEN."},
    {CATALOGUE_NO_SUCH_ROW, "NO SUCH ROW: 1 TO 300 ONLY.", "KEINE ZEILE DER KARTE: 1 BIS 300."},
};

// The result is built in a local catalogue and moved into out only on success, so out keeps its
// previous content after any fault.
CatalogueFault decodeCatalogue(const uint8_t* data, size_t size, uint8_t language,
                               MessageCatalogue& out) {
    if (data == nullptr || size < HEADER_BYTES) {
        return CatalogueFault::ShortHeader;
    }
    // For example, the bytes 0x68 0x00 give a count of 104.
    const size_t count = static_cast<size_t>(data[0] | (data[1] << 8));
    const size_t blockSize = static_cast<size_t>(data[2] | (data[3] << 8));
    // Only a lower bound is checked: a catalogue may hold more than CATALOGUE_MIN_ENTRIES texts.
    if (count < static_cast<size_t>(CATALOGUE_MIN_ENTRIES)) {
        return CatalogueFault::TooFewEntries;
    }
    // size is at least HEADER_BYTES at this point, so the subtraction cannot wrap. Bytes after the
    // block are ignored.
    if (size - HEADER_BYTES < blockSize) {
        return CatalogueFault::ShortBlock;
    }

    // Walk the texts in the file's bytes first, so that a count far above what the block holds
    // is refused before anything is allocated for it.
    const uint8_t* block = data + HEADER_BYTES;
    // offset is the start of the next text within the block.
    size_t offset = 0;
    // Worked example: with block "A\0B\0" and a count of 2, the first search finds the NUL at 1
    // and offset becomes 2, and the second finds the NUL at 3 and offset becomes 4. With a count
    // of 3, offset equals blockSize on the third pass, no search is made, and the result is
    // MissingTexts.
    for (size_t entry = 0; entry < count; ++entry) {
        const void* end =
            offset < blockSize ? std::memchr(block + offset, 0, blockSize - offset) : nullptr;
        if (end == nullptr) {
            return CatalogueFault::MissingTexts;
        }
        // Steps offset past the NUL that was found.
        offset = static_cast<size_t>(static_cast<const uint8_t*>(end) - block) + 1;
    }

    MessageCatalogue fresh;
    // Any language value other than German is stored as English.
    fresh.language = language == LANGUAGE_GERMAN ? LANGUAGE_GERMAN : LANGUAGE_ENGLISH;
    // The entries point into this copy of the block. Moving the vector keeps its storage, so the
    // pointers still hold once the catalogue is moved into out.
    fresh.block.assign(block, block + blockSize);
    fresh.entries.reserve(count);
    // The first pass proved that each of the count texts ends inside the block, so strlen cannot
    // run past it here.
    const char* text = fresh.block.data();
    for (size_t entry = 0; entry < count; ++entry) {
        fresh.entries.push_back(text);
        text += std::strlen(text) + 1;
    }
    out = std::move(fresh);
    return CatalogueFault::None;
}

} // namespace

// A success returns a default-constructed FileResult. On a fault, the message is always the
// English phrase, and the fault's number goes into detail, from which catalogueFaultText can give
// it in either language.
FileResult parseCatalogue(const uint8_t* data, size_t size, MessageCatalogue& out,
                          uint8_t language) {
    const CatalogueFault fault = decodeCatalogue(data, size, language, out);
    if (fault == CatalogueFault::None) {
        return {};
    }
    FileResult result = damagedInput(faultEnglish(fault));
    result.detail = static_cast<uint8_t>(fault);
    return result;
}

// Any language other than LANGUAGE_GERMAN gets the English text.
const char* catalogueFaultText(CatalogueFault fault, uint8_t language) {
    return language == LANGUAGE_GERMAN ? faultGerman(fault) : faultEnglish(fault);
}

// The file name depends only on whether the language is German.
const char* catalogueFileName(uint8_t language) {
    return language == LANGUAGE_GERMAN ? "german.msg" : "english.msg";
}

// No catalogue can exceed LARGEST_FILE_BYTES, so the read is bounded by it. A failed read is
// returned unchanged. A parse result takes the path that the read reported.
FileResult readCatalogueFile(const char* fileName, uint8_t language, MessageCatalogue& out) {
    std::vector<uint8_t> bytes;
    FileResult result = readWholeFile(fileName, bytes, LARGEST_FILE_BYTES);
    if (!result.ok()) {
        return result;
    }
    FileResult parsed = parseCatalogue(bytes.data(), bytes.size(), out, language);
    parsed.path = result.path;
    return parsed;
}

// Entry numbers inside the loaded range return the file's text. Any other number, negative ones
// included, is looked up among the built-in texts in the catalogue's language, as happens for a
// catalogue that holds only the minimum 104 texts.
const char* catalogueText(const MessageCatalogue& catalogue, int entry) {
    if (entry >= 0 && static_cast<size_t>(entry) < catalogue.entries.size()) {
        return catalogue.entries[static_cast<size_t>(entry)];
    }
    for (const BuiltInText& text : BUILT_IN_TEXTS) {
        if (text.entry == entry) {
            return catalogue.language == LANGUAGE_GERMAN ? text.german : text.english;
        }
    }
    // A number known to neither source gives an empty string rather than a null pointer.
    return "";
}

} // namespace rovan
