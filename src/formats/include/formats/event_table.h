// The events of an EVENTS.PC as a table a spreadsheet or a script reads, and back, byte for byte.
//
// CSV: the header line `position,activity,word2,word3,word4,word5,word6`, then one line per event
// record in file order, each word as the signed 16-bit number it is. The end marker is the line
// `#end`; the bytes after it (records the file keeps behind it, a record cut short) follow in
// lines `#tail:HEX`, 14 bytes (28 hexadecimal digits) a line, the last one shorter. A file
// without an end marker that ends inside a record has that cut record in a `#tail:` line and no
// `#end`. Both kinds of line are one field that begins with `#`, which a spreadsheet keeps as
// text (a cell of hexadecimal digits alone could be taken for a number, "1E5" among them).
//
// JSON: an array of objects, one a line: each event an object of the seven names, the end
// marker {"end": true}, each line of the tail {"tail": "HEX"}.
//
// The reader takes what spreadsheets write: `,` or `;` between fields (whichever the header
// line uses), LF or CRLF line ends, a UTF-8 byte-order mark, quoted fields, lines of empty fields
// and empty fields after a `#` line's own. A text whose first character after a byte-order mark
// and white space is `[` is read as JSON, any other as CSV.
#pragma once

#include "base/file_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rovan {

enum class EventTableFormat : uint8_t { Csv, Json };

inline constexpr const char* EVENT_TABLE_HEADER = "position,activity,word2,word3,word4,word5,word6";
// The bytes a `#tail:` line holds as written: one record's worth.
inline constexpr size_t EVENT_TABLE_TAIL_LINE_BYTES = 14;

// Turns the bytes of an event file into table text a block at a time, so that a file of any size
// is written without being held.
struct EventTableEncoder {
    EventTableFormat format = EventTableFormat::Csv;
    std::vector<uint8_t> pending; // bytes of a record not yet complete
    bool started = false;         // the header (or the opening bracket) is written
    bool ended = false;           // the end marker was met: the rest is tail
    bool firstItem = true;        // JSON: no comma before the next element
};

// Appends the text of the next `size` bytes of the file to `out`.
void encodeEventTableBlock(EventTableEncoder& encoder, const uint8_t* data, size_t size,
                           std::string& out);
// Appends the text of the bytes still pending (a cut record) and what closes the table.
void finishEventTable(EventTableEncoder& encoder, std::string& out);

// The whole table of the event file `data`.
std::string encodeEventTable(const uint8_t* data, size_t size, EventTableFormat format);

// Reads the open event file in blocks and hands its table text to `emit` a piece at a time; the
// first fault of a read or of `emit` ends it and is returned.
[[nodiscard]] FileResult
writeEventTable(InputFile& events, EventTableFormat format,
                const std::function<FileResult(const std::string& text)>& emit);

// Whether the text is read as JSON: its first character after a byte-order mark and white
// space is `[`.
bool isJsonEventTable(const uint8_t* text, size_t size);

// The bytes of the event file the table `text` describes, in `events`. A refusal is Damaged with
// `why` starting "line L, column C" (for CSV the field's number, counted from 1, and its name; for
// JSON the character's): a number outside -32768 to 32767 or not a whole number, a line of
// other than seven fields, a record whose first two words are both -1 (the end marker, which
// would end the file there), an event after `#end`, a damaged `#tail:` line (not an even
// number of hexadecimal digits, or a tail without `#end` that is not a record cut short), a
// first line that is not the header, text that is not CSV or JSON as written.
[[nodiscard]] FileResult decodeEventTable(const uint8_t* text, size_t size,
                                          std::vector<uint8_t>& events);

} // namespace rovan
