#include "shell/program.h"
#include "shell/catalogue.h"
#include "shell/command_line.h"
#include "shell/configuration.h"
#include "shell/data_file.h"
#include "shell/program_state.h"
#include "shell/terminal_text.h"
#include "ui/display.h"
#include "ui/keyboard.h"
#include "ui/platform.h"
#include "ui/starfield.h"

#include <cstdlib>

namespace rovan {
namespace {

constexpr const char* CONFIGURATION_FILE = "rovan.cfg";
constexpr int CATALOGUE_NO_GRAPHICS = 103;
constexpr int TITLE_PICTURE_X = 62;
constexpr int TITLE_PICTURE_Y = 25;

// The state of the run, for the window's close button, which may be pressed in any screen.
ProgramState* runningState = nullptr;

// Everything that ends the run normally: the configuration is kept and the screen given back.
// Whether rovan.cfg could be written is not reported; the program ends normally either way.
void endRun(const ProgramState& state) {
    saveConfiguration(state, CONFIGURATION_FILE);
    displaySetMode(DISPLAY_MODE_OFF);
}

// Closing the window ends the program as the quit line of the main menu does.
void closeWindow() {
    if (runningState != nullptr) {
        endRun(*runningState);
    }
    std::exit(EXIT_STATUS_QUIT);
}

// Closing the window while start-up is still showing its error box ends the program as that
// error does.
void closeWindowEarly() {
    displaySetMode(DISPLAY_MODE_OFF);
    std::exit(EXIT_STATUS_EARLY_END);
}

// Until the main menu exists: the title picture, then the stars move over the black parts of
// the screen until Esc.
void runMenuLoop() {
    bool titleWanted = true;
    for (;;) {
        if (titleWanted) {
            displayClear(0);
            drawTitlePicture(TITLE_PICTURE_X, TITLE_PICTURE_Y);
            titleWanted = false;
        }
        int16_t key = pollKey();
        starfieldStep(0, 0, 0, 0);
        if (key == KEY_ESC) {
            return;
        }
    }
}

} // namespace

int runProgram(int argc, const char* const* argv, FILE* err, FILE* in) {
    static ProgramState state;
    state = ProgramState{};

    if (parseCommandLine(state, argc, argv, err) == 0) {
        return EXIT_STATUS_EARLY_END;
    }
    bool settingsWanted = loadConfiguration(state, CONFIGURATION_FILE) == 0;
    (void)settingsWanted; // the settings dialog arrives with the main menu
    if (reloadCatalogue(programCatalogue(), state.language, err, in) == 0) {
        return EXIT_STATUS_EARLY_END;
    }
    platformSetCloseHandler(closeWindowEarly);
    if (displaySetMode(DISPLAY_MODE_320x200_256) == 0 && state.vgaCheck) {
        writeTerminalText(err, catalogueText(programCatalogue(), CATALOGUE_NO_GRAPHICS));
        std::fflush(err);
        platformSetCloseHandler(nullptr);
        return EXIT_STATUS_EARLY_END;
    }
    // loadDataFile has shown its own box when it fails.
    if (loadDataFile() == 0) {
        displaySetMode(DISPLAY_MODE_OFF);
        platformSetCloseHandler(nullptr);
        return EXIT_STATUS_EARLY_END;
    }

    runningState = &state;
    platformSetCloseHandler(closeWindow);
    runMenuLoop();
    endRun(state);
    platformSetCloseHandler(nullptr);
    runningState = nullptr;
    return EXIT_STATUS_QUIT;
}

} // namespace rovan
