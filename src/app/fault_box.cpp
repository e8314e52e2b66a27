#include "app/fault_box.h"
#include "app/messages.h"
#include "ui/message_box.h"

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
    if (fault == ImageSetFault::NoMemoryForSet || fault == ImageSetFault::NoMemoryForPixels) {
        messageBox(programText(fault == ImageSetFault::NoMemoryForSet
                                   ? CATALOGUE_NO_MEMORY_FOR_SET
                                   : CATALOGUE_NO_MEMORY_FOR_PIXELS),
                   ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
    }
}

} // namespace rovan
