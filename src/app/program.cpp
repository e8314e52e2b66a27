#include "app/program.h"
#include "app/backup_box.h"
#include "app/command_line.h"
#include "app/game_value_editor.h"
#include "app/info_pages.h"
#include "app/main_menu.h"
#include "app/map_editor.h"
#include "app/messages.h"
#include "app/program_data.h"
#include "app/sector_editor.h"
#include "app/settings_dialog.h"
#include "app/terminal_text.h"
#include "base/system.h"
#include "formats/configuration.h"
#include "formats/program_state.h"
#include "ui/dialog.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/platform.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rovan {
namespace {

constexpr const char* CONFIGURATION_FILE = "rovan.cfg";
constexpr int CATALOGUE_NO_GRAPHICS = 103;
constexpr int TITLE_PICTURE_X = 62;
constexpr int TITLE_PICTURE_Y = 25;

// The state of the run and its error stream, for the window's close button, which may be
// pressed in any screen.
ProgramState* runningState = nullptr;
FILE* runningErr = nullptr;

// The path of rovan.cfg as a user finds it: the program's current folder and the name.
std::string configurationPath() {
    const std::string folder = sys::currentFolder();
    return folder.empty() ? std::string(CONFIGURATION_FILE) : folder + "/" + CONFIGURATION_FILE;
}

// Everything that ends the run normally: the configuration is kept and the screen given back.
// The window is closing, so a rovan.cfg that cannot be written is reported on the terminal,
// and the exit status says so.
int endRun(const ProgramState& state, FILE* err) {
    const bool saved = saveConfiguration(state, CONFIGURATION_FILE).ok();
    displaySetMode(DISPLAY_MODE_OFF);
    if (saved) {
        return EXIT_STATUS_QUIT;
    }
    std::fprintf(err,
                 state.language == LANGUAGE_GERMAN
                     ? "FEHLER: Konnte die Konfigurationsdatei \"%s\" nicht schreiben; die "
                       "Einstellungen dieses Laufs sind nicht gespeichert.\n"
                     : "ERROR: Could not write the configuration file \"%s\"; the settings of "
                       "this run are not saved.\n",
                 configurationPath().c_str());
    std::fflush(err);
    return EXIT_STATUS_CONFIGURATION_NOT_SAVED;
}

// Closing the window ends the program as the quit line of the main menu does.
void closeWindow() {
    int status = EXIT_STATUS_QUIT;
    if (runningState != nullptr) {
        status = endRun(*runningState, runningErr);
    }
    std::exit(status);
}

// Closing the window while start-up is still showing its error box ends the program as that
// error does.
void closeWindowEarly() {
    displaySetMode(DISPLAY_MODE_OFF);
    std::exit(EXIT_STATUS_EARLY_END);
}

constexpr int MENU_X = 76;
constexpr int MENU_Y = 70;
constexpr int SETTINGS_X = 0;
constexpr int SETTINGS_Y = 90;
constexpr int INFO_PAGES_X = 45;
constexpr int INFO_PAGES_Y = 75;
constexpr int CATALOGUE_LOADING = 0;
constexpr int LOADING_Y = 110;
constexpr int LOADING_WRAP_PX = 100;

// The fourteen lines of the main menu.
constexpr int CHOICE_INFO_PAGES = 0;
constexpr int CHOICE_GAME_VALUES = 1;
constexpr int CHOICE_SETTINGS = 12;
constexpr int CHOICE_QUIT = 13;

bool isMapEditorChoice(int choice) {
    return choice >= 2 && choice <= 10 && choice % 2 == 0;
}
bool isSectorEditorChoice(int choice) {
    return choice >= 3 && choice <= 11 && choice % 2 == 1;
}

constexpr int GAME_VALUES_X = 51;
constexpr int GAME_VALUES_Y = 80;

// The game value editor shows its own box when XENON2.EXE cannot be read; the menu then comes
// back either way.
void openGameValueEditor(ProgramState& state) {
    runGameValueEditor(gameValueDialog, state.gameDirectory, GAME_VALUES_X, GAME_VALUES_Y);
}

// The map editor shows its own box when its files cannot be read; either way the menu loop
// clears the screen and draws the title picture again afterwards. `work` carries the clipboard
// and the sectors' histories from one opening to the next.
void openMapEditor(ProgramState& state, int sector, MapEditorWork& work) {
    runMapEditor(mapEditorDialog, state.gameDirectory, sector, work);
}

constexpr int SECTOR_EDITOR_X = 39;
constexpr int SECTOR_EDITOR_Y = 75;

// The editor changes the sector's row of the table in place, and shows its own box when the
// sector's EVENTS.PC cannot be read; the menu then comes back either way.
void openSectorEditor(ProgramState& state, int sector) {
    runSectorEditor(sectorDialog, state.gameDirectory, state.sectorTable, sector, SECTOR_EDITOR_X,
                    SECTOR_EDITOR_Y);
}

// The map editor takes a moment to read its files; this line tells the user it is coming.
void drawLoadingLine() {
    const char* text = programText(CATALOGUE_LOADING);
    const int n = static_cast<int>(std::strlen(text));
    const int glyphWidth = textFont != nullptr ? textFont->width : 0;
    const int numerator = SCREEN_WIDTH_PX - n * (glyphWidth + 1);
    // Rounded down also when the text is wider than the screen.
    const int half = numerator >= 0 ? numerator / 2 : -((1 - numerator) / 2);
    drawText(textFont, text, half + 1, LOADING_Y, LOADING_WRAP_PX);
}

// Loads the catalogue of the language the settings left. When that fails (its error line has
// gone to err), the texts of the previous language stay in use, and so does that language, so
// that rovan.cfg does not name a catalogue that cannot be read. The window is open by now and
// nobody watches the terminal, so the reload does not wait for a key there.
void reloadAfterSettings(ProgramState& state, FILE* err) {
    MessageCatalogue& catalogue = programCatalogue();
    if (reloadCatalogue(catalogue, state.language, err, nullptr) == 0) {
        state.language = catalogue.language;
    }
}

void runMenuLoop(ProgramState& state, bool settingsWanted, FILE* err) {
    // The map editor's clipboard and the sectors' histories, from one opening to the next for
    // as long as the menu runs.
    MapEditorWork mapWork;
    bool titleWanted = true;
    for (;;) {
        if (titleWanted) {
            displayClear(0);
            drawTitlePicture(TITLE_PICTURE_X, TITLE_PICTURE_Y);
            titleWanted = false;
        }
        if (settingsWanted) {
            runSettingsDialog(languageDialog, SETTINGS_X, SETTINGS_Y, state);
            reloadAfterSettings(state, err);
            settingsWanted = false;
        }
        const int choice = runMainMenu(MENU_X, MENU_Y);
        if (choice == CHOICE_INFO_PAGES) {
            runInfoPages(infoDialog, INFO_PAGES_X, INFO_PAGES_Y);
        } else if (choice == CHOICE_GAME_VALUES) {
            openGameValueEditor(state);
        } else if (isMapEditorChoice(choice)) {
            drawLoadingLine();
            openMapEditor(state, choice / 2 - 1, mapWork);
            titleWanted = true;
        } else if (isSectorEditorChoice(choice)) {
            openSectorEditor(state, (choice - 1) / 2 - 1);
        } else if (choice == CHOICE_SETTINGS) {
            settingsWanted = true;
        } else if (choice == CHOICE_QUIT) {
            return;
        }
    }
}

} // namespace

int runProgram(int argc, const char* const* argv, FILE* err, FILE* in) {
    static ProgramState state;
    state = ProgramState{};
    // The menu opens on line 0 at the start of every run (the tests run the program many times).
    mainMenuReset();
    // Each run copies the game files it changes anew, into "backups" beside rovan.cfg.
    startBackupRun(BACKUP_FOLDER_NAME);

    if (parseCommandLine(state, argc, argv, err) == 0) {
        return EXIT_STATUS_EARLY_END;
    }
    const bool settingsWanted = !loadConfiguration(state, CONFIGURATION_FILE).ok();
    if (reloadCatalogue(programCatalogue(), state.language, err, in) == 0) {
        return EXIT_STATUS_EARLY_END;
    }
    platformSetCloseHandler(closeWindowEarly);
    if (displaySetMode(DISPLAY_MODE_320x200_256) == 0 && state.vgaCheck) {
        writeTerminalText(err, programText(CATALOGUE_NO_GRAPHICS));
        std::fflush(err);
        platformSetCloseHandler(nullptr);
        return EXIT_STATUS_EARLY_END;
    }
    // loadDataFile has shown its own box when it fails; the terminal says why as well, since a
    // damaged font leaves that box without readable text.
    if (loadDataFile() == 0) {
        std::fprintf(err, "rovan: %s\n", dataFileFault().c_str());
        std::fflush(err);
        displaySetMode(DISPLAY_MODE_OFF);
        platformSetCloseHandler(nullptr);
        return EXIT_STATUS_EARLY_END;
    }

    runningState = &state;
    runningErr = err;
    platformSetCloseHandler(closeWindow);
    runMenuLoop(state, settingsWanted, err);
    const int status = endRun(state, err);
    platformSetCloseHandler(nullptr);
    runningState = nullptr;
    runningErr = nullptr;
    return status;
}

} // namespace rovan
