/*
 * Reads the editor's arguments into ProgramState, then prints any errors and the usage text to
 * `err` in the chosen language. Options match without regard to ASCII case. The arguments are
 * walked from last to first, so when several language options are given, the first one on the line
 * wins. All messages are printed only after the walk, so they use the final language wherever its
 * option stood. The result is 1 when the program may go on, and 0 when help was shown or the
 * directory was refused.
 */
#include "app/command_line.h"

#include <cstring>

namespace rovan {

namespace {

// ASCII capitals only: the options are plain ASCII and the locale must not change them.
char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so the option must already be lower case. For example, "-LE" matches
// "-le", but "-lex" does not, since both strings must end at the same place.
bool equalsIgnoringCase(const char* text, const char* lowerCaseOption) {
    while (*text != '\0' && foldCase(*text) == *lowerCaseOption) {
        ++text;
        ++lowerCaseOption;
    }
    return *text == '\0' && *lowerCaseOption == '\0';
}

// These match exactly, so "-H" is not help: it falls through as an unknown argument, which prints
// the usage as well but also an error.
bool isHelpOption(const char* text) {
    return std::strcmp(text, "?") == 0 || std::strcmp(text, "-?") == 0 ||
           std::strcmp(text, "/?") == 0 || std::strcmp(text, "-h") == 0;
}

constexpr const char* USAGE_ENGLISH = "ROVAN 1.00 - The Xenon II editor\n"
                                      "-----------------------------------------\n"
                                      "Syntax: rovan [-d xenon2-dir] [-le|-lg] [?|-?|/?|-h]\n"
                                      "\n"
                                      "-l?\tSelect language:\n"
                                      "\t-le\tEnglish\n"
                                      "\t-lg\tGerman\n"
                                      "-vga\tSkip test for VGA-videocard\n"
                                      "? or -? or /? or -h\tShow this help\n"
                                      "-----------------------------------------\n";

constexpr const char* USAGE_GERMAN = "ROVAN 1.00 - Der Xenon II Editor\n"
                                     "-----------------------------------------\n"
                                     "Aufruf: rovan [-d xenon2-dir] [-le|-lg] [?|-?|/?|-h]\n"
                                     "\n"
                                     "-l?\tSprache wählen:\n"
                                     "\t-le\tEnglisch\n"
                                     "\t-lg\tDeutsch\n"
                                     "-vga\tNicht auf Vorhandensein einer VGA-\n"
                                     "\tGraphikkarte testen\n"
                                     "? oder -? oder /? oder -h\tDiese Hilfe zeigen\n"
                                     "-----------------------------------------\n";

void printUnknownArgument(FILE* err, uint8_t language, const char* argument) {
    std::fputs(language == LANGUAGE_GERMAN ? "\nFEHLER: Unbekanntes Argument \""
                                           : "\nERROR: Unknown argument \"",
               err);
    std::fputs(argument, err);
    std::fputs("\".\n\n", err);
}

void printDirectoryTooLong(FILE* err, uint8_t language) {
    std::fputs(language == LANGUAGE_GERMAN
                   ? "FEHLER: Das Spielverzeichnis ist länger als 255 Bytes.\n"
                   : "ERROR: Game directory is longer than 255 bytes.\n",
               err);
}

} // namespace

int parseCommandLine(ProgramState& state, int argc, const char* const* argv, FILE* err) {
    bool helpWanted = false;
    bool directoryTooLong = false;
    int offending = 0; // 0: none, since argument 0 is never offending
    // Walking backwards means a directory is met before its "-d", which is found by looking one
    // argument back. For "rovan -d X -lg", i=3 sets German, then i=2 copies "X" and steps past
    // "-d". A trailing lone "-d" has nothing after it and is reported as unknown.
    for (int i = argc - 1; i >= 1; --i) {
        const char* argument = argv[i];
        if (equalsIgnoringCase(argument, "-le")) {
            state.language = LANGUAGE_ENGLISH;
        } else if (equalsIgnoringCase(argument, "-lg")) {
            state.language = LANGUAGE_GERMAN;
        } else if (equalsIgnoringCase(argument, "-vga")) {
            state.vgaCheck = false;
        } else if (isHelpOption(argument)) {
            helpWanted = true;
        } else if (i >= 2 && equalsIgnoringCase(argv[i - 1], "-d")) {
            // rovan.cfg stores the length in one byte; a longer directory is refused whole
            // rather than cut to a path that names some other folder.
            const size_t length = std::strlen(argument);
            if (length > static_cast<size_t>(GAME_DIRECTORY_MAX)) {
                directoryTooLong = true;
            } else {
                // Copies length + 1 bytes, so the terminating zero comes along.
                std::memcpy(state.gameDirectory, argument, length + 1);
            }
            --i; // the "-d" belongs to this directory
        } else {
            helpWanted = true;
            // Each unknown argument overwrites the last one, and the walk runs backwards, so only
            // the leftmost unknown argument is named.
            offending = i;
        }
    }

    if (directoryTooLong) {
        printDirectoryTooLong(err, state.language);
    }
    if (offending != 0) {
        printUnknownArgument(err, state.language, argv[offending]);
    }
    if (helpWanted) {
        std::fputs(state.language == LANGUAGE_GERMAN ? USAGE_GERMAN : USAGE_ENGLISH, err);
    }
    // A refused directory returns 0 even without help, because gameDirectory then still holds its
    // earlier value.
    return (helpWanted || directoryTooLong) ? 0 : 1;
}

} // namespace rovan
