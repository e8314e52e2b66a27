/*
 * Converts event files to text tables in CSV or JSON and back. An event file holds 14-byte records
 * of seven little-endian words, an optional 4-byte end marker of two -1 words, and any bytes after
 * it. Writing streams through encodeEventTableBlock, which turns each complete record into a line
 * or array element and keeps incomplete bytes in the encoder's pending buffer, and
 * finishEventTable, which emits the leftovers as a hexadecimal tail and closes a JSON array.
 * Reading goes through decodeEventTable, which picks JSON when the text starts with '[' and CSV
 * otherwise. Both readers feed a shared TableState that accepts events, then one end marker, then
 * tail bytes, and on the first refusal clear the output and report a line and column.
 */
#include "formats/event_table.h"
#include "formats/event_file.h"

#include <csv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

namespace rovan {
namespace {

using Json = nlohmann::json;

// These names serve as the CSV header's columns, the JSON object keys, and the word names in
// refusal messages.
constexpr const char* WORD_NAMES[EVENT_WORD_COUNT] = {"position", "activity", "word2", "word3",
                                                      "word4",    "word5",    "word6"};
// The line or element that stands for the end marker.
constexpr std::string_view END_LINE = "#end";
// A tail line carries this prefix followed by hexadecimal digits.
constexpr std::string_view TAIL_PREFIX = "#tail:";
// A leading UTF-8 byte-order mark is skipped before the table is read.
constexpr uint8_t UTF8_BOM[3] = {0xEF, 0xBB, 0xBF};
// A value quoted in a reason is cut to this many characters.
constexpr size_t QUOTED_CHARACTERS = 40;
// Text is handed on to the writer in pieces of about this size.
constexpr size_t EMIT_BYTES = size_t{1} << 20;
// writeEventTable reads the event file in blocks of this size.
constexpr size_t READ_BLOCK_BYTES = size_t{256} * 1024;

// --- Writing ---

void appendNumber(std::string& out, int value) {
    // Every word is an int16_t, so the longest number is "-32768", which is six characters.
    char digits[8];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// Each byte becomes two lowercase hex digits, high nibble first: 0xAB gives "ab".
void appendHex(std::string& out, const uint8_t* bytes, size_t size) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0x0F];
    }
}

// The header or opening bracket is written once per encoder, so even an empty file gets a header
// or "[" when finishEventTable is called.
void startTable(EventTableEncoder& encoder, std::string& out) {
    if (!encoder.started) {
        out += encoder.format == EventTableFormat::Csv ? EVENT_TABLE_HEADER : "[";
        if (encoder.format == EventTableFormat::Csv) {
            out += '\n';
        }
        encoder.started = true;
    }
}

// JSON: the separator before the next element, each element on a line of its own.
void nextElement(EventTableEncoder& encoder, std::string& out) {
    // The output reads "[", then "\n{...}", then ",\n{...}" for every later element, and
    // finishEventTable adds "\n]\n".
    out += encoder.firstItem ? "\n" : ",\n";
    encoder.firstItem = false;
}

// An event with words 5, 1, 2, 3, 4, 0, 9 becomes "5,1,2,3,4,0,9" in CSV, or {"position": 5,
// "activity": 1, "word2": 2, ...} in JSON.
void appendEvent(EventTableEncoder& encoder, const uint8_t* bytes, std::string& out) {
    EventRecord event;
    decodeEventRecord(bytes, event);
    if (encoder.format == EventTableFormat::Csv) {
        for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
            if (i > 0) {
                out += ',';
            }
            appendNumber(out, event.words[i]);
        }
        out += '\n';
        return;
    }
    nextElement(encoder, out);
    for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
        out += i == 0 ? "{\"" : ", \"";
        out += WORD_NAMES[i];
        out += "\": ";
        appendNumber(out, event.words[i]);
    }
    out += '}';
}

// Writes either a "#end" line or the element {"end": true}.
void appendEnd(EventTableEncoder& encoder, std::string& out) {
    if (encoder.format == EventTableFormat::Csv) {
        out += END_LINE;
        out += '\n';
        return;
    }
    nextElement(encoder, out);
    out += "{\"end\": true}";
}

// Writes either "#tail:" followed by hex digits or the element {"tail": "..."}.
void appendTail(EventTableEncoder& encoder, const uint8_t* bytes, size_t size, std::string& out) {
    if (encoder.format == EventTableFormat::Csv) {
        out += TAIL_PREFIX;
        appendHex(out, bytes, size);
        out += '\n';
        return;
    }
    nextElement(encoder, out);
    out += "{\"tail\": \"";
    appendHex(out, bytes, size);
    out += "\"}";
}

// Writes the records that lie whole in [data, data + size) and returns the bytes they take;
// fewer bytes than a record (or, before the end marker, than a marker) wait for more.
size_t takeRecords(EventTableEncoder& encoder, const uint8_t* data, size_t size, std::string& out) {
    // Worked example: 20 bytes whose first four are not ffffffff give one event line and return
    // 14, so the other 6 bytes wait. A marker needs only 4 bytes, so it is recognised before a
    // full record's 14 are there.
    size_t at = 0;
    for (;;) {
        const size_t left = size - at;
        // Only one end marker is recognised. After it, bytes that look like a marker are written
        // as tail.
        if (!encoder.ended && left >= EVENT_END_MARKER_BYTES && isEventEndMarker(data + at)) {
            appendEnd(encoder, out);
            encoder.ended = true;
            at += EVENT_END_MARKER_BYTES;
            continue;
        }
        // Returning the bytes used lets the caller keep the rest for the next block.
        if (left < EVENT_RECORD_BYTES) {
            return at;
        }
        // Past the end marker, whole records are written as tail lines rather than events.
        if (encoder.ended) {
            appendTail(encoder, data + at, EVENT_TABLE_TAIL_LINE_BYTES, out);
        } else {
            appendEvent(encoder, data + at, out);
        }
        at += EVENT_RECORD_BYTES;
    }
}

// --- Reading: shared ---

std::string quotedText(std::string_view text) {
    // A shown value is cut to 40 characters with "..." added, so a long field cannot swamp the
    // message.
    std::string shown(text.substr(0, QUOTED_CHARACTERS));
    if (text.size() > QUOTED_CHARACTERS) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

std::string_view trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Compares byte by byte through tolower, so the CSV header may be written in any case.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads `text` as a word of an event, a whole number written with digits and an optional sign,
// from -32768 to 32767, into `word`; where it is none, says why in `why` and returns false.
bool parseWord(std::string_view text, int16_t& word, std::string& why) {
    // Worked example: "  -0042 " trims to "-0042" and is negative. Its digits start at 1, leading
    // zeros are skipped down to "42", and the result is -42. A lone "+" or "-" leaves nothing
    // after the sign and is not a number.
    const std::string_view number = trimmed(text);
    size_t at = 0;
    const bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        at = 1;
    }
    if (at == number.size() ||
        !std::all_of(number.begin() + static_cast<std::ptrdiff_t>(at), number.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        why = number.empty() ? "it is empty, not a whole number"
                             : quotedText(text) + " is not a whole number";
        return false;
    }
    // The last digit is always kept, so "000" reads as 0, and any number of leading zeros is
    // accepted.
    while (at + 1 < number.size() && number[at] == '0') {
        ++at;
    }
    const std::string_view digits = number.substr(at);
    long value = 0;
    // Six digits can never overflow a long. Anything longer is out of range once the leading zeros
    // are gone.
    if (digits.size() <= 6) {
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    }
    if (negative) {
        value = -value;
    }
    // -32768 passes because 32768 is negated before the check.
    if (digits.size() > 6 || value < INT16_MIN || value > INT16_MAX) {
        why = quotedText(text) + " is outside -32768 to 32767";
        return false;
    }
    word = static_cast<int16_t>(value);
    return true;
}

// Why `text` is no tail ("" when it is one, its bytes appended to `out`).
std::string parseTail(std::string_view text, std::vector<uint8_t>& out) {
    // Hex digits are accepted in either case.
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (text.empty()) {
        return "a tail line holds no bytes";
    }
    // Two digits make a byte, so an odd count cannot be read.
    if (text.size() % 2 != 0) {
        return "a tail line holds an odd number of hexadecimal digits (" +
               std::to_string(text.size()) + ")";
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            // The message quotes the first character of the pair that is not a hex digit. For "0g"
            // it shows "g".
            return "a tail line holds " + quotedText(text.substr(high < 0 ? i : i + 1, 1)) +
                   ", which is no hexadecimal digit";
        }
        // Bytes decoded before a bad pair stay in out. The callers clear the events on any
        // refusal.
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return "";
}

// What the table has said so far, for both forms.
struct TableState {
    // events belongs to the caller, so the decoded bytes go straight into the caller's vector.
    explicit TableState(std::vector<uint8_t>& out) : events(out) {}

    std::vector<uint8_t>& events;
    bool ended = false;
    bool tailSeen = false;
    // The offset in events of the first tail byte. tailRefusal measures the tail from here.
    size_t tailStart = 0;
    std::string tailWhere; // "line L, column C" of the first tail
};

// Why an event cannot come here ("" when it can).
std::string eventRefusal(const TableState& state, const EventRecord& event) {
    // The checks run in order: after the end marker, after a tail, and last the event's own words.
    if (state.ended) {
        return "an event after #end: the records behind the end marker travel in the tail";
    }
    if (state.tailSeen) {
        return "an event after the tail, which is the end of the file";
    }
    // These words would encode as ffffffff and read back as an end marker.
    if (event.words[0] == -1 && event.words[1] == -1) {
        return "position -1 and activity -1 are the end marker, which would end the file here";
    }
    return "";
}

// Appends the event's 14 encoded bytes to the events.
void appendEvent(TableState& state, const EventRecord& event) {
    uint8_t bytes[EVENT_RECORD_BYTES];
    encodeEventRecord(event, bytes);
    state.events.insert(state.events.end(), std::begin(bytes), std::end(bytes));
}

// Only one end marker is accepted, and it must come before any tail.
std::string endRefusal(const TableState& state) {
    if (state.ended) {
        return "a second end marker: the first ends the events";
    }
    if (state.tailSeen) {
        return "an end marker after the tail, which is the end of the file";
    }
    return "";
}

// Setting ended makes any later event or marker a refusal.
void appendEndMarker(TableState& state) {
    uint8_t bytes[EVENT_END_MARKER_BYTES];
    encodeEventEndMarker(bytes);
    state.events.insert(state.events.end(), std::begin(bytes), std::end(bytes));
    state.ended = true;
}

// Without an end marker the tail can only be a record the file cuts short; more, and it would
// read back as events.
std::string tailRefusal(const TableState& state) {
    // A tail that follows an end marker may hold any number of bytes. Without a marker, 10 bytes
    // pass, but 14 would read back as an event and the 4 bytes ffffffff as a marker, so both are
    // refused.
    if (!state.tailSeen || state.ended) {
        return "";
    }
    const size_t size = state.events.size() - state.tailStart;
    if (size >= EVENT_RECORD_BYTES || (size >= EVENT_END_MARKER_BYTES &&
                                       isEventEndMarker(state.events.data() + state.tailStart))) {
        return state.tailWhere +
               ": a tail without an end marker before it must be a record cut short, fewer "
               "than 14 bytes not starting with ffffffff (it holds " +
               std::to_string(size) + ")";
    }
    return "";
}

// Every refusal from both readers becomes a damaged-input result.
FileResult refused(const std::string& why) {
    return damagedInput(why);
}

// Lines and columns are counted from 1.
std::string place(size_t line, size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// --- Reading CSV ---

struct CsvReading {
    explicit CsvReading(std::vector<uint8_t>& events) : state(events) {}

    TableState state;
    // reading.line is incremented before each line is fed, so places refer to the line the parser
    // was given.
    size_t line = 0; // the line being parsed, counted from 1
    bool headerRead = false;
    // reading.fieldCount counts the fields of the current row and is reset by csvRow.
    size_t fieldCount = 0;
    bool blank = true; // every field of the row so far is empty
    // An event's words are read as their fields come, so that a million lines copy no field;
    // the header's and a mark line's fields are kept for the row's end.
    bool eventRow = false;
    // Filled word by word while an event row's fields arrive.
    EventRecord event;
    std::string wordFault; // why the first field that is no word is none
    size_t wordFaultColumn = 0;
    // The field strings are reused from row to row, so their storage is not allocated again.
    std::vector<std::string> fields;
    // Once a refusal is set, the callbacks ignore everything that follows.
    std::string refusal; // the first reason, with its place
};

std::string fieldPlace(const CsvReading& reading, size_t column) {
    std::string where = place(reading.line, column);
    if (column >= 1 && column <= EVENT_WORD_COUNT && reading.headerRead) {
        where += std::string(" (") + WORD_NAMES[column - 1] + ")";
    }
    return where;
}

void refuseRow(CsvReading& reading, size_t column, const std::string& why) {
    reading.refusal = fieldPlace(reading, column) + ": " + why;
}

// The header needs exactly seven fields, each naming its word after trimming and in any case, such
// as "Position; ACTIVITY;...". An eighth field is refused at column 8.
void readHeader(CsvReading& reading) {
    for (size_t i = 0; i < EVENT_WORD_COUNT; ++i) {
        if (i >= reading.fieldCount ||
            !sameIgnoringCase(trimmed(reading.fields[i]), WORD_NAMES[i])) {
            refuseRow(reading, i + 1,
                      std::string("the first line is not the header ") + EVENT_TABLE_HEADER);
            return;
        }
    }
    if (reading.fieldCount > EVENT_WORD_COUNT) {
        refuseRow(reading, EVENT_WORD_COUNT + 1,
                  std::string("the first line is not the header ") + EVENT_TABLE_HEADER);
        return;
    }
    reading.headerRead = true;
}

// Trailing empty fields are allowed, so "#end,,,,,," reads as "#end".
void readMarkLine(CsvReading& reading) {
    for (size_t i = 1; i < reading.fieldCount; ++i) {
        if (!trimmed(reading.fields[i]).empty()) {
            refuseRow(reading, i + 1, "a line of #end or #tail: holds nothing after it");
            return;
        }
    }
    TableState& state = reading.state;
    const std::string_view mark = trimmed(reading.fields[0]);
    if (mark == END_LINE) {
        const std::string why = endRefusal(state);
        if (!why.empty()) {
            refuseRow(reading, 1, why);
            return;
        }
        appendEndMarker(state);
        return;
    }
    // The "#tail:" prefix is matched exactly, including case.
    if (mark.substr(0, TAIL_PREFIX.size()) != TAIL_PREFIX) {
        refuseRow(reading, 1, quotedText(mark) + " is neither #end nor a #tail: line");
        return;
    }
    // Only the first tail line records where the tail starts. Later tail lines append their bytes
    // after it.
    if (!state.tailSeen) {
        state.tailSeen = true;
        state.tailStart = state.events.size();
        state.tailWhere = place(reading.line, 1);
    }
    // The tail's bytes go straight into the events.
    const std::string why = parseTail(mark.substr(TAIL_PREFIX.size()), state.events);
    if (!why.empty()) {
        refuseRow(reading, 1, why);
    }
}

// Checked in order: the number of fields, then the first bad word, then whether an event may come
// here at all.
void readEventLine(CsvReading& reading) {
    if (reading.fieldCount != EVENT_WORD_COUNT) {
        // The reported column is the first missing or extra one: 5 fields point at column 6, and 9
        // fields at column 8.
        refuseRow(reading, std::min(reading.fieldCount, size_t{EVENT_WORD_COUNT}) + 1,
                  std::to_string(reading.fieldCount) + " fields, where an event has 7");
        return;
    }
    if (!reading.wordFault.empty()) {
        refuseRow(reading, reading.wordFaultColumn, reading.wordFault);
        return;
    }
    const std::string why = eventRefusal(reading.state, reading.event);
    if (!why.empty()) {
        refuseRow(reading, 1, why);
        return;
    }
    appendEvent(reading.state, reading.event);
}

// Called by the CSV parser for each field. A null text is taken as an empty field.
void csvField(void* text, size_t size, void* data) {
    auto& reading = *static_cast<CsvReading*>(data);
    if (!reading.refusal.empty()) {
        return;
    }
    const std::string_view field = text == nullptr
                                       ? std::string_view()
                                       : std::string_view(static_cast<const char*>(text), size);
    // column is the field's zero-based index, taken before the count is incremented.
    const size_t column = reading.fieldCount++;
    const bool empty = trimmed(field).empty();
    reading.blank = reading.blank && empty;
    if (column == 0) {
        // The kind of row is settled at its first field. After the header, a first field that is
        // empty or does not start with '#' makes an event row, and an empty first word is then
        // refused.
        reading.eventRow = reading.headerRead && (empty || trimmed(field).front() != '#');
    }
    if (reading.eventRow) {
        // Only the first failing word is recorded. Fields past the seventh are counted but not
        // parsed.
        if (column < EVENT_WORD_COUNT && reading.wordFault.empty()) {
            if (!parseWord(field, reading.event.words[column], reading.wordFault)) {
                reading.wordFaultColumn = column + 1;
            }
        }
        return;
    }
    // The vector grows only when a row has more fields than any row before it.
    if (column == reading.fields.size()) {
        reading.fields.emplace_back();
    }
    reading.fields[column].assign(field);
}

// Called by the CSV parser at each row's end. Rows whose fields are all empty are skipped, and the
// per-row state is reset whatever happened.
void csvRow(int /*terminator*/, void* data) {
    auto& reading = *static_cast<CsvReading*>(data);
    if (reading.refusal.empty() && !reading.blank) {
        if (!reading.headerRead) {
            readHeader(reading);
        } else if (!reading.eventRow) {
            readMarkLine(reading);
        } else {
            readEventLine(reading);
        }
    }
    reading.fieldCount = 0;
    reading.blank = true;
    reading.wordFault.clear();
}

// The separator the header line uses: `;` where it has more of those than commas.
unsigned char separatorOf(std::string_view text) {
    // Only the first line is counted. "position;activity;word2;..." has six semicolons and no
    // commas, so it gives ';'. A tie gives ','.
    const std::string_view first = text.substr(0, text.find('\n'));
    return std::count(first.begin(), first.end(), ';') > std::count(first.begin(), first.end(), ',')
               ? ';'
               : ',';
}

// The parser is freed only if csv_init succeeded, as ready records.
struct CsvParser {
    csv_parser parser{};
    bool ready = false;
    ~CsvParser() {
        if (ready) {
            csv_free(&parser);
        }
    }
};

// events is the caller's vector. It is cleared if a refusal occurs.
FileResult decodeCsv(std::string_view text, std::vector<uint8_t>& events) {
    CsvReading reading(events);
    CsvParser csv;
    // With the strict flags, a stray quote or an unclosed quoted field is an error rather than
    // text.
    if (csv_init(&csv.parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        return {FileFault::NoMemory, ENOMEM, ""};
    }
    csv.ready = true;
    // The separator is chosen from the header line and then used for every line.
    csv_set_delim(&csv.parser, separatorOf(text));
    // Fed a line at a time, so that every field and row the parser hands on lies in the line
    // being fed.
    size_t at = 0;
    // Parsing stops at the first refusal, even if lines remain.
    while (at < text.size() && reading.refusal.empty()) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        ++reading.line;
        const size_t length = end - at;
        // csv_parse returns the number of bytes it used. Fewer than it was given means the strict
        // parser met a quote it refuses.
        if (csv_parse(&csv.parser, text.data() + at, length, csvField, csvRow, &reading) !=
                length &&
            reading.refusal.empty()) {
            reading.refusal =
                place(reading.line, reading.fieldCount + 1) +
                ": not CSV as spreadsheets write it (a quote inside a field that is not quoted, "
                "or text after a field's closing quote)";
        }
        at = end;
    }
    // csv_fini hands on the last row of a text that does not end in a newline, and fails on a
    // quoted field left open.
    if (reading.refusal.empty() &&
        csv_fini(&csv.parser, csvField, csvRow, &reading) != CSV_SUCCESS) {
        reading.refusal = place(reading.line, reading.fieldCount + 1) +
                          ": a quoted field is not closed by the end of the text";
    }
    // An empty text, or one with only blank lines, never sets headerRead.
    if (reading.refusal.empty() && !reading.headerRead) {
        reading.refusal = place(1, 1) + std::string(": no header line ") + EVENT_TABLE_HEADER;
    }
    if (reading.refusal.empty()) {
        reading.refusal = tailRefusal(reading.state);
    }
    // Clearing here keeps a refused table from leaving any bytes in events.
    if (!reading.refusal.empty()) {
        events.clear();
        return refused(reading.refusal);
    }
    return {};
}

// --- Reading JSON ---

// A forward iterator over the text that notes how far the parser has read, so that a refused
// value can be found again by its place in the text.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // at is the current character, base is the start of the text, and read is the caller's
    // counter.
    const char* at = nullptr;
    const char* base = nullptr;
    size_t* read = nullptr;

    // Each character is read through this operator, so *read becomes one past the offset of the
    // last character read.
    reference operator*() const {
        *read = static_cast<size_t>(at - base) + 1;
        return *at;
    }
    CountingIterator& operator++() {
        ++at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++at;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
    bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// The characters that can belong to a number or a literal such as true.
bool isTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.';
}

// Where the token the parser has just read began: it has read the token's last character, and
// after a number the one that ends it.
size_t tokenStart(std::string_view text, size_t read) {
    // Worked example: in `[{"x": 12,` the parser has read the ',', so last is that comma. The
    // comma is no token character, so the scan steps back to '2' and then to '1', the token's
    // start.
    if (read == 0) {
        return 0;
    }
    size_t last = read - 1;
    if (text[last] == '"') {
        // A string: back to its opening quote, one that no backslash escapes.
        for (size_t at = last; at-- > 0;) {
            if (text[at] != '"') {
                continue;
            }
            size_t slashes = 0;
            // Counts the backslashes just before the quote. An odd count means the quote is
            // escaped, so the search continues further back.
            while (at > slashes && text[at - 1 - slashes] == '\\') {
                ++slashes;
            }
            if (slashes % 2 == 0) {
                return at;
            }
        }
        return 0;
    }
    if (!isTokenCharacter(text[last]) && last > 0) {
        --last;
    }
    while (last > 0 && isTokenCharacter(text[last - 1])) {
        --last;
    }
    return last;
}

std::string textPlace(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t lineStart = before.rfind('\n');
    const size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
    return place(line, column);
}

// Which kind of value the last key announced.
enum class Slot : uint8_t { None, Word, End, Tail };

// Receives the JSON parser's events one by one and checks them. depth_ says where they fall,
// start_object resets the state for each element, and end_object adds the element to the events.
// Each method returns false to stop parsing at the first refusal.
class TableBuilder final : public nlohmann::json_sax<Json> {
  public:
    TableBuilder(std::string_view text, const size_t& read, std::vector<uint8_t>& events)
        : text_(text), read_(read), state_(events) {}

    // null is never a valid value.
    bool null() override { return refuseValue("null"); }
    bool boolean(bool flag) override {
        // Only "end": true marks the end; "end": false is refused.
        if (depth_ == 2 && slot_ == Slot::End && flag) {
            end_ = true;
            return true;
        }
        return refuseValue(flag ? "true" : "false");
    }
    // Numbers are turned back into text and checked by parseWord, so 40000 is refused as out of
    // range.
    bool number_integer(number_integer_t number) override {
        return takeNumber(std::to_string(number));
    }
    bool number_unsigned(number_unsigned_t number) override {
        return takeNumber(std::to_string(number));
    }
    // The parser's own text is used, so 1.5 is refused as not a whole number.
    bool number_float(number_float_t /*unused*/, const string_t& text) override {
        return takeNumber(text);
    }
    // A string is accepted only as a tail value. Duplicate keys are refused already, so each
    // object parses at most one tail.
    bool string(string_t& text) override {
        if (depth_ == 2 && slot_ == Slot::Tail) {
            tail_.clear();
            const std::string why = parseTail(text, tail_);
            hasTail_ = true;
            return why.empty() || refuseHere(why);
        }
        return refuseValue(quotedText(text));
    }
    // JSON text never produces this callback.
    bool binary(binary_t& /*unused*/) override { return true; } // never in JSON text
    // read_ - 1 is the offset of the '{' that was just read, and the object is located by it in
    // later messages.
    bool start_object(std::size_t /*unused*/) override {
        if (depth_ != 1) {
            return refuseAt(read_ - 1, depth_ == 0 ? "the table is not a JSON array"
                                                   : "an object inside an event");
        }
        depth_ = 2;
        objectStart_ = read_ - 1;
        // Resets what the previous element recorded before this one is read.
        std::fill(std::begin(seen_), std::end(seen_), false);
        end_ = false;
        hasTail_ = false;
        tail_.clear();
        return true;
    }
    // Only the outer array is allowed.
    bool start_array(std::size_t /*unused*/) override {
        if (depth_ != 0) {
            return refuseAt(read_ - 1, "an array inside the table");
        }
        depth_ = 1;
        return true;
    }
    // The element is checked and added only when its closing brace arrives.
    bool end_object() override {
        depth_ = 1;
        return closeObject();
    }
    // Text after the array is refused by the strict parse in decodeJson.
    bool end_array() override {
        depth_ = 0;
        return true;
    }
    // Keys are matched exactly, in lower case, unlike the CSV header. seen_ holds the seven words
    // at 0 to 6, "end" at 7, and "tail" at 8.
    bool key(string_t& name) override {
        slot_ = Slot::None;
        for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
            if (name == WORD_NAMES[i]) {
                slot_ = Slot::Word;
                wordIndex_ = i;
            }
        }
        if (name == "end") {
            slot_ = Slot::End;
        } else if (name == "tail") {
            slot_ = Slot::Tail;
        }
        if (slot_ == Slot::None) {
            return refuseHere(quotedText(name) +
                              " is none of position, activity, word2 to word6, end and tail");
        }
        const size_t index = slot_ == Slot::Word  ? static_cast<size_t>(wordIndex_)
                             : slot_ == Slot::End ? EVENT_WORD_COUNT
                                                  : EVENT_WORD_COUNT + 1;
        if (seen_[index]) {
            return refuseHere(quotedText(name) + " a second time in one object");
        }
        seen_[index] = true;
        return true;
    }
    // The library's message is cut to what follows the first ": ", and its quoted "last read" text
    // is removed, leaving any "expected" part.
    bool parse_error(std::size_t position, const std::string& /*unused*/,
                     const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error
        // while parsing value - invalid literal; last read: '...'": the part after the
        // position, without the text last read, which may be long.
        std::string what = error.what();
        const size_t colon = what.find(": ");
        if (colon != std::string::npos) {
            what.erase(0, colon + 2);
        }
        const size_t lastRead = what.find("; last read: '");
        if (lastRead != std::string::npos) {
            const size_t expected = what.find("'; expected ", lastRead);
            what.erase(lastRead,
                       expected == std::string::npos ? std::string::npos : expected + 1 - lastRead);
        }
        // position counts characters read, so position - 1 is the offset of the character that
        // failed.
        refusal_ = textPlace(text_, position > 0 ? position - 1 : 0) + ": not JSON: " + what;
        return false;
    }

    const std::string& refusal() const { return refusal_; }
    TableState& state() { return state_; }

  private:
    // Only the first reason is kept. Every refusal returns false, which ends the parse.
    bool refuseAt(size_t offset, const std::string& why) {
        if (refusal_.empty()) {
            refusal_ = textPlace(text_, offset) + ": " + why;
        }
        return false;
    }
    // Points at the start of the token just read.
    bool refuseHere(const std::string& why) { return refuseAt(tokenStart(text_, read_), why); }
    // The message depends on where the value stands: outside the array, as an array element, or
    // under each kind of key.
    bool refuseValue(const std::string& shown) {
        if (depth_ != 2) {
            return refuseHere(depth_ == 0 ? "the table is not a JSON array"
                                          : shown + " where an object belongs");
        }
        switch (slot_) {
        case Slot::Word:
            return refuseHere(std::string(WORD_NAMES[wordIndex_]) + " is " + shown +
                              ", not a whole number");
        case Slot::End:
            return refuseHere("end is " + shown + ", where only true belongs");
        case Slot::Tail:
            return refuseHere("tail is " + shown + ", not a string of hexadecimal digits");
        case Slot::None:
            break;
        }
        return refuseHere(shown + " where a value belongs");
    }
    // A number is accepted only as the value of a word key.
    bool takeNumber(const std::string& shown) {
        if (depth_ != 2 || slot_ != Slot::Word) {
            return refuseValue(shown);
        }
        std::string why;
        return parseWord(shown, event_.words[wordIndex_], why) ||
               refuseHere(std::string(WORD_NAMES[wordIndex_]) + ": " + why);
    }
    // An object must be exactly one of an event, an end marker and a tail. {"end": true, "tail":
    // "00"} is two kinds and is refused.
    bool closeObject() {
        const bool anyWord = std::any_of(std::begin(seen_), std::begin(seen_) + EVENT_WORD_COUNT,
                                         [](bool s) { return s; });
        const bool allWords = std::all_of(std::begin(seen_), std::begin(seen_) + EVENT_WORD_COUNT,
                                          [](bool s) { return s; });
        const int kinds = (anyWord ? 1 : 0) + (end_ ? 1 : 0) + (hasTail_ ? 1 : 0);
        if (kinds != 1) {
            return refuseAt(objectStart_,
                            kinds == 0 ? "an empty object, which is no event, end or tail"
                                       : "an object that is more than one of an event, the end "
                                         "marker and a tail");
        }
        std::string why;
        if (anyWord) {
            if (!allWords) {
                // Some word is missing, so the first false in seen_ lies among the words and names
                // the word that is absent.
                const auto missing = std::find(std::begin(seen_), std::end(seen_), false);
                return refuseAt(objectStart_, std::string("an event without ") +
                                                  WORD_NAMES[missing - std::begin(seen_)]);
            }
            why = eventRefusal(state_, event_);
            if (why.empty()) {
                appendEvent(state_, event_);
            }
        } else if (end_) {
            why = endRefusal(state_);
            if (why.empty()) {
                appendEndMarker(state_);
            }
        } else {
            // The first tail object records where the tail starts. Its length is checked at the
            // end by tailRefusal.
            if (!state_.tailSeen) {
                state_.tailSeen = true;
                state_.tailStart = state_.events.size();
                state_.tailWhere = textPlace(text_, objectStart_);
            }
            state_.events.insert(state_.events.end(), tail_.begin(), tail_.end());
        }
        return why.empty() || refuseAt(objectStart_, why);
    }

    std::string_view text_;
    // A reference to decodeJson's counter, which the CountingIterator keeps current.
    const size_t& read_;
    TableState state_;
    int depth_ = 0; // 0 outside the table, 1 in its array, 2 in an element
    Slot slot_ = Slot::None;
    int wordIndex_ = 0;
    bool seen_[EVENT_WORD_COUNT + 2] = {};
    EventRecord event_;
    bool end_ = false;
    bool hasTail_ = false;
    std::vector<uint8_t> tail_;
    size_t objectStart_ = 0;
    std::string refusal_;
};

// events is the caller's vector. It is cleared if a refusal occurs.
FileResult decodeJson(std::string_view text, std::vector<uint8_t>& events) {
    size_t read = 0;
    TableBuilder builder(text, read, events);
    const CountingIterator first{text.data(), text.data(), &read};
    const CountingIterator last{text.data() + text.size(), text.data(), &read};
    bool parsed = false;
    try {
        // The strict flag makes text after the array a parse error.
        parsed = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true);
    } catch (const Json::exception& error) {
        parsed = false;
        // A builder reason already set takes precedence over the exception's message.
        if (builder.refusal().empty()) {
            events.clear();
            return refused(textPlace(text, read) + ": not JSON: " + error.what());
        }
    }
    // A failed parse normally carries the builder's reason. If there is none, the place read so
    // far is given.
    std::string why = parsed ? "" : builder.refusal();
    if (why.empty() && !parsed) {
        why = textPlace(text, read) + ": not JSON";
    }
    if (why.empty()) {
        why = tailRefusal(builder.state());
    }
    if (!why.empty()) {
        events.clear();
        return refused(why);
    }
    return {};
}

// Only a UTF-8 byte-order mark is removed. Any other bytes stay in the view.
std::string_view withoutBom(const uint8_t* text, size_t size) {
    std::string_view view(reinterpret_cast<const char*>(text), size);
    if (size >= sizeof UTF8_BOM && std::memcmp(text, UTF8_BOM, sizeof UTF8_BOM) == 0) {
        view.remove_prefix(sizeof UTF8_BOM);
    }
    return view;
}

} // namespace

// With nothing pending, records are taken straight from data and only the incomplete end is
// copied. Worked example: with no marker present, 30 bytes give two events and leave 2 pending,
// and the next 30 bytes make 32, which give two more and leave 4.
void encodeEventTableBlock(EventTableEncoder& encoder, const uint8_t* data, size_t size,
                           std::string& out) {
    startTable(encoder, out);
    if (encoder.pending.empty()) {
        const size_t taken = takeRecords(encoder, data, size, out);
        encoder.pending.assign(data + taken, data + size);
        return;
    }
    encoder.pending.insert(encoder.pending.end(), data, data + size);
    const size_t taken = takeRecords(encoder, encoder.pending.data(), encoder.pending.size(), out);
    encoder.pending.erase(encoder.pending.begin(),
                          encoder.pending.begin() + static_cast<std::ptrdiff_t>(taken));
}

// The leftover bytes become one tail line, even when they are fewer than a record.
void finishEventTable(EventTableEncoder& encoder, std::string& out) {
    startTable(encoder, out);
    if (!encoder.pending.empty()) {
        appendTail(encoder, encoder.pending.data(), encoder.pending.size(), out);
        encoder.pending.clear();
    }
    if (encoder.format == EventTableFormat::Json) {
        out += "\n]\n";
    }
}

// Encodes a whole file at once. With 100 records (1400 bytes), the capacity reserved is 100 * 40 +
// 64 = 4064.
std::string encodeEventTable(const uint8_t* data, size_t size, EventTableFormat format) {
    EventTableEncoder encoder;
    encoder.format = format;
    std::string out;
    // About the length of a line of seven numbers for each record.
    out.reserve(size / EVENT_RECORD_BYTES * 40 + 64);
    encodeEventTableBlock(encoder, data, size, out);
    finishEventTable(encoder, out);
    return out;
}

// emit receives the text whenever it reaches EMIT_BYTES, and once more at the end with the rest,
// which includes the closing. A read or emit failure is returned at once.
FileResult writeEventTable(InputFile& events, EventTableFormat format,
                           const std::function<FileResult(const std::string& text)>& emit) {
    EventTableEncoder encoder;
    encoder.format = format;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(READ_BLOCK_BYTES);
    std::string text;
    // A single block can encode to several times its size, so room is kept beyond EMIT_BYTES.
    text.reserve(EMIT_BYTES + READ_BLOCK_BYTES * 4);
    for (;;) {
        size_t got = 0;
        FileResult result = readInputFile(events, block.get(), READ_BLOCK_BYTES, got);
        if (!result.ok()) {
            return result;
        }
        if (got == 0) {
            break;
        }
        encodeEventTableBlock(encoder, block.get(), got, text);
        if (text.size() >= EMIT_BYTES) {
            result = emit(text);
            if (!result.ok()) {
                return result;
            }
            text.clear();
        }
    }
    finishEventTable(encoder, text);
    return emit(text);
}

// Only the first non-blank character after any byte-order mark decides. Empty or all-blank text
// counts as CSV.
bool isJsonEventTable(const uint8_t* text, size_t size) {
    const std::string_view view = withoutBom(text, size);
    const size_t first = view.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && view[first] == '[';
}

// The events are cleared first, so a refusal leaves them empty.
FileResult decodeEventTable(const uint8_t* text, size_t size, std::vector<uint8_t>& events) {
    events.clear();
    // Every byte of the file takes at least one character of the table (an event's 14 bytes a
    // line of seven numbers, a byte of the tail two digits): room enough, reserved once.
    events.reserve(size);
    // Unlike CSV, the JSON reader gets the text with its byte-order mark, so the places it reports
    // count the mark.
    if (isJsonEventTable(text, size)) {
        // The JSON parser passes over a byte-order mark itself, and counts it in its places.
        return decodeJson(std::string_view(reinterpret_cast<const char*>(text), size), events);
    }
    return decodeCsv(withoutBom(text, size), events);
}

} // namespace rovan
