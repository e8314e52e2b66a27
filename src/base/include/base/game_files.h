// The one room through which every change of a game file goes, for the editor and for rovan-tool
// alike. A change, in this order:
//
//   1. takes the game directory's lock (a second change of the same game waits, then gives up);
//   2. removes temporary files that an earlier change left behind in the file's folder (only
//      names of the program's own pattern: a game file's name, a dot and six letters or digits,
//      and EVENTS.NEW, which a finished change never leaves);
//   3. finds the file whatever the letter case of its name;
//   4. checks that the file is still what the caller read from it (when the caller says what it
//      read), else stops with FileFault::Changed and nothing written;
//   5. makes the new content from the file as it is now (under the lock, so that a change made
//      meanwhile by another program is never lost) into a new file beside it, created
//      exclusively, every write checked, synced, with the old file's permission bits; a producer
//      that refuses its input stops the change here, before anything is copied or replaced;
//   6. stops without a trace when the new content equals the file's (nothing written, no copy);
//   7. copies the file as it is into the folder of backups, unless this run already holds a copy
//      of exactly that content;
//   8. keeps the file as it was under a second name where asked (EVENTS.OLD), replaced whole;
//   9. renames the new file over the old one and syncs the folder.
//
// Every step reports its fault in one FileResult: the fault, the errno, the file it concerns,
// and the step. Nothing else in the program renames, links or unlinks a game file.
#pragma once

#include "base/backup.h"
#include "base/file_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rovan {

// A game directory as the program works on it.
struct GameDirectory {
    std::string path; // as the user named it
    // Where copies go before a change; nullptr: no copies (only the save trials and tests that
    // are about something else).
    BackupRun* backups = nullptr;
    int lockWaitMs = GAME_LOCK_WAIT_MS;
};

// Where a change writes its new content: a new file beside the old one. The producer writes
// all of it with writeChange; the room compares it with the old file as it goes.
struct ChangeOutput {
    OutputFile file;
    // The old file (-1: none), read alongside to tell whether the new content differs from it.
    int oldFd = -1;
    bool differs = false;
    uint64_t written = 0;
    // Of the new content, for the stamp of the changed file.
    std::unique_ptr<FileDigest, FileDigestDeleter> digest;
};

// Appends `size` bytes to the new content; WriteFailed when a write fails.
[[nodiscard]] FileResult writeChange(ChangeOutput& out, const uint8_t* data, size_t size);

// Makes the new content of a changed file. `current` is the file as it is now, open for reading
// at its start, or nullptr when there is none. A refusal of the input returns Damaged (with
// step Produce set by the room) and its reason in `why`; nothing is then changed.
using ChangeProducer = std::function<FileResult(InputFile* current, ChangeOutput& out)>;

// One change of one game file.
struct GameFileChange {
    // The file as the game names it ("s1\\map.cmp", "XENON2.EXE").
    std::string relativePath;
    // When set: the file must still be what the caller read (its stamp), or the change stops
    // with FileFault::Changed. A stamp that is not present means the caller found no file.
    const FileStamp* expected = nullptr;
    // When set: the producer needs the current file; a missing one is NotOpened.
    bool mustExist = false;
    // When set: the new content is written under this name in the file's folder (spelt in the
    // letter case of the file's name) instead of a temporary name, and stays there when it
    // cannot be renamed over the file ("EVENTS.NEW").
    const char* stagingName = nullptr;
    // When set: before the rename, the file as it was is kept under this name in the file's
    // level directory, spelt in the letter case of the file's name, replacing whatever that name
    // held ("EVENTS.OLD"); a copy of that name in another letter case goes.
    const char* previousName = nullptr;
    // When set with previousName: a change whose content the file holds already leaves that
    // name as it is too, so that nothing at all is written.
    bool previousOnlyWhenChanged = false;
};

// Carries out `change` as the steps above say. On success the result names the file (found on
// disk), says whether the content was already there (`unchanged`) and which copy was taken
// (`backup`), and `written`, when not nullptr, is the stamp of the file as it now is. On a fault
// nothing of the game directory is changed except as the step says: a fault at SyncFolder comes
// after the rename; with a staging name, a fault at Rename leaves the staged file.
[[nodiscard]] FileResult changeGameFile(GameDirectory& directory, const GameFileChange& change,
                                        const ChangeProducer& produce,
                                        FileStamp* written = nullptr);

// The same for a change whose new content is `size` bytes at `data`.
[[nodiscard]] FileResult replaceGameFile(GameDirectory& directory, const GameFileChange& change,
                                         const uint8_t* data, size_t size,
                                         FileStamp* written = nullptr);

// Opens the game file `relativePath` for reading, found whatever its letter case: the faults of
// findGameFile and openInputFile.
[[nodiscard]] FileResult openGameFile(const char* gameDirectory, const std::string& relativePath,
                                      InputFile& file);

// Reads the whole game file (no more than `limit` bytes) into `bytes` and, when `stamp` is not
// nullptr, its stamp.
[[nodiscard]] FileResult readGameFile(const char* gameDirectory, const std::string& relativePath,
                                      std::vector<uint8_t>& bytes, FileStamp* stamp = nullptr,
                                      size_t limit = SIZE_MAX);

// Whether `name` is one the program gives a new file while it writes it: the name of a file it
// changes or copies (map.cmp, mods.vga, XENON2.EXE, EVENTS.PC, EVENTS.OLD, EVENTS.NEW, in any
// letter case, or the mark .rovan-game of a folder of backups) followed by a dot and six letters
// or digits.
bool isTemporaryName(const std::string& name);

// Removes the temporary files that a save or a copy interrupted by a power cut or a kill left in
// `folder` (names for which isTemporaryName holds, and EVENTS.NEW when `withStagedEvents`), only
// regular files and links, never anything else, and never the file at the path `keep` (the
// file being changed, which may bear such a name; `folder` + name is compared with it). Call it
// only under the lock that every save in that folder holds.
void removeStaleTemporaries(const std::string& folder, bool withStagedEvents,
                            const std::string& keep = "");

} // namespace rovan
