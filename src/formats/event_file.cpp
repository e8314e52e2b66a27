#include "formats/event_file.h"
#include "base/game_files.h"
#include "base/game_path.h"
#include "base/random.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rovan {
namespace {

constexpr int WORD_POSITION = 0;
constexpr int WORD_ACTIVITY = 1;

// --- Streaming ---

// Large enough that reading and writing cost few system calls; a sector's file is usually far
// smaller and is then read in one go.
constexpr size_t STREAM_BUFFER_BYTES = size_t{256} * 1024;

// Buffered reading of an open file. A read error ends the reading as the end of the file
// would, and stays in `fault`: every pass looks at it before it trusts what it read.
struct EventReader {
    InputFile& file;
    std::unique_ptr<uint8_t[]> buffer =
        std::make_unique_for_overwrite<uint8_t[]>(STREAM_BUFFER_BYTES);
    size_t position = 0;
    size_t end = 0;
    FileResult fault{};
};

size_t readBytes(EventReader& reader, uint8_t* out, size_t count) {
    size_t got = 0;
    while (got < count) {
        if (reader.position == reader.end) {
            reader.position = 0;
            reader.end = 0;
            if (!reader.fault.ok()) {
                break;
            }
            reader.fault =
                readInputFile(reader.file, reader.buffer.get(), STREAM_BUFFER_BYTES, reader.end);
            if (reader.end == 0) {
                break;
            }
        }
        const size_t take = std::min(count - got, reader.end - reader.position);
        std::memcpy(out + got, reader.buffer.get() + reader.position, take);
        reader.position += take;
        got += take;
    }
    return got;
}

void rewindReader(EventReader& reader) {
    reader.position = 0;
    reader.end = 0;
    if (reader.fault.ok()) {
        reader.fault = rewindInputFile(reader.file);
    }
}

enum class RecordKind { Event, EndMarker, Cut, EndOfFile };

// One record as it lies in the file.
struct RawRecord {
    RecordKind kind = RecordKind::EndOfFile;
    uint8_t bytes[EVENT_RECORD_BYTES] = {};
    size_t size = 0; // bytes read
};

int16_t wordAt(const uint8_t* bytes, int index) {
    const size_t at = 2 * static_cast<size_t>(index);
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

void setWordAt(uint8_t* bytes, int index, int16_t value) {
    const size_t at = 2 * static_cast<size_t>(index);
    const auto word = static_cast<uint16_t>(value);
    bytes[at] = static_cast<uint8_t>(word & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
}

} // namespace

bool isEventEndMarker(const uint8_t* bytes) {
    return wordAt(bytes, 0) == -1 && wordAt(bytes, 1) == -1;
}

// The words are little-endian in the file; on a little-endian machine they are copied as they lie.
void decodeEventRecord(const uint8_t* bytes, EventRecord& record) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(record.words, bytes, EVENT_RECORD_BYTES);
        return;
    }
    for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
        record.words[i] = wordAt(bytes, i);
    }
}

namespace {

// The records that lie whole in the reader's buffer, from its position on: [at, end).
// Both passes walk these in place and leave the rest to readRecord, which refills the buffer.
struct BufferedRecords {
    const uint8_t* at;
    const uint8_t* end;

    bool hasWholeRecord() const { return end - at >= EVENT_RECORD_BYTES; }
};

BufferedRecords bufferedRecords(const EventReader& reader) {
    return {reader.buffer.get() + reader.position, reader.buffer.get() + reader.end};
}

void keepPosition(EventReader& reader, const BufferedRecords& records) {
    reader.position = static_cast<size_t>(records.at - reader.buffer.get());
}

// Reads words 0 and 1, then words 2 to 6 unless the two are an end marker. A file that ends
// inside a record gives a Cut record holding the bytes that were there.
void readRecord(EventReader& reader, RawRecord& raw) {
    raw.size = readBytes(reader, raw.bytes, EVENT_END_MARKER_BYTES);
    if (raw.size == 0) {
        raw.kind = RecordKind::EndOfFile;
        return;
    }
    if (raw.size < EVENT_END_MARKER_BYTES) {
        raw.kind = RecordKind::Cut;
        return;
    }
    if (isEventEndMarker(raw.bytes)) {
        raw.kind = RecordKind::EndMarker;
        return;
    }
    raw.size += readBytes(reader, raw.bytes + EVENT_END_MARKER_BYTES,
                          EVENT_RECORD_BYTES - EVENT_END_MARKER_BYTES);
    if (raw.size < EVENT_RECORD_BYTES) {
        raw.kind = RecordKind::Cut;
        return;
    }
    raw.kind = RecordKind::Event;
}

// Calls visit(kind, bytes, size) for each record in the file's order, until it returns false
// or the file ends; a Cut record is the last one visited. Records that lie whole in the
// buffer are visited in place; readRecord takes the one that crosses the buffer's end.
template <typename Visit> void forEachRecord(EventReader& reader, Visit&& visit) {
    RawRecord raw{};
    for (;;) {
        BufferedRecords records = bufferedRecords(reader);
        bool going = true;
        while (going && records.hasWholeRecord()) {
            if (isEventEndMarker(records.at)) {
                going = visit(RecordKind::EndMarker, records.at, size_t{EVENT_END_MARKER_BYTES});
                records.at += EVENT_END_MARKER_BYTES;
            } else {
                going = visit(RecordKind::Event, records.at, size_t{EVENT_RECORD_BYTES});
                records.at += EVENT_RECORD_BYTES;
            }
        }
        keepPosition(reader, records);
        if (!going) {
            return;
        }
        readRecord(reader, raw);
        if (raw.kind == RecordKind::EndOfFile) {
            return;
        }
        if (!visit(raw.kind, static_cast<const uint8_t*>(raw.bytes), raw.size) ||
            raw.kind == RecordKind::Cut) {
            return;
        }
    }
}

// Buffered writing of the new file; the first failed write is remembered and ends writing.
struct EventWriter {
    ChangeOutput& file;
    std::unique_ptr<uint8_t[]> buffer =
        std::make_unique_for_overwrite<uint8_t[]>(STREAM_BUFFER_BYTES);
    size_t used = 0;
    FileResult fault{};
};

void flushWriter(EventWriter& writer) {
    if (writer.fault.ok() && writer.used > 0) {
        writer.fault = writeChange(writer.file, writer.buffer.get(), writer.used);
    }
    writer.used = 0;
}

// Room for `size` more bytes in the buffer, flushing it first when they would not fit.
uint8_t* reserveBytes(EventWriter& writer, size_t size) {
    if (writer.used + size > STREAM_BUFFER_BYTES) {
        flushWriter(writer);
    }
    uint8_t* at = writer.buffer.get() + writer.used;
    writer.used += size;
    return at;
}

void writeBytes(EventWriter& writer, const uint8_t* data, size_t size) {
    if (size > STREAM_BUFFER_BYTES) {
        // More than the buffer holds goes to the file directly, after what is buffered.
        flushWriter(writer);
        if (writer.fault.ok()) {
            writer.fault = writeChange(writer.file, data, size);
        }
        return;
    }
    std::memcpy(reserveBytes(writer, size), data, size);
}

// --- Minimum and maximum ---

// The minimum and maximum of a word over the records taken. The maximum starts at 0 and only
// rises, so it never falls below 0; the minimum is the smallest value seen, a value of 0
// included, and is 0 when no record was taken.
struct ValueRange {
    int16_t minimum = INT16_MAX;
    int16_t maximum = 0;
    bool taken = false;

    int16_t lowest() const { return taken ? minimum : int16_t{0}; }
};

inline void takeValue(ValueRange& range, int16_t value) {
    range.minimum = std::min(range.minimum, value);
    range.maximum = std::max(range.maximum, value);
    range.taken = true;
}

// --- Modification steps ---

int16_t heldIn(int value, int low, int high) {
    return static_cast<int16_t>(value < low ? low : (value > high ? high : value));
}

// Replaces a word by a random remainder of itself, never 0. A word of 0 has no remainder to
// take and stays 0; the draw is made all the same, so later draws do not depend on the values.
void reduceAtRandom(int16_t& word) {
    const int r = randomNext();
    if (word == 0) {
        return;
    }
    const int remainder = r % word;
    word = static_cast<int16_t>(remainder == 0 ? 1 : remainder);
}

bool drawApplies(int16_t percentage) {
    return randomNext() % 100 < percentage;
}

// The steps in their order, which fixes the sequence of draws. They change the record where it
// lies in the output buffer, one word at a time: assembling the record elsewhere and copying it
// in would read words back in larger pieces than they were just stored in, which stalls the
// processor on every record.
void modifyRecordBytes(uint8_t* bytes, const SectorModifications& modifications, int16_t posMin,
                       int16_t posMax) {
    const int16_t* m = modifications.values;
    if (drawApplies(m[0])) {
        int16_t activity = wordAt(bytes, 1);
        reduceAtRandom(activity);
        setWordAt(bytes, 1, activity);
    }
    if (drawApplies(m[1])) {
        int16_t word = wordAt(bytes, 3);
        reduceAtRandom(word);
        setWordAt(bytes, 3, word);
    }
    if (drawApplies(m[2])) {
        const int range = (posMax - posMin) / 7;
        // Below a range of 2 no displacement other than 0 exists (and range 0 has no remainder).
        if (range >= 2) {
            const int half = range / 2;
            int k = half;
            while (k == half) {
                k = randomNext() % range;
            }
            setWordAt(bytes, 0, heldIn(wordAt(bytes, 0) + k - half, posMin, posMax));
        }
    }
    setWordAt(bytes, 2, heldIn(wordAt(bytes, 2) + m[5], 1, 40));
    setWordAt(bytes, 6, heldIn(wordAt(bytes, 6) + m[4], 1, 30));
    setWordAt(bytes, 4, heldIn(wordAt(bytes, 4) + m[6], 0, 199));
    setWordAt(bytes, 5, heldIn(wordAt(bytes, 5) + m[3], 0, 199));
}

} // namespace

void encodeEventRecord(const EventRecord& record, uint8_t* bytes) {
    for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
        setWordAt(bytes, i, record.words[i]);
    }
}

EventFileShape describeEventFile(const uint8_t* data, size_t size) {
    EventFileShape shape;
    size_t at = 0;
    while (data != nullptr && at < size) {
        const size_t left = size - at;
        if (left < EVENT_END_MARKER_BYTES) {
            shape.cutRecord = true;
            break;
        }
        if (isEventEndMarker(data + at)) {
            shape.endMarker = true;
            at += EVENT_END_MARKER_BYTES;
            continue;
        }
        if (left < EVENT_RECORD_BYTES) {
            shape.cutRecord = true;
            break;
        }
        ++shape.records;
        at += EVENT_RECORD_BYTES;
    }
    return shape;
}

FileResult describeEventFile(InputFile& file, EventFileShape& shape) {
    shape = EventFileShape{};
    EventReader reader{.file = file};
    forEachRecord(reader, [&shape](RecordKind kind, const uint8_t*, size_t) {
        switch (kind) {
        case RecordKind::Event:
            ++shape.records;
            break;
        case RecordKind::EndMarker:
            shape.endMarker = true;
            break;
        case RecordKind::Cut:
            shape.cutRecord = true;
            break;
        case RecordKind::EndOfFile:
            break;
        }
        return true;
    });
    return reader.fault.ok() ? FileResult{FileFault::None, 0, file.path} : reader.fault;
}

void encodeEventEndMarker(uint8_t* bytes) {
    setWordAt(bytes, WORD_POSITION, -1);
    setWordAt(bytes, WORD_ACTIVITY, -1);
}

void modifyEvent(EventRecord& record, const SectorModifications& modifications, int16_t posMin,
                 int16_t posMax) {
    uint8_t bytes[EVENT_RECORD_BYTES] = {};
    encodeEventRecord(record, bytes);
    modifyRecordBytes(bytes, modifications, posMin, posMax);
    decodeEventRecord(bytes, record);
}

FileResult readEventStatistics(const char* gameDirectory, uint16_t sectorIndex,
                               EventStatistics& statistics) {
    statistics = EventStatistics{};
    InputFile file;
    FileResult opened =
        openGameFile(gameDirectory, levelFileName(sectorIndex, EVENT_FILE_NAME), file);
    if (!opened.ok()) {
        return opened;
    }
    EventReader reader{.file = file};
    ValueRange ranges[EVENT_WORD_COUNT] = {};
    forEachRecord(reader, [&](RecordKind kind, const uint8_t* bytes, size_t) {
        if (kind == RecordKind::Event && wordAt(bytes, WORD_ACTIVITY) != 0) {
            EventRecord record{};
            decodeEventRecord(bytes, record);
            // Unrolled, so that the seven ranges can live in registers for the whole scan.
#pragma GCC unroll 7
            for (int word = 0; word < EVENT_WORD_COUNT; ++word) {
                takeValue(ranges[word], record.words[word]);
            }
        }
        return true;
    });
    closeInputFile(file);
    if (!reader.fault.ok()) {
        return reader.fault;
    }
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        const int word = MODIFIED_EVENT_WORD[i];
        statistics.pairs[i] = {.minimum = ranges[word].lowest(), .maximum = ranges[word].maximum};
    }
    // Positions are shown in units of 16.
    statistics.pairs[2].minimum = static_cast<int16_t>(statistics.pairs[2].minimum / 16);
    statistics.pairs[2].maximum = static_cast<int16_t>(statistics.pairs[2].maximum / 16);
    return opened;
}

FileResult rewriteEventFile(GameDirectory& directory, uint16_t sectorIndex,
                            const SectorModifications& modifications) {
    GameFileChange change;
    change.relativePath = levelFileName(sectorIndex, EVENT_FILE_NAME);
    change.mustExist = true;
    change.stagingName = EVENT_NEW_FILE_NAME;
    change.previousName = EVENT_OLD_FILE_NAME;
    return changeGameFile(directory, change, [&](InputFile* source, ChangeOutput& target) {
        // First pass: the span of word 0 over every record, inactive ones and those behind an
        // end marker included.
        EventReader reader{.file = *source};
        ValueRange span{};
        forEachRecord(reader, [&](RecordKind kind, const uint8_t* bytes, size_t) {
            if (kind == RecordKind::Event) {
                takeValue(span, wordAt(bytes, WORD_POSITION));
            }
            return true;
        });
        const int16_t posMin = span.lowest();
        const int16_t posMax = span.maximum;

        // Second pass: the copy, which ends at the first end marker.
        EventWriter writer{.file = target};
        rewindReader(reader);
        if (reader.fault.ok()) {
            forEachRecord(reader, [&](RecordKind kind, const uint8_t* bytes, size_t size) {
                if (kind != RecordKind::Event) {
                    // The end marker, or the bytes of a record the file cuts short, go over
                    // unchanged.
                    writeBytes(writer, bytes, size);
                    return false;
                }
                uint8_t* out = reserveBytes(writer, EVENT_RECORD_BYTES);
                std::memcpy(out, bytes, EVENT_RECORD_BYTES);
                if (wordAt(out, WORD_ACTIVITY) != 0) {
                    modifyRecordBytes(out, modifications, posMin, posMax);
                }
                return writer.fault.ok();
            });
        }
        flushWriter(writer);
        if (!reader.fault.ok()) {
            return reader.fault;
        }
        return writer.fault;
    });
}

} // namespace rovan
