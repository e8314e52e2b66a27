/*
 * Loads the program's message catalogue for a language and reports a failure on err, in German or
 * English. loadCatalogue returns 1 or 0; reloadCatalogue loads into a fresh catalogue and replaces
 * the shared one, kept by programCatalogue, only once loading succeeds.
 */
#include "app/messages.h"

#include <utility>

namespace rovan {

int loadCatalogue(MessageCatalogue& out, const char* fileName, uint8_t language, FILE* err,
                  FILE* in) {
    const bool german = language == LANGUAGE_GERMAN;
    const FileResult read = readCatalogueFile(fileName, language, out);
    switch (read.fault) {
    case FileFault::None:
        return 1;
    case FileFault::NotOpened:
    case FileFault::NotRegular:
        // The missing space in the German line is how the message has always read.
        std::fprintf(err,
                     german ? "FEHLER: Konnte Meldungen-Datei \"%s\" nichtöffnen.\n"
                            : "ERROR: Could not open message-file \"%s\".\n",
                     fileName);
        std::fflush(err);
        if (in != nullptr) {
            // Only a file that cannot be opened waits for one character from in; reloadCatalogue
            // passes in through, so a null stream skips the wait.
            std::fgetc(in);
        }
        return 0;
    case FileFault::Damaged:
        std::fprintf(err,
                     german ? "FEHLER: Meldungen-Datei \"%s\" ist beschädigt: %s.\n"
                            : "ERROR: Message-file \"%s\" is damaged: %s.\n",
                     fileName, catalogueFaultText(catalogueFaultOf(read), language));
        return 0;
    default:
        break;
    }
    std::fprintf(err,
                 german ? "FEHLER: Meldungen-Datei \"%s\" konnte nicht gelesen werden.\n"
                        : "ERROR: Message-file \"%s\" could not be read.\n",
                 fileName);
    return 0;
}

int reloadCatalogue(MessageCatalogue& catalogue, uint8_t language, FILE* err, FILE* in) {
    MessageCatalogue fresh;
    if (loadCatalogue(fresh, catalogueFileName(language), language, err, in) == 0) {
        return 0;
    }
    // On failure the caller's catalogue, and the language it names, stay untouched, so callers can
    // fall back to the texts in use.
    catalogue = std::move(fresh);
    return 1;
}

MessageCatalogue& programCatalogue() {
    static MessageCatalogue catalogue;
    return catalogue;
}

} // namespace rovan
