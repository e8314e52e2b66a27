/*
 * Compiles a message catalogue source into the catalogue file in four passes over one
 * CatalogueSource. parseCatalogueSource splits the text into numbered entries and reports syntax
 * and byte errors. checkCatalogueFormats matches each entry's percent directives against how many
 * string arguments useOfEntry says the program passes. checkCatalogueRoom only warns, when a text
 * would not fit the screen area roomOf describes. encodeCatalogue lays the texts out as a count, a
 * size and NUL-terminated strings. compileCatalogue runs every pass, prints all diagnostics sorted
 * by line, and writes the file through a temporary only when no error was found.
 */
#include "msgc/message_compiler.h"
#include "common/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rovan {
namespace {

// Where the program shows an entry.
enum class TextPlace : uint8_t {
    Unused,           // entries 1 and 102: no screen shows them
    Terminal,         // written to the terminal as it stands
    MapOpening,       // centred while a map editor opens
    ModificationName, // a row label of the sector table, cut to 18 characters
    MessageBox,       // the 200 x 45 box for errors and confirmations
    MapLabel,         // the label line in the map editor's information box
    ValueLine,        // one description line of a game value
    ValueLabel,       // a label above a number well of the game value editor
    MenuLine,         // a line of the main menu
    Tip,              // the tip line at the foot of the main menu
    InfoPage,         // a page of the information window
    MapHelp,          // the map editor's help box over the map window
};

struct PlaceRoom {
    const char* name = "";
    int wrapWidth_px = 0; // the wrap width the screen draws with; 0 when it never wraps
    int lineChars = 0;    // characters a line may hold, where the place is narrower than its wrap
    // Lines of text the place shows; more are reported as running over it.
    int lines = 1;
    // Characters to keep clear between a centred text and its frame on each side; a text that
    // fits the line but not within these runs up to the frame.
    int marginChars = 0;
};

// Unused and Terminal get the empty room; checkCatalogueRoom skips both before it asks for one.
PlaceRoom roomOf(TextPlace place) {
    switch (place) {
    case TextPlace::MapOpening:
        return {"the line shown while a map opens", 100, 0, 1};
    case TextPlace::ModificationName:
        // Printed with "%-18.18s" at the start of a table row.
        return {"a sector table row label", 0, 18, 1};
    case TextPlace::MessageBox:
        // The inner area of the box holds four lines of text.
        return {"a message box", 180, 0, 4};
    case TextPlace::MapLabel:
        // The row counter is drawn on the next line.
        return {"the map editor's label line", 45, 0, 1};
    case TextPlace::ValueLine:
        // The second line is drawn right below the first, and the description well ends one
        // character before the wrap.
        return {"a game value description line", 200, 39, 1};
    case TextPlace::ValueLabel:
        return {"a game value label", 30, 0, 1};
    case TextPlace::MenuLine:
        return {"a main menu line", 151, 0, 1};
    case TextPlace::Tip:
        // Centred in the 150 pixels inside the tip line's frame: 30 characters begin right beside
        // the frame, 29 leave 3 pixels, 28 a whole character of 5.
        return {"a tip", 151, 0, 1, 1};
    case TextPlace::InfoPage:
        return {"an information page", 200, 0, 14};
    case TextPlace::MapHelp:
        // 59 characters reach the box's frame; 58 keep one clear.
        return {"the map editor's help box", 296, 58, 24};
    case TextPlace::Unused:
    case TextPlace::Terminal:
        break;
    }
    return {};
}

// -1: the text is used as it stands. 0: it goes through the formatter with no argument.
// 1: it goes through the formatter with one string.
struct EntryUse {
    TextPlace place = TextPlace::Unused;
    int formatArguments = -1;
    const char* typicalArgument = "";
};

// Paths as the program forms them on a typical installation, for measuring message boxes.
constexpr const char* TYPICAL_EVENT_PATH = "/home/user/xenon2/s1/EVENTS.NEW";
constexpr const char* TYPICAL_MAP_PATH = "/home/user/xenon2/s1/map.cmp";
constexpr const char* TYPICAL_EXECUTABLE_PATH = "/home/user/xenon2/xenon2.exe";
constexpr const char* TYPICAL_TILE_PATH = "/home/user/xenon2/s1/mods.vga";
constexpr const char* TYPICAL_GAME_DIRECTORY = "/home/user/xenon2";
// A backup copy as the editor names it: its path in the folder of backups.
constexpr const char* TYPICAL_BACKUP_PATH = "2026-12-17_061502/s1/EVENTS.PC";

// Numbers that no case or range names, such as 1 and 102, fall to the default Unused place with -1
// arguments, so neither check looks at them.
EntryUse useOfEntry(int entry) {
    switch (entry) {
    case 0:
        return {TextPlace::MapOpening, -1, ""};
    case 2:
        return {TextPlace::MessageBox, 1, "rovan.dat"};
    case 10:
        return {TextPlace::MessageBox, 0, ""};
    case 11:
    case 12:
        return {TextPlace::MessageBox, 1, TYPICAL_EVENT_PATH};
    case 13:
        return {TextPlace::MapLabel, 0, ""};
    case 14:
        return {TextPlace::MessageBox, 1, TYPICAL_MAP_PATH};
    case 63:
    case 64:
        return {TextPlace::ValueLabel, -1, ""};
    case 65:
    case 93:
    case 94:
        return {TextPlace::MessageBox, -1, ""};
    case 103:
        return {TextPlace::Terminal, -1, ""};
    case 104:
        return {TextPlace::MessageBox, 1, TYPICAL_MAP_PATH};
    case 105:
        return {TextPlace::MessageBox, 1, TYPICAL_EXECUTABLE_PATH};
    case 106:
        return {TextPlace::MessageBox, 1, TYPICAL_TILE_PATH};
    case 107:
        return {TextPlace::MessageBox, 1, "rovan.dat"};
    case 108:
        return {TextPlace::MessageBox, 1, TYPICAL_GAME_DIRECTORY};
    case 109:
        return {TextPlace::MessageBox, 1, TYPICAL_BACKUP_PATH};
    case 110:
        // The count of the last row's cells that are not empty.
        return {TextPlace::MessageBox, 1, "20"};
    case 111:
        return {TextPlace::MapHelp, -1, ""};
    case 112:
        return {TextPlace::MessageBox, 1, TYPICAL_MAP_PATH};
    case 113:
        return {TextPlace::MessageBox, 0, ""};
    case 114:
    case 115:
        return {TextPlace::MessageBox, -1, ""};
    default:
        break;
    }
    // The ranges come after the switch, so a number listed there keeps its own case.
    if (entry >= 3 && entry <= 9) {
        return {TextPlace::ModificationName, -1, ""};
    }
    if (entry >= 15 && entry <= 62) {
        return {TextPlace::ValueLine, -1, ""};
    }
    if (entry >= 66 && entry <= 79) {
        return {TextPlace::MenuLine, -1, ""};
    }
    if (entry >= 80 && entry <= 92) {
        return {TextPlace::Tip, -1, ""};
    }
    if (entry >= 95 && entry <= 101) {
        return {TextPlace::InfoPage, -1, ""};
    }
    return {};
}

// Characters that fit on a line drawn with this wrap width: a character stays on the line while
// the pen after it is at most wrap width - glyph width + 1 pixels right of the start.
int charactersPerWrappedLine(int wrapWidth_px) {
    // layoutText always places one character before it can wrap, so even a wrap no wider than a
    // glyph holds one.
    if (wrapWidth_px <= GLYPH_WIDTH_PX) {
        return 1;
    }
    // After n characters the pen stands n advances along, and the line wraps once that passes wrap
    // - glyph + 1; a line therefore holds floor((wrap - glyph + 1) / advance) + 1 characters.
    return (wrapWidth_px - GLYPH_WIDTH_PX + 1) / CHARACTER_ADVANCE_PX + 1;
}

void addDiagnostic(std::vector<CatalogueDiagnostic>& diagnostics, DiagnosticSeverity severity,
                   int line, int entry, std::string message) {
    CatalogueDiagnostic diagnostic;
    diagnostic.severity = severity;
    diagnostic.line = line;
    diagnostic.entry = entry;
    diagnostic.message = std::move(message);
    diagnostics.push_back(std::move(diagnostic));
}

// The source line on which byte `offset` of an entry's text lies.
int lineOfOffset(const CatalogueSourceEntry& entry, size_t offset) {
    // The line ends before the offset give the text line's index; textLines maps that index to its
    // source line.
    const auto textLine = static_cast<size_t>(std::count(
        entry.text.begin(), entry.text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    if (textLine < entry.textLines.size()) {
        return entry.textLines[textLine];
    }
    // An entry with no text lines is reported at its header.
    return entry.headerLine;
}

std::vector<std::string> splitLines(const std::string& text) {
    // Starting with one empty line makes an empty text one empty line and a trailing line end an
    // empty last line; layoutText, unlike this, drops trailing empty lines.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::string hexByte(unsigned char byte) {
    // Two upper-case digits: byte 228 gives "0xE4".
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
    return text;
}

// One line of text of the entry being read, before the entry is finished.
struct PendingLine {
    std::string text;
    int line = 0;
    bool kept = false; // written with a leading backslash: never dropped as an empty line
};

// Trailing empty lines not marked kept are dropped, so blank lines before the next header add
// nothing; empty lines between text lines stay. Example: "Hello", a kept empty line from "\", then
// a blank line gives "Hello\n" with two textLines. textLines is filled in the same order the lines
// are joined, which lineOfOffset relies on.
void finishEntry(CatalogueSourceEntry& entry, std::vector<PendingLine>& lines) {
    while (!lines.empty() && lines.back().text.empty() && !lines.back().kept) {
        lines.pop_back();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            entry.text.push_back('\n');
        }
        entry.text += lines[i].text;
        entry.textLines.push_back(lines[i].line);
    }
    lines.clear();
}

// Reads the digits after "@". Returns the entry number, or -1 when the line is no entry header
// of a known entry.
int entryNumberOfHeader(const std::string& line) {
    // Index 0 holds the '@'.
    size_t i = 1;
    int number = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        // Stop counting past three digits: no entry number is that long.
        if (digits < 4) {
            number = number * 10 + (line[i] - '0');
        }
        // digits counts every digit, even those no longer added into number, so a long run is
        // still rejected below while number stays small.
        ++digits;
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    // Rejects "@" with no digits, more than three digits, anything but spaces or tabs after them,
    // and numbers past the last entry; "@007" gives 7.
    if (digits == 0 || digits > 3 || i != line.size() || number >= SOURCE_ENTRY_COUNT) {
        return -1;
    }
    return number;
}

} // namespace

int parseCatalogueSource(const std::string& bytes, CatalogueSource& out,
                         std::vector<CatalogueDiagnostic>& diagnostics) {
    // out is replaced with the parsed source even when errors are found.
    CatalogueSource source;
    // Errors already in the vector are counted first, so the result reflects only this call: 1
    // when it added no error.
    const size_t errorsBefore = static_cast<size_t>(
        std::count_if(diagnostics.begin(), diagnostics.end(), [](const CatalogueDiagnostic& d) {
            return d.severity == DiagnosticSeverity::Error;
        }));

    // The entry whose text is being read: an index into source.entries, or a scratch entry for a
    // repeated number, whose text is checked but thrown away.
    CatalogueSourceEntry scratch;
    // Null before the first header; text lines there are errors unless blank.
    CatalogueSourceEntry* current = nullptr;
    int currentNumber = -1;
    std::vector<PendingLine> pending;

    int lineNumber = 0;
    size_t start = 0;
    // A last line without a line end is still read, and a final line end adds no empty line, since
    // start then equals the size.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accepts CRLF line ends.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }

        // Only a '#' in the first column makes a comment; a text line starting with '#' must be
        // written "\#".
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        // Every line starting with '@' is taken as a header, so a text line starting with '@'
        // needs the backslash.
        if (!line.empty() && line[0] == '@') {
            // The previous entry is finished before the header changes current.
            if (current != nullptr) {
                finishEntry(*current, pending);
            }
            const int number = entryNumberOfHeader(line);
            // The text after a bad header goes to the scratch entry, so it is byte-checked and not
            // also reported as text outside an entry.
            if (number < 0) {
                addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineNumber, -1,
                              "\"" + line +
                                  "\" is no entry header; write \"@N\" with N from 0 to " +
                                  std::to_string(SOURCE_ENTRY_COUNT - 1));
                scratch = CatalogueSourceEntry{};
                current = &scratch;
                currentNumber = -1;
                continue;
            }
            CatalogueSourceEntry& entry = source.entries[static_cast<size_t>(number)];
            // A repeated number keeps the first entry; the second's text is parsed into scratch
            // and dropped.
            if (entry.present) {
                addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineNumber, number,
                              "given a second time (first at line " +
                                  std::to_string(entry.headerLine) + ")");
                // Reset each time so no text carries over from an earlier bad header.
                scratch = CatalogueSourceEntry{};
                current = &scratch;
            } else {
                entry.present = true;
                entry.headerLine = lineNumber;
                current = &entry;
            }
            // Also set for a repeated number, so byte errors in the thrown-away text still name
            // the entry.
            currentNumber = number;
            continue;
        }

        PendingLine text;
        text.line = lineNumber;
        // Only one backslash is removed: "\\x" keeps "\x". The line is marked kept so a "\" alone
        // survives as an empty last line.
        if (!line.empty() && line[0] == '\\') {
            text.text = line.substr(1);
            text.kept = true;
        } else {
            text.text = line;
        }
        // Blank lines before the first header are silently skipped.
        if (current == nullptr) {
            if (!text.text.empty() || text.kept) {
                addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineNumber, -1,
                              "text outside an entry; an entry starts with a line \"@N\"");
            }
            continue;
        }
        for (size_t i = 0; i < text.text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text.text[i]);
            // The break reports only the first bad byte of a line.
            if (byte > 127) {
                addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineNumber, currentNumber,
                              "byte " + hexByte(byte) + " in column " + std::to_string(i + 1) +
                                  " is not ASCII; the font has no glyphs above 127 (write ae, "
                                  "oe, ue, ss)");
                break;
            }
            // Tabs count here too, since 9 is below 32.
            if (byte < 32 || byte == 127) {
                addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineNumber, currentNumber,
                              "control character " + hexByte(byte) + " in column " +
                                  std::to_string(i + 1));
                break;
            }
        }
        // The line is kept even after a byte error; the error alone stops the file being written.
        pending.push_back(std::move(text));
    }
    // The last entry has no following header to finish it.
    if (current != nullptr) {
        finishEntry(*current, pending);
    }
    source.lineCount = lineNumber;

    // A missing entry is reported where it belongs: at the header of the next entry given.
    for (int entry = 0; entry < SOURCE_ENTRY_COUNT; ++entry) {
        if (source.entries[static_cast<size_t>(entry)].present) {
            continue;
        }
        int line = source.lineCount;
        for (int next = entry + 1; next < SOURCE_ENTRY_COUNT; ++next) {
            if (source.entries[static_cast<size_t>(next)].present) {
                line = source.entries[static_cast<size_t>(next)].headerLine;
                break;
            }
        }
        addDiagnostic(diagnostics, DiagnosticSeverity::Error, line, entry,
                      "missing; the catalogue needs every entry from 0 to " +
                          std::to_string(SOURCE_ENTRY_COUNT - 1));
    }

    out = std::move(source);
    const auto errorsAfter = static_cast<size_t>(
        std::count_if(diagnostics.begin(), diagnostics.end(), [](const CatalogueDiagnostic& d) {
            return d.severity == DiagnosticSeverity::Error;
        }));
    // The source is moved out before the count, so out is filled on failure too.
    return errorsAfter == errorsBefore ? 1 : 0;
}

// Only entries with formatArguments of 0 or 1 are checked. "%%" is a literal percent, "%s" is
// allowed only in a one-argument entry, and every other directive is an error on its own source
// line; a lone '%' at the end is shown as "%". Example: "Cannot open %s (%d)" for entry 14 reports
// "%d" only. Returns 1 when no error was added.
int checkCatalogueFormats(const CatalogueSource& source,
                          std::vector<CatalogueDiagnostic>& diagnostics) {
    int sound = 1;
    for (int number = 0; number < SOURCE_ENTRY_COUNT; ++number) {
        const CatalogueSourceEntry& entry = source.entries[static_cast<size_t>(number)];
        const EntryUse use = useOfEntry(number);
        if (!entry.present || use.formatArguments < 0) {
            continue;
        }
        const std::string& text = entry.text;
        int strings = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                continue;
            }
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next == '%') {
                ++i;
                continue;
            }
            if (next == 's' && use.formatArguments == 1) {
                ++strings;
                ++i;
                continue;
            }
            std::string found = next == '\0' ? std::string("%") : std::string{'%', next};
            std::string message = "\"" + found + "\" is no format this text may hold; ";
            message += use.formatArguments == 1
                           ? "it takes one \"%s\" for the path, and a percent sign is \"%%\""
                           : "it takes no argument, and a percent sign is \"%%\"";
            addDiagnostic(diagnostics, DiagnosticSeverity::Error, lineOfOffset(entry, i), number,
                          message);
            sound = 0;
            // The character after '%' is skipped so that it is not read again as text.
            if (next != '\0') {
                ++i;
            }
        }
        // Example: two "%s" in entry 104 give "holds 2"; none gives "holds 0".
        if (use.formatArguments == 1 && strings != 1) {
            addDiagnostic(diagnostics, DiagnosticSeverity::Error, entry.headerLine, number,
                          "holds " + std::to_string(strings) +
                              " \"%s\"; it needs exactly one, where the path goes");
            sound = 0;
        }
    }
    return sound;
}

// Simulates drawing: the pen moves one advance a character, '\r' returns to the line start so
// later characters overwrite columns, and a line wraps after the character that takes the pen past
// wrap - glyph + 1. A wrap width of 0 never wraps. Trailing empty lines are dropped, so a text
// ending in a line end or a wrap counts no extra line, and an empty text counts none.
std::vector<std::string> layoutText(const std::string& text, int wrapWidth_px) {
    std::vector<std::string> lines(1);
    int pen_px = 0;
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
            pen_px = 0;
        } else if (c == '\r') {
            // Back to the start of the same line: what follows is drawn over it.
            pen_px = 0;
        } else {
            std::string& line = lines.back();
            // The column comes from the pen, so after a '\r' characters replace those already on
            // the line.
            const auto column = static_cast<size_t>(pen_px / CHARACTER_ADVANCE_PX);
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            pen_px += CHARACTER_ADVANCE_PX;
            if (wrapWidth_px > 0 && pen_px > wrapWidth_px - GLYPH_WIDTH_PX + 1) {
                lines.emplace_back();
                pen_px = 0;
            }
        }
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Replaces the first "%s" with the argument and "%%" with '%'; any later "%s" stays as written.
// Example: "Cannot read %s (%%)" with "rovan.dat" gives "Cannot read rovan.dat (%)".
std::string formatLikeProgram(const std::string& format, const std::string& argument) {
    std::string out;
    bool substituted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == '%') {
            out.push_back('%');
            ++i;
        } else if (format[i] == '%' && next == 's' && !substituted) {
            out += argument;
            substituted = true;
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}

void checkCatalogueRoom(const CatalogueSource& source,
                        std::vector<CatalogueDiagnostic>& diagnostics) {
    // Every finding of this pass is a warning, so none of them stops the file being written.
    auto warn = [&diagnostics](int line, int entry, std::string message) {
        addDiagnostic(diagnostics, DiagnosticSeverity::Warning, line, entry, std::move(message));
    };
    for (int number = 0; number < SOURCE_ENTRY_COUNT; ++number) {
        const CatalogueSourceEntry& entry = source.entries[static_cast<size_t>(number)];
        const EntryUse use = useOfEntry(number);
        if (!entry.present || use.place == TextPlace::Unused) {
            continue;
        }
        if (use.place == TextPlace::Terminal) {
            // Example of a passing text: a last source line of just "\" ends the text with a line
            // end.
            if (entry.text.empty() || entry.text.back() != '\n') {
                warn(entry.headerLine, number,
                     "is written to the terminal as it stands; end it with a line end (a last "
                     "line \"\\\")");
            }
            continue;
        }
        if (entry.text.empty()) {
            warn(entry.headerLine, number, "is empty, so its screen shows nothing");
            continue;
        }

        // Characters the font has no glyph of its own for.
        std::string reported;
        // Each such character is warned about once per entry, at its first occurrence: '[' and '\'
        // are drawn as '/', and ']' to '`' and '{' to '~' as blanks.
        for (size_t i = 0; i < entry.text.size(); ++i) {
            const char c = entry.text[i];
            const bool slash = c == '[' || c == '\\';
            const bool blank = (c >= ']' && c <= '`') || (c >= '{' && c <= '~');
            if ((slash || blank) && reported.find(c) == std::string::npos) {
                reported.push_back(c);
                warn(lineOfOffset(entry, i), number,
                     std::string("\"") + c + "\" has no glyph in the font and is drawn as " +
                         (slash ? "\"/\"" : "a blank"));
            }
        }

        const PlaceRoom room = roomOf(use.place);
        // Measured with the typical argument filled in, so a path's length counts against the
        // room; in a no-argument text "%%" becomes one character.
        const std::string shown = use.formatArguments >= 0
                                      ? formatLikeProgram(entry.text, use.typicalArgument)
                                      : entry.text;
        const std::string filled =
            use.formatArguments == 1
                ? std::string(" with \"") + use.typicalArgument + "\" in place of \"%s\""
                : std::string();
        // A line holds the fewer of the place's own character count and what its wrap allows; a
        // place with neither gets 0.
        const int wrappedChars =
            room.wrapWidth_px > 0 ? charactersPerWrappedLine(room.wrapWidth_px) : 0;
        int lineChars = room.lineChars > 0 ? room.lineChars : wrappedChars;
        if (wrappedChars > 0) {
            lineChars = std::min(lineChars, wrappedChars);
        }

        // The typical arguments hold no line end, so line k of the shown text is line k of the
        // source, which is what textLines[k] names.
        const std::vector<std::string> lines = splitLines(shown);
        bool tooWide = false;
        for (size_t k = 0; k < lines.size(); ++k) {
            const size_t length = lines[k].size();
            const int sourceLine =
                k < entry.textLines.size() ? entry.textLines[k] : entry.headerLine;
            if (length > static_cast<size_t>(lineChars)) {
                tooWide = true;
                // A one-line place reports its overflow here only; tooWide keeps the line-count
                // warning below from repeating it.
                if (room.lines == 1) {
                    warn(sourceLine, number,
                         "is " + std::to_string(length) + " characters long" + filled + "; " +
                             room.name + " holds " + std::to_string(lineChars));
                } else {
                    warn(sourceLine, number,
                         "line " + std::to_string(k + 1) + " is " + std::to_string(length) +
                             " characters long" + filled + "; " + room.name + " holds " +
                             std::to_string(lineChars) +
                             " a line, so the wrap breaks it inside a word");
                }
            } else if (room.marginChars > 0 &&
                       length > static_cast<size_t>(lineChars - 2 * room.marginChars)) {
                warn(sourceLine, number,
                     "is " + std::to_string(length) + " characters long" + filled + "; " +
                         room.name + " holds " + std::to_string(lineChars - 2 * room.marginChars) +
                         " to keep " + std::to_string(room.marginChars) +
                         (room.marginChars == 1 ? " character" : " characters") +
                         " clear of its frame on each side");
            } else if (wrappedChars > 0 && k + 1 < lines.size() && length > 0 &&
                       length % static_cast<size_t>(wrappedChars) == 0) {
                warn(sourceLine, number,
                     "line " + std::to_string(k + 1) + " fills the whole width" + filled +
                         ", so the line end after it leaves an empty line");
            }
        }
        // Counts lines with wraps, as the screen draws them.
        const auto drawnLines = static_cast<int>(layoutText(shown, room.wrapWidth_px).size());
        if (drawnLines > room.lines && !(room.lines == 1 && tooWide)) {
            warn(entry.headerLine, number,
                 "takes " + std::to_string(drawnLines) + " lines" + filled + "; " + room.name +
                     " holds " + std::to_string(room.lines));
        }
    }
}

// Layout: the entry count and the text block size, each as a 16-bit little-endian value, then
// every text in entry order with a NUL after it. Example: two entries "Hi" and "" give 02 00 04 00
// 'H' 'i' 00 00. It also runs after parse errors; compileCatalogue then discards the bytes.
int encodeCatalogue(const CatalogueSource& source, std::vector<uint8_t>& bytes,
                    std::vector<CatalogueDiagnostic>& diagnostics) {
    bytes.clear();
    size_t blockSize = 0;
    for (const CatalogueSourceEntry& entry : source.entries) {
        blockSize += entry.text.size() + 1;
    }
    if (blockSize > 0xFFFF || source.entries.size() > 0xFFFF) {
        addDiagnostic(diagnostics, DiagnosticSeverity::Error, 0, -1,
                      "the texts take " + std::to_string(blockSize) +
                          " bytes; a catalogue file holds at most 65535");
        return 0;
    }
    const auto count = static_cast<uint16_t>(source.entries.size());
    const auto size = static_cast<uint16_t>(blockSize);
    bytes.reserve(4 + blockSize);
    bytes.push_back(static_cast<uint8_t>(count & 0xFF));
    bytes.push_back(static_cast<uint8_t>(count >> 8));
    bytes.push_back(static_cast<uint8_t>(size & 0xFF));
    bytes.push_back(static_cast<uint8_t>(size >> 8));
    for (const CatalogueSourceEntry& entry : source.entries) {
        bytes.insert(bytes.end(), entry.text.begin(), entry.text.end());
        bytes.push_back(0);
    }
    return 1;
}

int writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& why) {
    // An old file at the temporary path is overwritten by "wb".
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        why = "cannot create " + temporary + ": " + std::strerror(errno);
        return 0;
    }
    bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // errno is taken straight after the failure, before fclose can change it.
    int failure = written ? 0 : errno;
    // fclose can fail on its own; that also counts as a failed write.
    if (std::fclose(file) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (!written) {
        why = "cannot write " + temporary + ": " + std::strerror(failure);
        // On any failure the temporary is removed and the file at path is left as it was.
        std::remove(temporary.c_str());
        return 0;
    }
    // The finished file replaces path only by renaming; whether std::rename may replace an
    // existing file depends on the platform (POSIX replaces it).
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        why = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

// Gives "file:line: error: entry N: message"; a line of 0 or less and an entry of -1 are left out,
// as for the catalogue size error.
std::string describeDiagnostic(const std::string& fileName, const CatalogueDiagnostic& diagnostic) {
    std::string text = fileName;
    if (diagnostic.line > 0) {
        text += ":" + std::to_string(diagnostic.line);
    }
    text += diagnostic.severity == DiagnosticSeverity::Error ? ": error: " : ": warning: ";
    if (diagnostic.entry >= 0) {
        text += "entry " + std::to_string(diagnostic.entry) + ": ";
    }
    text += diagnostic.message;
    return text;
}

// Returns 0 or 1, which main uses as the exit status.
int compileCatalogue(const std::string& sourcePath, const std::string& outputPath, FILE* err) {
    std::string bytes;
    switch (tools::readWholeFile(sourcePath.c_str(), bytes)) {
    case tools::WholeFile::Read:
        break;
    case tools::WholeFile::NotOpened:
        std::fprintf(err, "%s: error: cannot open: %s\n", sourcePath.c_str(), std::strerror(errno));
        return 1;
    case tools::WholeFile::ReadFailed:
        std::fprintf(err, "%s: error: cannot read\n", sourcePath.c_str());
        return 1;
    }

    std::vector<CatalogueDiagnostic> diagnostics;
    CatalogueSource source;
    // The pass results are ignored and every pass runs even after earlier errors, so all problems
    // are reported together; the decision rests on the error count below.
    parseCatalogueSource(bytes, source, diagnostics);
    checkCatalogueFormats(source, diagnostics);
    checkCatalogueRoom(source, diagnostics);
    std::vector<uint8_t> catalogue;
    encodeCatalogue(source, catalogue, diagnostics);

    // The stable sort keeps the pass order among diagnostics on the same line; line-0 diagnostics
    // print first.
    std::stable_sort(
        diagnostics.begin(), diagnostics.end(),
        [](const CatalogueDiagnostic& a, const CatalogueDiagnostic& b) { return a.line < b.line; });
    int errors = 0;
    for (const CatalogueDiagnostic& diagnostic : diagnostics) {
        std::fprintf(err, "%s\n", describeDiagnostic(sourcePath, diagnostic).c_str());
        if (diagnostic.severity == DiagnosticSeverity::Error) {
            ++errors;
        }
    }
    // Any error, from any pass, stops the write; warnings alone do not.
    if (errors > 0) {
        std::fprintf(err, "%s: %d error%s; %s not written\n", sourcePath.c_str(), errors,
                     errors == 1 ? "" : "s", outputPath.c_str());
        return 1;
    }
    std::string why;
    if (writeFileReplacing(outputPath, catalogue, why) == 0) {
        std::fprintf(err, "%s: error: %s\n", outputPath.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

} // namespace rovan
