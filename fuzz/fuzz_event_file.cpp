// EVENTS.PC from any bytes, scanned and rewritten as the sector table editor does it, under any
// read fault (read_faults.h). The content's first 14 bytes are the seven modifications, the
// rest is EVENTS.PC.
//
// readEventStatistics: a failed read before the end of the file gives ReadFailed naming
// EVENTS.PC and all-zero statistics; a FIFO or a folder gives NotRegular naming it and the same.
// Otherwise (no fault, an interrupted or short read, a file that grows while it is read) it
// succeeds with the statistics of the events the file held when opened (or when cut short while
// read): over every active record, also those behind an end marker, each word's least value (0
// when there is none) and greatest value (never below 0), the position's divided by 16.
//
// describeEventFile on the open file (check's streamed scan): the same faults as the statistics;
// otherwise the shape describeEventFile finds in the bytes the file held when opened (or when cut
// short while read).
//
// rewriteEventFile (through the one room that changes game files): a failed read in either pass
// (the span of positions, then the copy) gives ReadFailed naming EVENTS.PC, a FIFO or a folder
// NotRegular naming it; both leave EVENTS.PC and the earlier EVENTS.OLD byte for byte as they were,
// with nothing beside them. Otherwise it succeeds naming EVENTS.PC; EVENTS.OLD is the file as it
// was, and EVENTS.PC the records up to and including the first end marker (or a cut record at the
// end), each active one changed by modifyEvent with the span of positions of every record, in the
// order of the run's one random sequence.
#include "read_faults.h"

#include "base/random.h"
#include "formats/event_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace rovan::fuzz;

constexpr size_t RECORD_BYTES = rovan::EVENT_RECORD_BYTES;
constexpr size_t MARKER_BYTES = rovan::EVENT_END_MARKER_BYTES;

// What EVENTS.OLD holds before a rewrite, so that one that fails can be seen to leave it.
const std::vector<uint8_t> EARLIER_OLD = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

struct Sector {
    std::string game;
    std::string folder;
    std::string current;
    std::string old;
};

const Sector& sector() {
    static const Sector made = [] {
        Sector s;
        s.game = workFolder() + "/game";
        s.folder = s.game + "/s1";
        require(::mkdir(s.game.c_str(), 0755) == 0 && ::mkdir(s.folder.c_str(), 0755) == 0,
                "no sector folder");
        s.current = s.folder + "/" + rovan::EVENT_FILE_NAME;
        s.old = s.folder + "/" + rovan::EVENT_OLD_FILE_NAME;
        return s;
    }();
    return made;
}

// The file's records as both operations walk them: at each place an end marker (4 bytes) when
// the words -1 -1 lie there, otherwise a 14-byte event, or a cut record of what is left.
enum class Kind { Event, Marker, Cut };
struct Record {
    Kind kind;
    size_t at;
    size_t size;
};

std::vector<Record> recordsOf(const uint8_t* data, size_t size) {
    std::vector<Record> records;
    size_t at = 0;
    while (at < size) {
        const size_t left = size - at;
        if (left >= MARKER_BYTES && data[at] == 0xFF && data[at + 1] == 0xFF &&
            data[at + 2] == 0xFF && data[at + 3] == 0xFF) {
            records.push_back({Kind::Marker, at, MARKER_BYTES});
            at += MARKER_BYTES;
        } else if (left >= RECORD_BYTES) {
            records.push_back({Kind::Event, at, RECORD_BYTES});
            at += RECORD_BYTES;
        } else {
            records.push_back({Kind::Cut, at, left});
            at = size;
        }
    }
    return records;
}

rovan::EventRecord eventAt(const uint8_t* data) {
    rovan::EventRecord record;
    for (int i = 0; i < rovan::EVENT_WORD_COUNT; ++i) {
        const size_t at = 2 * static_cast<size_t>(i);
        record.words[i] =
            static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
    }
    return record;
}

struct Range {
    int16_t minimum = 0;
    int16_t maximum = 0;
    bool taken = false;

    void take(int16_t value) {
        minimum = taken ? std::min(minimum, value) : value;
        maximum = std::max(maximum, value);
        taken = true;
    }
};

rovan::EventStatistics statisticsOf(const uint8_t* data, size_t size) {
    Range ranges[rovan::EVENT_WORD_COUNT];
    for (const Record& record : recordsOf(data, size)) {
        if (record.kind != Kind::Event) {
            continue;
        }
        const rovan::EventRecord event = eventAt(data + record.at);
        if (event.words[1] == 0) {
            continue;
        }
        for (int word = 0; word < rovan::EVENT_WORD_COUNT; ++word) {
            ranges[word].take(event.words[word]);
        }
    }
    rovan::EventStatistics statistics;
    for (int i = 0; i < rovan::MODIFICATION_COUNT; ++i) {
        const Range& range = ranges[rovan::MODIFIED_EVENT_WORD[i]];
        statistics.pairs[i] = {range.minimum, range.maximum};
    }
    statistics.pairs[2].minimum = static_cast<int16_t>(statistics.pairs[2].minimum / 16);
    statistics.pairs[2].maximum = static_cast<int16_t>(statistics.pairs[2].maximum / 16);
    return statistics;
}

bool sameStatistics(const rovan::EventStatistics& a, const rovan::EventStatistics& b) {
    for (int i = 0; i < rovan::MODIFICATION_COUNT; ++i) {
        if (a.pairs[i].minimum != b.pairs[i].minimum || a.pairs[i].maximum != b.pairs[i].maximum) {
            return false;
        }
    }
    return true;
}

// The rewritten file, drawing from the random sequence as it stands.
std::vector<uint8_t> rewrittenOf(const uint8_t* data, size_t size,
                                 const rovan::SectorModifications& modifications) {
    const std::vector<Record> records = recordsOf(data, size);
    Range span;
    for (const Record& record : records) {
        if (record.kind == Kind::Event) {
            span.take(eventAt(data + record.at).words[0]);
        }
    }
    std::vector<uint8_t> out;
    for (const Record& record : records) {
        if (record.kind != Kind::Event) {
            out.insert(out.end(), data + record.at, data + record.at + record.size);
            break;
        }
        rovan::EventRecord event = eventAt(data + record.at);
        if (event.words[1] != 0) {
            rovan::modifyEvent(event, modifications, span.minimum, span.maximum);
        }
        uint8_t bytes[RECORD_BYTES];
        rovan::encodeEventRecord(event, bytes);
        out.insert(out.end(), bytes, bytes + RECORD_BYTES);
    }
    return out;
}

// The length of the copy: records up to and including the first end marker, or everything.
size_t copiedLength(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 4 <= size) {
        if (data[at] == 0xFF && data[at + 1] == 0xFF && data[at + 2] == 0xFF &&
            data[at + 3] == 0xFF) {
            return at + 4;
        }
        at += RECORD_BYTES;
    }
    return size;
}

// EVENTS.PC holding `events` (or something not a file), the earlier EVENTS.OLD, and nothing
// else.
void prepareSector(const FuzzInput& input, const std::vector<uint8_t>& events) {
    const Sector& s = sector();
    removeEntry(s.folder + "/" + rovan::EVENT_NEW_FILE_NAME);
    writeFile(s.old, EARLIER_OLD);
    if (input.mode == ReadMode::NotRegular) {
        placeNotRegular(s.current, input.position);
    } else {
        writeFile(s.current, events);
    }
}

bool sectorHoldsOnlyItsFiles() {
    return folderEntries(sector().folder) ==
           std::vector<std::string>{rovan::EVENT_OLD_FILE_NAME, rovan::EVENT_FILE_NAME};
}

void checkStatistics(const FuzzInput& input, const std::vector<uint8_t>& events) {
    const Sector& s = sector();
    prepareSector(input, events);
    rovan::EventStatistics statistics;
    statistics.pairs[0] = {7, 7}; // the reader clears them, also when it fails
    const auto [result, position, struck, grown] =
        callArmed(input, s.current, events.size(), events.size(),
                  [&] { return rovan::readEventStatistics(s.game.c_str(), 0, statistics); });

    if (input.mode == ReadMode::NotRegular || (input.mode == ReadMode::Failing && struck)) {
        if (input.mode == ReadMode::NotRegular) {
            requireFault(result, rovan::FileFault::NotRegular, s.current,
                         "an event file that is no file was not refused as such");
        } else {
            requireReadFailed(result, s.current,
                              "a failed read of EVENTS.PC was taken for its end");
        }
        require(sameStatistics(statistics, rovan::EventStatistics{}),
                "a failed scan left statistics behind");
        return;
    }
    require(!strikes(input.mode) || position == events.size() || struck,
            "EVENTS.PC was scanned past the file layer's reads");
    require(result.ok(), "a readable event file was refused");
    for (const rovan::EventStatisticsPair& pair : statistics.pairs) {
        require(pair.maximum >= 0 && pair.minimum <= pair.maximum, "a pair out of order");
    }
    const size_t kept = keptBytes(input, events.size(), position);
    require(sameStatistics(statistics, statisticsOf(events.data(), kept)),
            "the statistics are not those of the file's events");
}

void checkShape(const FuzzInput& input, const std::vector<uint8_t>& events) {
    const Sector& s = sector();
    prepareSector(input, events);
    rovan::EventFileShape shape;
    const auto [result, position, struck, grown] =
        callArmed(input, s.current, events.size(), events.size(), [&] {
            rovan::InputFile file;
            rovan::FileResult opened = rovan::openInputFile(s.current.c_str(), file);
            if (opened.ok()) {
                opened = rovan::describeEventFile(file, shape);
            }
            rovan::closeInputFile(file);
            return opened;
        });
    if (input.mode == ReadMode::NotRegular) {
        requireFault(result, rovan::FileFault::NotRegular, s.current,
                     "an event file that is no file was described");
        return;
    }
    if (input.mode == ReadMode::Failing && struck) {
        requireReadFailed(result, s.current, "a failed read of EVENTS.PC was taken for its end");
        return;
    }
    require(result.ok(), "a readable event file was not described");
    const size_t kept = keptBytes(input, events.size(), position);
    const rovan::EventFileShape expected = rovan::describeEventFile(events.data(), kept);
    require(shape.records == expected.records && shape.endMarker == expected.endMarker &&
                shape.cutRecord == expected.cutRecord,
            "the streamed shape is not the shape of the file's bytes");
}

void checkRewrite(const FuzzInput& input, const std::vector<uint8_t>& events,
                  const rovan::SectorModifications& modifications) {
    const Sector& s = sector();
    prepareSector(input, events);
    // The rewrite reads the file twice: once for the span of positions, once for the copy.
    const size_t twice = 2 * events.size();
    rovan::randomSetState(1);
    const auto [result, position, struck, grown] = callArmed(input, s.current, twice, twice, [&] {
        rovan::GameDirectory directory{s.game};
        return rovan::rewriteEventFile(directory, 0, modifications);
    });
    require(sectorHoldsOnlyItsFiles(), "the rewrite left a file beside EVENTS.PC and EVENTS.OLD");

    if (input.mode == ReadMode::NotRegular || (input.mode == ReadMode::Failing && struck)) {
        if (input.mode == ReadMode::NotRegular) {
            requireFault(result, rovan::FileFault::NotRegular, s.current,
                         "a rewrite of an event file that is no file was not refused as such");
        } else {
            requireReadFailed(result, s.current,
                              "a failed read in the rewrite was not reported for EVENTS.PC");
        }
        require(fileBytes(s.old) == EARLIER_OLD, "a failed rewrite replaced EVENTS.OLD");
        require(input.mode == ReadMode::NotRegular ? isNotRegular(s.current)
                                                   : fileBytes(s.current) == events,
                "a failed rewrite changed EVENTS.PC");
        return;
    }
    require(!strikes(input.mode) || position >= events.size() || struck,
            "EVENTS.PC was rewritten past the file layer's reads");
    requireFault(result, rovan::FileFault::None, s.current,
                 "a readable event file was not rewritten, or the result names another file");

    const size_t kept = keptBytes(input, events.size(), position);
    std::vector<uint8_t> old(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(kept));
    old.insert(old.end(), grown, GROWTH_BYTE);
    const std::vector<uint8_t> current = fileBytes(s.current);
    require(fileBytes(s.old) == old, "EVENTS.OLD is not the file as it was");
    if (result.unchanged) {
        // A rewrite that changes no byte leaves EVENTS.PC as it is.
        require(current == old, "a rewrite said to change nothing changed EVENTS.PC");
        rovan::randomSetState(1);
        require(rewrittenOf(events.data(), kept, modifications) ==
                    std::vector<uint8_t>(events.begin(),
                                         events.begin() + static_cast<std::ptrdiff_t>(kept)),
                "a rewrite that changes the events was taken for none");
        return;
    }

    require(current.size() == copiedLength(events.data(), kept),
            "the copy does not end at the first end marker");
    rovan::randomSetState(1);
    require(current == rewrittenOf(events.data(), kept, modifications),
            "the rewritten events are not the modified records");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = splitInput(data, size);
    const std::vector<uint8_t>& content = input.content;
    rovan::SectorModifications modifications{};
    const size_t head = std::min(content.size(), RECORD_BYTES);
    for (size_t i = 0; i + 1 < head; i += 2) {
        modifications.values[i / 2] = static_cast<int16_t>(content[i] | (content[i + 1] << 8));
    }
    const std::vector<uint8_t> events(content.begin() + static_cast<std::ptrdiff_t>(head),
                                      content.end());
    checkStatistics(input, events);
    checkShape(input, events);
    checkRewrite(input, events, modifications);
    return 0;
}
