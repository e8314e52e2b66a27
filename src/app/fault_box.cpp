#include "app/fault_box.h"
#include "formats/catalogue.h"
#include "ui/message_box.h"

namespace rovan {

void showFileError(int entry, const char* path) {
    formatMessage(messageBuffer, sizeof messageBuffer, catalogueText(programCatalogue(), entry),
                  path == nullptr ? "" : path);
    messageBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
}

void showSaveBusy(const char* gameDirectory) {
    showFileError(CATALOGUE_SAVE_BUSY, gameDirectory);
}

} // namespace rovan
