#include "events/event_file.h"
#include "shell/catalogue.h"
#include "shell/game_path.h"
#include "ui/message_box.h"
#include "ui/random.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace rovan {
namespace {

constexpr size_t PATH_BUFFER_SIZE = 256;

constexpr int WORD_POSITION = 0;
constexpr int WORD_ACTIVITY = 1;

size_t writeToFile(const void* data, size_t size, void* file) {
    return std::fwrite(data, 1, size, static_cast<FILE*>(file));
}

void showFileError(int entry, const char* path) {
    formatMessage(messageBuffer, sizeof messageBuffer, catalogueText(programCatalogue(), entry),
                  path);
    messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
}

// --- Paths ---

// The three files of one sector's level directory, in their real letter case where they exist.
struct EventPaths {
    char current[PATH_BUFFER_SIZE] = {};
    char fresh[PATH_BUFFER_SIZE] = {};
    char old[PATH_BUFFER_SIZE] = {};         // the one made by the rewrite
    char existingOld[PATH_BUFFER_SIZE] = {}; // the one there now, whatever its case
    bool oldExists = false;
};

void relativeName(uint16_t sectorIndex, const char* fileName, char (&out)[PATH_BUFFER_SIZE]) {
    std::snprintf(out, sizeof out, "s%1d\\%s", sectorIndex + 1, fileName);
}

void currentPath(const char* gameDirectory, uint16_t sectorIndex, char (&out)[PATH_BUFFER_SIZE]) {
    char relative[PATH_BUFFER_SIZE] = {};
    relativeName(sectorIndex, EVENT_FILE_NAME, relative);
    resolveGamePath(gameDirectory, relative, out, sizeof out);
}

// `name` spelt in the letter case of `model`, character by character; characters beyond the
// end of `model` take the case of its last letter. "Events.pc" gives "Events.new".
void nameInCaseOf(const char* model, const char* name, char* out, size_t outSize) {
    const size_t modelLength = std::strlen(model);
    bool lower = false;
    for (size_t i = 0; i < modelLength; ++i) {
        if (std::isalpha(static_cast<unsigned char>(model[i])) != 0) {
            lower = std::islower(static_cast<unsigned char>(model[i])) != 0;
        }
    }
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < outSize; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        bool lowerHere = lower;
        if (i < modelLength && std::isalpha(static_cast<unsigned char>(model[i])) != 0) {
            lowerHere = std::islower(static_cast<unsigned char>(model[i])) != 0;
        }
        out[i] = static_cast<char>(lowerHere ? std::tolower(c) : std::toupper(c));
    }
    out[i] = '\0';
}

// A new file beside EVENTS.PC, named in the case of EVENTS.PC's own name.
void newSiblingPath(const char* currentReal, const char* fileName, char (&out)[PATH_BUFFER_SIZE]) {
    const char* slash = std::strrchr(currentReal, '/');
    const size_t folderLength = slash == nullptr ? 0 : static_cast<size_t>(slash - currentReal) + 1;
    const char* model = currentReal + folderLength;
    if (folderLength + std::strlen(fileName) + 1 > sizeof out) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, currentReal, folderLength);
    nameInCaseOf(model, fileName, out + folderLength, sizeof out - folderLength);
}

// The path of a sibling of EVENTS.PC: the existing file whatever its case, else a new name.
// Returns whether the file exists.
bool siblingPath(const char* gameDirectory, uint16_t sectorIndex, const char* currentReal,
                 const char* fileName, char (&out)[PATH_BUFFER_SIZE]) {
    char relative[PATH_BUFFER_SIZE] = {};
    relativeName(sectorIndex, fileName, relative);
    if (resolveGamePath(gameDirectory, relative, out, sizeof out) == 1) {
        return true;
    }
    newSiblingPath(currentReal, fileName, out);
    return false;
}

void formPaths(const char* gameDirectory, uint16_t sectorIndex, EventPaths& paths) {
    currentPath(gameDirectory, sectorIndex, paths.current);
    siblingPath(gameDirectory, sectorIndex, paths.current, EVENT_NEW_FILE_NAME, paths.fresh);
    paths.oldExists = siblingPath(gameDirectory, sectorIndex, paths.current, EVENT_OLD_FILE_NAME,
                                  paths.existingOld);
    newSiblingPath(paths.current, EVENT_OLD_FILE_NAME, paths.old);
}

// --- Streaming ---

// Large enough that reading and writing cost few system calls; a sector's file is usually far
// smaller and is then read in one go.
constexpr size_t STREAM_BUFFER_BYTES = 256 * 1024;

// Buffered reading of an open file.
struct EventReader {
    FILE* file = nullptr;
    std::unique_ptr<uint8_t[]> buffer =
        std::make_unique_for_overwrite<uint8_t[]>(STREAM_BUFFER_BYTES);
    size_t position = 0;
    size_t end = 0;
};

size_t readBytes(EventReader& reader, uint8_t* out, size_t count) {
    size_t got = 0;
    while (got < count) {
        if (reader.position == reader.end) {
            reader.position = 0;
            reader.end = std::fread(reader.buffer.get(), 1, STREAM_BUFFER_BYTES, reader.file);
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

int rewindReader(EventReader& reader) {
    reader.position = 0;
    reader.end = 0;
    return std::fseek(reader.file, 0, SEEK_SET) == 0 ? 1 : 0;
}

enum class RecordKind { Event, EndMarker, Cut, EndOfFile };

// One record as it lies in the file.
struct RawRecord {
    RecordKind kind = RecordKind::EndOfFile;
    uint8_t bytes[EVENT_RECORD_BYTES] = {};
    size_t size = 0; // bytes read
};

int16_t wordAt(const uint8_t* bytes, int index) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8)));
}

void setWordAt(uint8_t* bytes, int index, int16_t value) {
    const auto word = static_cast<uint16_t>(value);
    bytes[2 * index] = static_cast<uint8_t>(word & 0xFF);
    bytes[2 * index + 1] = static_cast<uint8_t>(word >> 8);
}

bool isEndMarker(const uint8_t* bytes) {
    return wordAt(bytes, 0) == -1 && wordAt(bytes, 1) == -1;
}

// The words are little-endian in the file; on a little-endian machine they are copied as they lie.
void decodeRecord(const uint8_t* bytes, EventRecord& record) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(record.words, bytes, EVENT_RECORD_BYTES);
        return;
    }
    for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
        record.words[i] = wordAt(bytes, i);
    }
}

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
    if (isEndMarker(raw.bytes)) {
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
            if (isEndMarker(records.at)) {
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

// Buffered writing through eventWrite; the first failed write is remembered and ends writing.
struct EventWriter {
    FILE* file = nullptr;
    std::unique_ptr<uint8_t[]> buffer =
        std::make_unique_for_overwrite<uint8_t[]>(STREAM_BUFFER_BYTES);
    size_t used = 0;
    bool failed = false;
};

void flushWriter(EventWriter& writer) {
    if (!writer.failed && writer.used > 0 &&
        eventWrite(writer.buffer.get(), writer.used, writer.file) != writer.used) {
        writer.failed = true;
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

EventWriteFunction eventWrite = writeToFile;

void encodeEventRecord(const EventRecord& record, uint8_t* bytes) {
    for (int i = 0; i < EVENT_WORD_COUNT; ++i) {
        setWordAt(bytes, i, record.words[i]);
    }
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
    decodeRecord(bytes, record);
}

int readEventStatistics(const char* gameDirectory, uint16_t sectorIndex,
                        EventStatistics& statistics) {
    statistics = EventStatistics{};
    char path[PATH_BUFFER_SIZE] = {};
    currentPath(gameDirectory, sectorIndex, path);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        showFileError(CATALOGUE_EVENTS_NOT_OPENED, path);
        return 0;
    }
    EventReader reader{.file = file};
    ValueRange ranges[EVENT_WORD_COUNT] = {};
    forEachRecord(reader, [&](RecordKind kind, const uint8_t* bytes, size_t) {
        if (kind == RecordKind::Event && wordAt(bytes, WORD_ACTIVITY) != 0) {
            EventRecord record{};
            decodeRecord(bytes, record);
            // Unrolled, so that the seven ranges can live in registers for the whole scan.
#pragma GCC unroll 7
            for (int word = 0; word < EVENT_WORD_COUNT; ++word) {
                takeValue(ranges[word], record.words[word]);
            }
        }
        return true;
    });
    std::fclose(file);
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        const int word = MODIFIED_EVENT_WORD[i];
        statistics.pairs[i] = {.minimum = ranges[word].lowest(), .maximum = ranges[word].maximum};
    }
    // Positions are shown in units of 16.
    statistics.pairs[2].minimum = static_cast<int16_t>(statistics.pairs[2].minimum / 16);
    statistics.pairs[2].maximum = static_cast<int16_t>(statistics.pairs[2].maximum / 16);
    return 1;
}

namespace {

// Copies the file at `from` to `to`, checked and synced; a partial copy is removed.
int copyFile(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (in == nullptr) {
        return 0;
    }
    FILE* out = std::fopen(to, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(STREAM_BUFFER_BYTES);
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer.get(), 1, STREAM_BUFFER_BYTES, in);
        if (got == 0) {
            ok = std::ferror(in) == 0;
            break;
        }
        if (std::fwrite(buffer.get(), 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    std::fclose(in);
    ok = ok && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    if (std::fclose(out) != 0) {
        ok = false;
    }
    if (!ok) {
        std::remove(to);
    }
    return ok ? 1 : 0;
}

// Makes `old` a second name of the file at `current`, or a copy of it where the file system
// cannot link.
int keepAsOld(const char* current, const char* old) {
    if (::link(current, old) == 0) {
        return 1;
    }
    if (errno == EEXIST) {
        return 0;
    }
    return copyFile(current, old);
}

} // namespace

int rewriteEventFile(const char* gameDirectory, uint16_t sectorIndex,
                     const SectorModifications& modifications) {
    EventPaths paths{};
    formPaths(gameDirectory, sectorIndex, paths);

    FILE* source = std::fopen(paths.current, "rb");
    if (source == nullptr) {
        showFileError(CATALOGUE_EVENTS_NOT_OPENED, paths.current);
        return 0;
    }
    FILE* target = paths.fresh[0] == '\0' ? nullptr : std::fopen(paths.fresh, "wb");
    if (target == nullptr) {
        std::fclose(source);
        showFileError(CATALOGUE_EVENTS_NOT_OPENED, paths.fresh);
        return 0;
    }

    // First pass: the span of word 0 over every record, inactive ones and those behind an end
    // marker included.
    EventReader reader{.file = source};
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
    bool readable = rewindReader(reader) == 1;
    if (readable) {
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
            return !writer.failed;
        });
    }
    readable = readable && std::ferror(source) == 0;
    flushWriter(writer);
    bool complete = !writer.failed && std::fflush(target) == 0 && ::fsync(::fileno(target)) == 0;
    if (std::fclose(target) != 0) {
        complete = false;
    }
    std::fclose(source);
    if (!readable) {
        std::remove(paths.fresh);
        showFileError(CATALOGUE_EVENTS_NOT_OPENED, paths.current);
        return 0;
    }
    if (!complete) {
        std::remove(paths.fresh);
        showFileError(CATALOGUE_WRITE_INCOMPLETE, paths.fresh);
        return 0;
    }

    // EVENTS.PC stays in place until EVENTS.NEW replaces it in one rename.
    if (paths.oldExists) {
        std::remove(paths.existingOld);
    }
    if (keepAsOld(paths.current, paths.old) == 0) {
        showFileError(CATALOGUE_EVENTS_NOT_RENAMED, paths.current);
        return 0;
    }
    if (std::rename(paths.fresh, paths.current) != 0) {
        showFileError(CATALOGUE_EVENTS_NOT_RENAMED, paths.fresh);
        return 0;
    }
    return 1;
}

} // namespace rovan
