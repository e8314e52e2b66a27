#include "app/program_data.h"
#include "app/fault_box.h"
#include "app/messages.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/system.h"
#include "formats/data_file.h"
#include "ui/display.h"
#include "ui/message_box.h"
#include "ui/message_format.h"
#include "ui/picture.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace rovan {
namespace {

constexpr int CATALOGUE_DATA_FILE_MISSING = 2;
constexpr int CATALOGUE_NO_SET = 93;

// Why the last loadDataFile failed, for the terminal.
std::string lastFault;

// The file's path as the terminal names it: absolute, so that the user finds it.
std::string shownPath() {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(sys::fsPath(DATA_FILE_NAME), error);
    return error ? std::string(DATA_FILE_NAME) : sys::fromFsPath(absolute);
}

// The font this file loaded; textFont may since have been pointed elsewhere (tests do), and
// only what was loaded here is freed here.
ImageSet* loadedFont = nullptr;

// Reads the next stored set; when it cannot be had, shows why: the damaged file, or entry 93
// after the box of a lack of memory (none for a set of no images).
ImageSet* readNextSet(FILE* stream, const char* what) {
    ImageSet* set = nullptr;
    const FileResult read = readImageSet(stream, set);
    if (read.ok()) {
        return set;
    }
    const ImageSetFault fault = imageSetFaultOf(read);
    if (fault == ImageSetFault::Damaged) {
        lastFault = shownPath() + " is damaged: " + what + " cannot be read";
        showFileError(CATALOGUE_DATA_FILE_DAMAGED, DATA_FILE_NAME);
        return nullptr;
    }
    lastFault = shownPath() + (fault == ImageSetFault::Empty
                                   ? std::string(" is damaged: ") + what + " holds no image"
                                   : std::string(": ") + what + " needs more memory than there is");
    showImageSetFault(fault);
    messageBox(programText(CATALOGUE_NO_SET), ACCENT_ERROR, MESSAGE_BOX_X, MESSAGE_BOX_Y);
    return nullptr;
}

} // namespace

const std::string& dataFileFault() {
    return lastFault;
}

DataFile& dataFile() {
    static DataFile file;
    return file;
}

int loadDataFile() {
    closeDataFile();
    DataFile& data = dataFile();

    // The file is read whole once, checked, and then read from memory: the title picture is
    // decoded from it again each time it is drawn, and a memory stream cannot fail to read.
    lastFault.clear();
    const FileResult read = readWholeFile(DATA_FILE_NAME, data.bytes);
    if (!read.ok()) {
        lastFault = shownPath() + " " + fileFaultText(read.fault) +
                    (read.error != 0 ? std::string(": ") + std::strerror(read.error) : "");
    }
    if (read.fault == FileFault::NotOpened || read.fault == FileFault::NotRegular) {
        showFileError(CATALOGUE_DATA_FILE_MISSING, DATA_FILE_NAME);
        return 0;
    }
    if (read.ok() && !data.bytes.empty()) {
        data.file = sys::openMemoryStream(data.bytes.data(), data.bytes.size());
    }
    if (data.file == nullptr) {
        if (lastFault.empty()) {
            lastFault =
                shownPath() + (data.bytes.empty() ? " is empty" : " cannot be read from memory");
        }
        showFileError(CATALOGUE_DATA_FILE_DAMAGED, DATA_FILE_NAME);
        return 0;
    }

    // The records follow one another with no index; each reader leaves the stream at the next.
    loadedFont = readNextSet(data.file, "its font (record 1)");
    textFont = loadedFont;
    if (textFont == nullptr) {
        return 0;
    }
    ImageSet** const icons[] = {&data.buttonIcons, &data.valueIcons, &data.flagIcons};
    const char* const names[] = {"its button icons (record 2)", "its value pictures (record 3)",
                                 "its language flags (record 4)"};
    for (size_t i = 0; i < std::size(icons); ++i) {
        *icons[i] = readNextSet(data.file, names[i]);
        if (*icons[i] == nullptr) {
            return 0;
        }
    }

    // The title picture's data begins right after the fourth record; it is decoded from here
    // each time it is drawn, so the file stays open.
    data.titlePictureOffset = std::ftell(data.file);
    return 1;
}

void drawTitlePicture(int x, int y) {
    DataFile& data = dataFile();
    displayLock();
    std::fseek(data.file, data.titlePictureOffset, SEEK_SET);
    decodePicture(data.file, TITLE_PICTURE_WIDTH_PX, x, y);
    displayUnlock();
}

void closeDataFile() {
    DataFile& data = dataFile();
    if (textFont == loadedFont) {
        textFont = nullptr;
    }
    freeImageSet(loadedFont);
    loadedFont = nullptr;
    freeImageSet(data.buttonIcons);
    freeImageSet(data.valueIcons);
    freeImageSet(data.flagIcons);
    if (data.file != nullptr) {
        std::fclose(data.file);
    }
    data = DataFile{};
}

} // namespace rovan
