// The message catalogue compiler: reads a readable catalogue source (assets/text/*.txt), checks
// that every text can serve the screen that shows it, and writes the catalogue file that the
// program loads (english.msg, german.msg).
//
// Source format, one file per language:
//   - a line "@N" (N a decimal number from 0 to 109, nothing else on the line but blanks) starts
//     entry N; the lines after it, up to the next line that starts with "@", are its text, joined
//     with the byte 10 (a line end);
//   - a line that starts with "#" is a comment, wherever it stands;
//   - empty lines at the end of an entry are dropped;
//   - a line that starts with "\" is text without that backslash, so a text line can begin with
//     "#", "@" or "\", and a line holding only "\" keeps an empty line at the end of a text;
//   - a carriage return at the end of a line is dropped, so files saved with CR LF read the same.
//
// Catalogue file: count (u16 LE), size of the text block (u16 LE), then the texts in entry
// order, each ended by a 0 byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rovan {

// Entries 0 to 103 serve the screens; 104 and 105 report a file written incompletely and a
// game executable too short for its values, 106 a tile file without a tile, 107 a damaged
// rovan.dat, 108 a save refused while another one was under way and 109 a save refused because
// the backup copy of the game file could not be made, 110 the question before a row is inserted
// over a last row that is not empty, 111 the map editor's keys, 112 a file changed by another
// program since the editor read it, 113 the question on leaving an editor with changes not
// saved, 114 the map editor's question for a row to go to and 115 its refusal of a number.
inline constexpr int SOURCE_ENTRY_COUNT = 116;

// Text drawing: glyphs 4 pixels wide, 5 pixels a character with the gap.
inline constexpr int GLYPH_WIDTH_PX = 4;
inline constexpr int CHARACTER_ADVANCE_PX = GLYPH_WIDTH_PX + 1;

enum class DiagnosticSeverity : uint8_t {
    Warning, // the catalogue is written; a text will not look right on its screen
    Error,   // the catalogue is not written
};

struct CatalogueDiagnostic {
    DiagnosticSeverity severity = DiagnosticSeverity::Error;
    int line = 0;   // line of the source, from 1; 0 when the fault has no line
    int entry = -1; // entry number, or -1 when the fault belongs to no entry
    std::string message;
};

struct CatalogueSourceEntry {
    bool present = false;
    int headerLine = 0;         // the line of the "@N" that starts the entry
    std::string text;           // the text as the catalogue holds it, lines joined with byte 10
    std::vector<int> textLines; // the source line of each line of the text
};

struct CatalogueSource {
    std::vector<CatalogueSourceEntry> entries =
        std::vector<CatalogueSourceEntry>(SOURCE_ENTRY_COUNT);
    int lineCount = 0;
};

// Reads the bytes of a source into `out` and checks its structure: every entry 0 to 109 present
// once, no other entry number, no text outside an entry, only printable ASCII in the texts.
// Appends an error for each fault to `diagnostics`. Returns 1 when there was none.
int parseCatalogueSource(const std::string& bytes, CatalogueSource& out,
                         std::vector<CatalogueDiagnostic>& diagnostics);

// Checks the entries that the program passes through its formatter: 2, 11, 12, 14, 104 to 110
// and 112 must hold exactly one "%s", and 10, 13 and 113 none; in all of them "%" may otherwise
// stand only as "%%". Appends an error for each fault. Returns 1 when there was none.
int checkCatalogueFormats(const CatalogueSource& source,
                          std::vector<CatalogueDiagnostic>& diagnostics);

// Checks that each text fits the place where the program shows it, measured as the text drawing
// lays it out (after formatting with a typical argument where the text is a format), and that a
// tip keeps one character clear of its frame on each side. Appends a warning for each text that
// does not fit.
void checkCatalogueRoom(const CatalogueSource& source,
                        std::vector<CatalogueDiagnostic>& diagnostics);

// The lines of `text` as the program draws it with a wrap width of wrapWidth_px: a line end
// starts a new line, and a line that reaches the wrap width continues on the next one, in the
// middle of a word if need be. A line that the wrap ends and a line end that follows it at once
// leave an empty line between them, as on the screen. Trailing lines with nothing drawn on them
// are not counted. A wrap width of 0 or less never wraps.
std::vector<std::string> layoutText(const std::string& text, int wrapWidth_px);

// `format` with `argument` in place of the first "%s" and "%" in place of each "%%", as the
// program's formatter builds message texts.
std::string formatLikeProgram(const std::string& format, const std::string& argument);

// The bytes of the catalogue file. Returns 0, with `bytes` empty and an error appended, when the
// texts do not fit in the file's 16-bit size field.
int encodeCatalogue(const CatalogueSource& source, std::vector<uint8_t>& bytes,
                    std::vector<CatalogueDiagnostic>& diagnostics);

// Writes `bytes` to `path` under a temporary name beside it and renames that over `path` only
// once it is complete, so a failed run never leaves a half-written catalogue. Returns 1 on
// success; on failure returns 0 with `why` set and leaves `path` as it was.
int writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& why);

// "FILE:LINE: error: entry N: message", the form compilers and editors understand.
std::string describeDiagnostic(const std::string& fileName, const CatalogueDiagnostic& diagnostic);

// The whole run of the compiler: reads `sourcePath`, reports every diagnostic on `err` and,
// unless there was an error, writes the catalogue to `outputPath`. Returns the exit status: 0
// when the catalogue was written (warnings or not), 1 otherwise.
int compileCatalogue(const std::string& sourcePath, const std::string& outputPath, FILE* err);

} // namespace rovan
