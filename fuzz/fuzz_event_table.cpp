// The table of an event file (CSV or JSON, formats/event_table.h) from any bytes, read with
// decodeEventTable; and the same bytes taken as an event file, written as a table with
// encodeEventTable.
//
// Properties: a table is read, or refused as Damaged with a reason that names a line and a
// column and with no bytes; the bytes of a read table, written as CSV and as JSON, read back as
// the same bytes, and the texts written again are the same texts; and any event file, written as
// either table, reads back byte for byte.
#include "formats/event_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_event_table: %s\n", what);
        std::abort();
    }
}

std::vector<uint8_t> read(const std::string& text, rovan::FileResult& result) {
    std::vector<uint8_t> events;
    result =
        rovan::decodeEventTable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), events);
    return events;
}

// The file goes to a table and back, in both forms, byte for byte.
void requireRoundTrip(const std::vector<uint8_t>& file) {
    for (const rovan::EventTableFormat format :
         {rovan::EventTableFormat::Csv, rovan::EventTableFormat::Json}) {
        const std::string text = rovan::encodeEventTable(file.data(), file.size(), format);
        rovan::FileResult result;
        const std::vector<uint8_t> back = read(text, result);
        require(result.ok(), "the table of an event file is refused");
        require(back == file, "the table of an event file reads as other bytes");
        require(rovan::encodeEventTable(back.data(), back.size(), format) == text,
                "the bytes read back write another table");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> events;
    const rovan::FileResult read = rovan::decodeEventTable(data, size, events);
    if (read.ok()) {
        requireRoundTrip(events);
    } else {
        require(read.fault == rovan::FileFault::Damaged, "a table was refused other than Damaged");
        require(read.why.rfind("line ", 0) == 0 && read.why.find(", column ") != std::string::npos,
                "a refusal names no line and column");
        require(events.empty(), "a refused table left bytes");
    }
    requireRoundTrip(std::vector<uint8_t>(data, data + size));
    return 0;
}
