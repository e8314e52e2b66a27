/*
 * Round-trip and refusal tests for the event table converter. A binary file of little-endian
 * 16-bit words, seven to a record, is turned into CSV or JSON text by encodeEventTable and read
 * back by decodeEventTable. The helpers build these files from signed word lists, so each case
 * reads as numbers while its bytes stay exact. Every case checks the bytes that come back and that
 * the FileResult is either ok or Damaged with a message. The round-trip test also checks that the
 * block-wise encoder, encodeEventTableBlock followed by finishEventTable, writes the same text as
 * the one-call encoder.
 */
#include "formats/event_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rovan {
namespace {

using Words = std::vector<int16_t>;

// Packs each signed word as two bytes, low byte first, and lays the records end to end: -1 becomes
// FF FF and 52 becomes 34 00, so a seven-word record takes 14 bytes.
std::vector<uint8_t> eventBytes(const std::vector<Words>& records) {
    std::vector<uint8_t> bytes;
    for (const Words& record : records) {
        for (const int16_t word : record) {
            // The cast to unsigned keeps the two's-complement bits, so -32768 gives 0x8000 and
            // splits into 00 80 without shifting a signed value.
            const auto value = static_cast<uint16_t>(word);
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return bytes;
}

// Takes the first vector by value and returns it grown, so cases can chain plus(EVENTS, ...) while
// EVENTS itself stays unchanged.
std::vector<uint8_t> plus(std::vector<uint8_t> bytes, const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// Position -1 with activity -1, the four bytes FF FF FF FF that the table writes as #end.
const Words MARKER = {-1, -1};
// Three whole records, 42 bytes: an ordinary event, one with activity 0, and one holding the int16
// limits and -1, so signed printing and parsing are both exercised.
const std::vector<uint8_t> EVENTS = eventBytes(
    {{52, 47, 2, 240, 69, 27, 5}, {56, 0, 2, 235, 81, 27, 27}, {-32768, 32767, -1, 0, 1, -2, 199}});

// Decodes text as the bytes a file would hold. The result is copied out only when a pointer is
// given, and the bytes are returned whatever the result, which lets the refusal test check for an
// empty vector.
std::vector<uint8_t> decoded(const std::string& text, FileResult* result = nullptr) {
    std::vector<uint8_t> bytes;
    const FileResult r =
        decodeEventTable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), bytes);
    if (result != nullptr) {
        *result = r;
    }
    return bytes;
}

// Event files of every shape the game's files take go to a table and back byte for byte, in
// both forms and whatever blocks the file is read in.
TEST(EventTable, EveryShapeOfFileGoesThroughTheTableByteForByte) {
    // Each case pairs a name for the trace with a file's bytes, and each is tried in both formats
    // below.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"marker only", eventBytes({MARKER})},
        {"events, inactive ones, extreme values, marker", plus(EVENTS, eventBytes({MARKER}))},
        {"no marker", EVENTS},
        {"records behind the marker", plus(EVENTS, eventBytes({MARKER,
                                                               {1, 2, 3, 4, 5, 6, 7},
                                                               MARKER,
                                                               {8, 9, 10, 11, 12, 13, 14},
                                                               {15, 16, 17}}))},
        {"a cut record after the marker", plus(EVENTS, eventBytes({MARKER, {9, 9, 9}}))},
        {"a cut record of 7 bytes, no marker", plus(EVENTS, {1, 2, 3, 4, 5, 6, 7})},
        {"a cut record of 2 bytes, no marker", plus(EVENTS, {0xFF, 0xFF})},
        {"a cut record of 13 bytes, no marker",
         plus(EVENTS, {0xFF, 0xFF, 0xFF, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13})},
        {"a marker cut to 3 bytes", {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // Running every case in both forms makes a shape that only one writer or reader mishandles
        // show up with its format named in the trace.
        for (const EventTableFormat format : {EventTableFormat::Csv, EventTableFormat::Json}) {
            SCOPED_TRACE(std::string(c.name) +
                         (format == EventTableFormat::Json ? " (JSON)" : " (CSV)"));
            // The one-call text is the reference against which both decoding and the streamed
            // encoder are measured.
            const std::string text = encodeEventTable(c.file.data(), c.file.size(), format);
            FileResult result;
            EXPECT_EQ(decoded(text, &result), c.file) << text;
            EXPECT_TRUE(result.ok()) << result.why;
            // The text must be recognised as JSON exactly when it was written as JSON.
            EXPECT_EQ(isJsonEventTable(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      format == EventTableFormat::Json);
            // Blocks of 1, 5 and 17 split words and records across calls, while 14 is exactly one
            // record. The encoder must therefore carry a partial record from one call to the next;
            // with blocks of 5, the first record's 14 bytes arrive as 5, 5 and 4.
            for (const size_t block : {size_t{1}, size_t{5}, size_t{14}, size_t{17}}) {
                EventTableEncoder encoder;
                encoder.format = format;
                std::string streamed;
                // The last block is cut to what remains: 42 bytes in blocks of 17 arrive as 17, 17
                // and 8.
                for (size_t at = 0; at < c.file.size(); at += block) {
                    encodeEventTableBlock(encoder, c.file.data() + at,
                                          std::min(block, c.file.size() - at), streamed);
                }
                // The finish call comes after the last block, and the text it completes must equal
                // the one-call text exactly.
                finishEventTable(encoder, streamed);
                EXPECT_EQ(streamed, text) << "blocks of " << block;
            }
        }
    }
}

TEST(EventTable, TheTextIsOneLineAnEventAndTheTailInHex) {
    // One event per line in file order, then the marker, then a whole record and three loose bytes
    // after it, to show how each kind of data reaches the text.
    const std::vector<uint8_t> file = plus(eventBytes({{52, 47, 2, 240, 69, 27, 5},
                                                       {-3, 0, 0, 0, 0, 0, 32767},
                                                       MARKER,
                                                       {1, 2, 3, 4, 5, 6, 7}}),
                                           {0xAB, 0xCD, 0xEF});
    // Words print as signed decimals under a fixed header, and the marker prints as #end. Bytes
    // after the marker go out as #tail: lines of lowercase hex in file order: the whole 14-byte
    // record on one line, the three leftover bytes on another.
    EXPECT_EQ(encodeEventTable(file.data(), file.size(), EventTableFormat::Csv),
              "position,activity,word2,word3,word4,word5,word6\n"
              "52,47,2,240,69,27,5\n"
              "-3,0,0,0,0,0,32767\n"
              "#end\n"
              "#tail:0100020003000400050006000700\n"
              "#tail:abcdef\n");
    EXPECT_EQ(encodeEventTable(file.data(), file.size(), EventTableFormat::Json),
              "[\n"
              "{\"position\": 52, \"activity\": 47, \"word2\": 2, \"word3\": 240, \"word4\": 69, "
              "\"word5\": 27, \"word6\": 5},\n"
              "{\"position\": -3, \"activity\": 0, \"word2\": 0, \"word3\": 0, \"word4\": 0, "
              "\"word5\": 0, \"word6\": 32767},\n"
              "{\"end\": true},\n"
              "{\"tail\": \"0100020003000400050006000700\"},\n"
              "{\"tail\": \"abcdef\"}\n"
              "]\n");
    // An empty file gives an empty JSON array, with each bracket on its own line.
    EXPECT_EQ(encodeEventTable(nullptr, 0, EventTableFormat::Json), "[\n]\n");
}

// What a spreadsheet writes when it saves the table: `;` between fields, CRLF, a byte-order
// mark, quoted fields, padded mark lines, empty lines and lines of empty fields.
TEST(EventTable, TablesAsSpreadsheetsSaveThemReadAsThePlainOne) {
    // Three events, the marker, a whole record, and a record cut to two words, so the text ends in
    // tail lines.
    const std::vector<uint8_t> file =
        plus(EVENTS, eventBytes({MARKER, {1, 2, 3, 4, 5, 6, 7}, {8, 9}}));
    const std::string plain = encodeEventTable(file.data(), file.size(), EventTableFormat::Csv);
    // The plain form must round-trip first, so a failure below points at the spreadsheet's changes
    // and not at the encoder.
    ASSERT_EQ(decoded(plain), file);
    // Fields here are quoted, spaced, signed with +, padded with leading zeros or left empty, and
    // the last line has no line end. The cut record's four bytes 08 00 09 00 come as two tail
    // lines, which the reader joins in order.
    const std::string spreadsheet =
        "\xEF\xBB\xBF"
        "\"position\";\"activity\";\"word2\";\"word3\";\"word4\";\"word5\";\"word6\"\r\n"
        "52;\"47\";2;240;69;27;5\r\n"
        "\r\n"
        "56; 0 ;2;235;81;27;\"27\"\r\n"
        ";;;;;;\r\n"
        "\"-32768\";32767;-1;0;+1;-2;00199\r\n"
        "#end;;;;;;\r\n"
        "\"#tail:0100020003000400050006000700\";;;;;;\r\n"
        "#tail:0800;;;;;;\r\n"
        "#tail:0900;;;;;;";
    FileResult result;
    EXPECT_EQ(decoded(spreadsheet, &result), file) << result.why;
    // The plain text again, with a byte-order mark in front and every \n turned into \r\n, keeping
    // commas between fields.
    std::string crlf = "\xEF\xBB\xBF";
    for (const char c : plain) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string commas = crlf;
    // Commas, CRLF line ends and the byte-order mark together must still give the same bytes.
    EXPECT_EQ(decoded(commas, &result), file) << result.why << "\n" << commas;
}

// Each refusal names the line and the column: for CSV the field and its name.
TEST(EventTable, RefusalsNameLineAndColumn) {
    // Each case's text starts from the header the encoder writes, so only the lines after it
    // decide the refusal.
    const std::string header = std::string(EVENT_TABLE_HEADER) + "\n";
    // Each case holds the text and the start of the expected message.
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {header + "1,2,3,4,5,6,7\n1,2,40000,4,5,6,7\n",
         "line 3, column 3 (word2): \"40000\" is outside -32768 to 32767"},
        {header + "1,-32769,3,4,5,6,7\n", "line 2, column 2 (activity): \"-32769\" is outside"},
        {header + "1,2,3,4,5,6,99999999999999999999\n", "line 2, column 7 (word6): \"9999"},
        {header + "1,2,3,1.5,5,6,7\n", "line 2, column 4 (word3): \"1.5\" is not a whole number"},
        {header + "1,2,3,4,x,6,7\n", "line 2, column 5 (word4): \"x\" is not a whole number"},
        {header + "1,2,3,4,5,,7\n", "line 2, column 6 (word5): it is empty"},
        {header + "1,2,3,4,5,6\n", "line 2, column 7 (word6): 6 fields, where an event has 7"},
        {header + "1,2,3,4,5,6,7,8\n", "line 2, column 8: 8 fields, where an event has 7"},
        {header + "1,2,3,4,5,6,7\n-1,-1,0,0,0,0,0\n1,2,3,4,5,6,7\n",
         "line 3, column 1 (position): position -1 and activity -1 are the end marker"},
        {header + "#end\n1,2,3,4,5,6,7\n", "line 3, column 1 (position): an event after #end"},
        {header + "#end\n#end\n", "line 3, column 1 (position): a second end marker"},
        {header + "#end\n#tail:0g\n", "line 3, column 1 (position): a tail line holds \"g\""},
        {header + "#end\n#tail:012\n", "line 3, column 1 (position): a tail line holds an odd"},
        {header + "#end\n#tail:\n", "line 3, column 1 (position): a tail line holds no bytes"},
        {header + "#end\n#tail:00,5\n", "line 3, column 2 (activity): a line of #end or #tail:"},
        {header + "#tail:0102\n1,2,3,4,5,6,7\n", "line 3, column 1 (position): an event after "
                                                 "the tail"},
        {header + "#tail:0102030405060708090a0b0c0d0e\n",
         "line 2, column 1: a tail without an end marker before it must be a record cut short"},
        {header + "#tail:ffffffff00\n", "line 2, column 1: a tail without an end marker"},
        {header + "#comment\n", "line 2, column 1 (position): \"#comment\" is neither #end nor"},
        {"position,activity,word2,word3,word4,word5\n",
         "line 1, column 7: the first line is not the header"},
        {"1,2,3,4,5,6,7\n", "line 1, column 1: the first line is not the header"},
        {"", "line 1, column 1: no header line"},
        {header + "1,2,\"3\"x,4,5,6,7\n", "line 2, column 3: not CSV as spreadsheets write it"},
        {header + "1,2,\"3,4,5,6,7\n", "line 2, column 3: a quoted field is not closed"},
        // JSON: the character's line and column.
        {"[\n{\"position\": 1, \"activity\": 2, \"word2\": 3, \"word3\": 4, \"word4\": 5, "
         "\"word5\": 6, \"word6\": 70000}\n]",
         "line 2, column 89: word6: \"70000\" is outside -32768 to 32767"},
        {"[\n {\"position\": 1.5}]", "line 2, column 15: position: \"1.5\" is not a whole number"},
        {"[{\"position\": \"1\"}]", "line 1, column 15: position is \"1\", not a whole number"},
        {"[{\"position\": 1, \"activity\": 2}]", "line 1, column 2: an event without word2"},
        {"[{\"position\": -1, \"activity\": -1, \"word2\": 3, \"word3\": 4, \"word4\": 5, "
         "\"word5\": 6, \"word6\": 7}]",
         "line 1, column 2: position -1 and activity -1 are the end marker"},
        {"[{\"end\": true},\n{\"end\": true}]", "line 2, column 1: a second end marker"},
        {"[{\"end\": false}]", "line 1, column 10: end is false, where only true belongs"},
        {"[{\"end\": true}, {\"tail\": \"xy\"}]", "line 1, column 26: a tail line holds \"x\""},
        {"[{\"tail\": \"0102030405060708090a0b0c0d0e\"}]",
         "line 1, column 2: a tail without an end marker"},
        {"[{\"position\": 1, \"end\": true}]", "line 1, column 2: an object that is more than one"},
        {"[{\"colour\": 1}]", "line 1, column 3: \"colour\" is none of position"},
        {"[{\"end\": true, \"end\": true}]", "line 1, column 16: \"end\" a second time"},
        {"[1]", "line 1, column 2: 1 where an object belongs"},
        {"[{}]", "line 1, column 2: an empty object"},
        {"[{\"end\": true}", "line 1, column 15: not JSON: syntax error"},
    };
    // The tail cases show that, with no #end before it, a #tail: line is accepted only as a record
    // cut short. Fourteen bytes, a whole record, are refused, and so are the five bytes ffffffff00
    // that begin with the marker's four.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FileResult result;
        // A refused table yields no bytes at all, not even the events decoded before the fault.
        EXPECT_TRUE(decoded(c.text, &result).empty());
        EXPECT_EQ(result.fault, FileFault::Damaged);
        // Only the message's start is compared, so a case can stop after the part that locates and
        // names the fault.
        EXPECT_EQ(result.why.substr(0, c.why.size()), c.why) << result.why;
    }
}

} // namespace
} // namespace rovan
