// The event file EVENTS.PC of a sector's level directory: a sequence of 14-byte event records
// (seven signed 16-bit words, little-endian) usually ended by a 4-byte end marker, the two
// words -1 -1. There is no header and no record count. Both operations stream the file one
// record at a time and keep nothing of it once they return.
#pragma once

#include "base/file_io.h"
#include "base/game_files.h"
#include "formats/sector_table.h"

#include <cstddef>
#include <cstdint>

namespace rovan {

inline constexpr int EVENT_WORD_COUNT = 7;
inline constexpr int EVENT_RECORD_BYTES = 2 * EVENT_WORD_COUNT;
inline constexpr int EVENT_END_MARKER_BYTES = 4;

// The file names as the game spells them; they are found whatever their letter case.
inline constexpr const char* EVENT_FILE_NAME = "EVENTS.PC";
inline constexpr const char* EVENT_NEW_FILE_NAME = "EVENTS.NEW";
inline constexpr const char* EVENT_OLD_FILE_NAME = "EVENTS.OLD";

// One event. Word 0 is the position, word 1 the activity (0: the event is left alone); words 2
// to 6 are the fields the offsets change.
struct EventRecord {
    int16_t words[EVENT_WORD_COUNT] = {};
};

// One (minimum, maximum) pair per modification: pair i describes the event word that
// modification i changes. Pair 2 (the position) is divided by 16.
struct EventStatisticsPair {
    int16_t minimum = 0;
    int16_t maximum = 0;
};

struct EventStatistics {
    EventStatisticsPair pairs[MODIFICATION_COUNT] = {};
};

// The event word that modification i changes: 1, 3, 0, 5, 6, 2, 4.
inline constexpr int MODIFIED_EVENT_WORD[MODIFICATION_COUNT] = {1, 3, 0, 5, 6, 2, 4};

// Fills `statistics` from the EVENTS.PC of sector `sectorIndex` (0 to 4) below `gameDirectory`.
// Every record whose word 1 is not 0 counts, also records behind an end marker; a value of 0
// counts as a value, and a maximum never falls below 0. The statistics are all zeros first,
// also when the call fails: when the file cannot be opened, is not a regular file, a read fails
// or the level directory cannot be listed (NotOpened). The result names EVENTS.PC.
[[nodiscard]] FileResult readEventStatistics(const char* gameDirectory, uint16_t sectorIndex,
                                             EventStatistics& statistics);

// Applies `modifications` to every active event of the sector's EVENTS.PC, drawing from the
// run's one random generator, and replaces the file through the one room that changes game files
// (base/game_files.h), which holds the game directory's lock throughout, so two rewrites never
// mix; the file as it was before is kept as EVENTS.OLD. Records behind the first end marker are
// dropped; a cut record at the end of the file is copied unchanged. The new content goes to
// EVENTS.NEW, a fresh file beside the file EVENTS.PC names (a link stays a link) with that
// file's permission bits; it is checked and synced. Then EVENTS.OLD is replaced whole by the
// current file (a second name of it, or a synced copy), and last EVENTS.NEW is renamed over the
// file, so both names always hold a complete file. A rewrite that changes no byte leaves
// EVENTS.PC as it is (and takes no backup copy); EVENTS.OLD then takes the file all the same.
// The result on a fault, and the file it names:
//   Busy                     the game directory: another save holds the lock
//   NotOpened, NotRegular,   EVENTS.PC: it cannot be read, is no regular file, may not be
//   ReadOnly, ReadFailed     written, or the level directory cannot be listed
//   NotCreated               EVENTS.NEW: it cannot be created
//   WriteFailed              EVENTS.NEW: writing or syncing it failed (it is removed)
//   NotRenamed               EVENTS.PC when EVENTS.OLD cannot be made, EVENTS.NEW when it cannot
//                            be renamed over EVENTS.PC; EVENTS.PC keeps its old content and
//                            EVENTS.NEW stays, holding the new events
// On success the result names EVENTS.PC.
[[nodiscard]] FileResult rewriteEventFile(GameDirectory& directory, uint16_t sectorIndex,
                                          const SectorModifications& modifications);

// How the records of an event file lie: the whole records, whether an end marker was met, and
// whether the file ends inside a record.
struct EventFileShape {
    size_t records = 0;
    bool endMarker = false;
    bool cutRecord = false;
};

// Walks the bytes of an event file as the rewrite reads them (records behind an end marker
// included).
EventFileShape describeEventFile(const uint8_t* data, size_t size);

// The same for the open `file`, read in blocks as the rewrite reads it, so a file of any size
// needs no more memory than a small one. ReadFailed when a read fails.
[[nodiscard]] FileResult describeEventFile(InputFile& file, EventFileShape& shape);

// The modification steps on one active event, in their order (which fixes the sequence of
// draws), with the position span [posMin, posMax] of the whole file.
void modifyEvent(EventRecord& record, const SectorModifications& modifications, int16_t posMin,
                 int16_t posMax);

// The 14 bytes of `record` as the file holds them, at `bytes`.
void encodeEventRecord(const EventRecord& record, uint8_t* bytes);

// The record whose 14 bytes, as the file holds them, are at `bytes`.
void decodeEventRecord(const uint8_t* bytes, EventRecord& record);

// Whether the 4 bytes at `bytes` are the end marker (position and activity both -1).
bool isEventEndMarker(const uint8_t* bytes);

// The 4 bytes of the end marker at `bytes`.
void encodeEventEndMarker(uint8_t* bytes);

} // namespace rovan
