/*
 * Keeps one BackupRun for the whole program and answers the two saving questions in message boxes.
 * startBackupRun swaps in a fresh run, so each game file is copied again on its next save.
 * programGameDirectory only points a directory at that shared run, so a later restart of the run
 * reaches directories made before it.
 */
#include "app/backup_box.h"
#include "app/messages.h"
#include "formats/catalogue.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

#include <cstdio>
#include <iterator>

namespace rovan {

void startBackupRun(const char* root) {
    programBackups() = BackupRun{};
    // A null root falls back to BACKUP_FOLDER_NAME, the same folder as the default argument.
    programBackups().root = root != nullptr ? root : BACKUP_FOLDER_NAME;
}

BackupRun& programBackups() {
    static BackupRun run;
    return run;
}

GameDirectory programGameDirectory(const char* gameDirectory) {
    GameDirectory directory;
    directory.path = gameDirectory != nullptr ? gameDirectory : "";
    directory.backups = &programBackups();
    return directory;
}

bool askToSaveOverChange(const char* path) {
    constexpr int16_t ANSWERS[] = {KEY_ENTER, KEY_ESC};
    formatBoxMessage(programText(CATALOGUE_FILE_CHANGED), path);
    // Only Enter and Esc end the box, so true means the user chose to save over the changed file.
    return questionBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y, ANSWERS,
                       static_cast<int>(std::size(ANSWERS))) == KEY_ENTER;
}

LeaveAnswer askBeforeLeaving() {
    // Both letter cases, so that Caps Lock changes nothing here. The capital S shares its code
    // with Delete, and N with no key the editors use.
    constexpr int16_t ANSWERS[] = {'s', 'S', 'n', 'N', KEY_ESC};
    std::snprintf(messageBuffer, sizeof messageBuffer, "%s",
                  programText(CATALOGUE_UNSAVED_CHANGES));
    const int16_t key = questionBox(messageBuffer, ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y,
                                    ANSWERS, static_cast<int>(std::size(ANSWERS)));
    if (key == 's' || key == 'S') {
        return LeaveAnswer::Save;
    }
    // Of the five answers, only Esc stays, so n and N both discard.
    return key == KEY_ESC ? LeaveAnswer::Stay : LeaveAnswer::Discard;
}

} // namespace rovan
