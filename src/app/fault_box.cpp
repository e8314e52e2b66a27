/*
 * Turns file results and image-set faults into error boxes. showFileError formats a catalogue
 * entry with a path into messageBuffer and shows it; the other functions only choose the entry and
 * the path. A save fault is judged first by the step that failed, then by its fault.
 */
#include "app/fault_box.h"
#include "app/backup_box.h"
#include "app/messages.h"
#include "ui/message_box.h"

#include <string>

namespace rovan {
namespace {

constexpr int CATALOGUE_NO_MEMORY_FOR_SET = 93;
constexpr int CATALOGUE_NO_MEMORY_FOR_PIXELS = 94;

} // namespace

void showFileError(int entry, const char* path) {
    formatBoxMessage(programText(entry), path);
    messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
}

void showReadFault(const FileResult& result) {
    showFileError(CATALOGUE_FILE_NOT_OPENED, result.path.c_str());
}

void showSaveFault(const FileResult& result, int renameEntry) {
    // A failed backup shows the backup entry whatever its fault, so this test comes before the
    // fault chain.
    if (result.step == FileStep::Backup) {
        // The box names the folder of backups in its text and the copy by its path in there,
        // which fits on one line of the box.
        const std::string prefix = programBackups().root + "/";
        const std::string& copy = result.backup;
        // Only a copy inside the run's root loses the root and its slash: with root "r", the copy
        // "r/a/b" shows as "a/b". Any other path is shown whole.
        showFileError(CATALOGUE_BACKUP_FAILED, copy.compare(0, prefix.size(), prefix) == 0
                                                   ? copy.c_str() + prefix.size()
                                                   : copy.c_str());
        return;
    }
    // A fault that the chain below does not name keeps this entry.
    int entry = CATALOGUE_WRITE_INCOMPLETE;
    if (result.fault == FileFault::Busy) {
        entry = CATALOGUE_SAVE_BUSY;
    } else if (isOpeningFault(result.fault) || result.fault == FileFault::ReadFailed) {
        entry = CATALOGUE_FILE_NOT_OPENED;
    } else if (result.fault == FileFault::NotRenamed) {
        entry = renameEntry;
    } else if (result.fault == FileFault::Damaged) {
        entry = CATALOGUE_EXECUTABLE_TOO_SHORT;
    }
    showFileError(entry, result.path.c_str());
}

void showImageSetFault(ImageSetFault fault) {
    // Any other fault shows no box.
    if (fault == ImageSetFault::NoMemoryForSet || fault == ImageSetFault::NoMemoryForPixels) {
        messageBox(programText(fault == ImageSetFault::NoMemoryForSet
                                   ? CATALOGUE_NO_MEMORY_FOR_SET
                                   : CATALOGUE_NO_MEMORY_FOR_PIXELS),
                   ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
    }
}

} // namespace rovan
