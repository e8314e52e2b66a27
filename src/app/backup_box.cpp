#include "app/backup_box.h"
#include "app/fault_box.h"
#include "formats/catalogue.h"

#include <string>

namespace rovan {
namespace {

bool saveMayGoOn(const BackupResult& backup) {
    if (backup.result.ok()) {
        return true;
    }
    if (backup.gameFileFault) {
        showReadFault(backup.result);
        return false;
    }
    // The box names the folder of backups in its text and the copy by its path in there, which
    // fits on one line of the box.
    const std::string prefix = programBackups().root + "/";
    const std::string& copy = backup.copy;
    showFileError(CATALOGUE_BACKUP_FAILED, copy.compare(0, prefix.size(), prefix) == 0
                                               ? copy.c_str() + prefix.size()
                                               : copy.c_str());
    return false;
}

} // namespace

void startBackupRun(const char* root) {
    programBackups() = BackupRun{};
    programBackups().root = root != nullptr ? root : BACKUP_FOLDER_NAME;
}

BackupRun& programBackups() {
    static BackupRun run;
    return run;
}

bool backUpBeforeSave(const char* gameDirectory, const char* relativePath) {
    return saveMayGoOn(backUpGameFile(programBackups(), gameDirectory, relativePath));
}

bool backUpLevelFileBeforeSave(const char* gameDirectory, int sectorIndex, const char* fileName) {
    return saveMayGoOn(backUpLevelFile(programBackups(), gameDirectory, sectorIndex, fileName));
}

} // namespace rovan
