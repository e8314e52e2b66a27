#include "app/settings_dialog.h"
#include "app/program_data.h"
#include "base/game_path.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/message_format.h"
#include "ui/platform.h"
#include "ui/starfield.h"

#include <cstring>

namespace rovan {
namespace {

// The settings texts are built in: the catalogue of the language is loaded only after them.
constexpr const char* LANGUAGE_LABELS[2] = {"English", "Deutsch"};

constexpr const char* PROMPT_LINE_GERMAN = "Bitte geben Sie das Xenon2-Verzeichnis ein:";
constexpr const char* PROMPT_LINE_ENGLISH = "Please enter Xenon2-Directory:";
constexpr const char* WRONG_DIRECTORY_GERMAN =
    "Scheint das falsche Verzeichnis zu sein.\nKonnte XENON2.EXE dort nicht finden.";
constexpr const char* WRONG_DIRECTORY_ENGLISH =
    "Seems to be the wrong directory.\nCould not find XENON2.EXE there.";

// Command of the first language button; the language chosen is the command minus this.
constexpr int CMD_FIRST_LANGUAGE = 49;

// Commands of the prompt's keys; any other character is typed.
constexpr int CMD_PROMPT_ACCEPT = 51;
constexpr int CMD_PROMPT_ERASE = 52;
constexpr int CMD_PROMPT_EMPTY = 53;

// Characters and scan codes share one number space, so K and M move the focus as Left and
// Right do, and Ctrl+O (15) as Shift-Tab.
constexpr KeyCommand LANGUAGE_KEYS[] = {
    {KEY_TAB, CMD_FOCUS_NEXT},           {KEY_RIGHT, CMD_FOCUS_NEXT},
    {KEY_SHIFT_TAB, CMD_FOCUS_PREVIOUS}, {KEY_LEFT, CMD_FOCUS_PREVIOUS},
    {KEY_ENTER, CMD_ACTIVATE},
};

constexpr KeyCommand PROMPT_KEYS[] = {
    {KEY_ENTER, CMD_PROMPT_ACCEPT},
    {KEY_BACKSPACE, CMD_PROMPT_ERASE},
    {KEY_ESC, CMD_PROMPT_EMPTY},
};

// Gaps between the language buttons, in pixels.
constexpr int BUTTON_FRAME_PX = 2;
constexpr int BUTTON_GAP_PX = 10;
constexpr int LABEL_OFFSET_Y = 30;
constexpr int LABEL_WRAP_PX = 50;

int floorDivide(int numerator, int denominator) {
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                  : quotient;
}

// Lays the language buttons out in one row centred on the screen, from the flag images' size
// and count, and draws the label under each.
void layOutLanguageButtons(Dialog& dialog, int x, int y) {
    const ImageSet* flags = dataFile().flagIcons;
    const int flagWidth = flags != nullptr ? flags->width : 0;
    const int flagHeight = flags != nullptr ? flags->height : 0;
    const int flagCount = flags != nullptr ? flags->count : 0;
    const int glyphWidth = textFont != nullptr ? textFont->width : 0;

    // The row is centred for one button fewer than there are flags, so the data file's flag
    // count decides where the two buttons sit.
    const int total =
        (flagCount - 1) * (flagWidth + BUTTON_FRAME_PX) + (flagCount - 2) * BUTTON_GAP_PX;
    const int left = x + (SCREEN_WIDTH_PX - total) / 2;

    int edge = left;
    int i = 0;
    Control* control = dialog.first;
    while (control != nullptr && i < 2) {
        if (i > 0) {
            edge += flagWidth + BUTTON_FRAME_PX + BUTTON_GAP_PX;
        }
        control->left = static_cast<int16_t>(edge);
        control->right = static_cast<int16_t>(edge + flagWidth + 1);
        control->top = 0;
        control->bottom = static_cast<int16_t>(flagHeight + 1);
        control->icon = static_cast<int16_t>(i);
        control->command = static_cast<uint16_t>(CMD_FIRST_LANGUAGE + i);

        const char* label = LANGUAGE_LABELS[i];
        const int labelWidth = static_cast<int>(std::strlen(label)) * (glyphWidth + 1) - 2;
        drawText(textFont, label, x + edge + 1 + floorDivide(flagWidth - labelWidth, 2),
                 y + LABEL_OFFSET_Y, LABEL_WRAP_PX);

        ++i;
        control = control->next;
        if (control == dialog.first) {
            break;
        }
    }
}

// One read of the keyboard while the prompt waits, with the starfield moving around it: a
// character's code, or KEY_NONE for an extended key, which types nothing here: its scan code
// (75 for Left) must not be typed as the letter that shares the code (K).
int16_t waitPromptKey() {
    for (;;) {
        int code = platformReadKey(false);
        bool extended = false;
        if (code == 0) {
            // The keyboard delivers an extended key as 0 and then its scan code, which is
            // already waiting.
            extended = true;
            code = platformReadKey(false);
        }
        starfieldStep(PROMPT_X1, PROMPT_Y1, PROMPT_X2, PROMPT_Y2);
        if (code != KEY_NONE) {
            return extended ? KEY_NONE : static_cast<int16_t>(code);
        }
    }
}

// The field's frame, and where its text starts and wraps.
constexpr int FIELD_LEFT = 44;
constexpr int FIELD_TOP = 119;
constexpr int FIELD_RIGHT = 277;
constexpr int FIELD_BOTTOM = 135;
constexpr int FIELD_TEXT_X = 46;
constexpr int FIELD_TEXT_Y = 122;
constexpr int FIELD_WRAP_PX = 232;

// Whether `text` stays above the field's bottom frame.
bool fitsTheField(const char* text) {
    if (textFont == nullptr) {
        return true;
    }
    return measureText(textFont, text, FIELD_WRAP_PX).lines <=
           textLinesFitting(*textFont, FIELD_TEXT_Y, FIELD_BOTTOM - 1);
}

void drawPromptField(const char* gameDirectory) {
    // The directory and a "*" as the cursor, which is not part of the directory. A directory
    // longer than the field (one -d gave) shows its end after "...", where the typing goes on.
    char shown[GAME_DIRECTORY_MAX + 5] = {};
    const size_t length = strnlen(gameDirectory, GAME_DIRECTORY_MAX);
    std::memcpy(shown, gameDirectory, length);
    shown[length] = '*';
    for (size_t skipped = 1; !fitsTheField(shown) && skipped < length; ++skipped) {
        const size_t kept = length - skipped;
        std::memcpy(shown, "...", 3);
        std::memcpy(shown + 3, gameDirectory + skipped, kept);
        shown[3 + kept] = '*';
        shown[4 + kept] = '\0';
    }
    drawPanel(FIELD_LEFT, FIELD_TOP, FIELD_RIGHT, FIELD_BOTTOM, 0, 15, 8);
    drawText(textFont, shown, FIELD_TEXT_X, FIELD_TEXT_Y, FIELD_WRAP_PX);
}

// The buttons of this screen, in ring order. The ring is closed: the last control's next is
// the first, the first one's previous the last, so the focus moves around without end.
// One button per language, with that language's flag.
// The settings screen lays the buttons out each time it opens, from the size of the flags.
Control languageControls[2] = {
    // English
    {.left = 0,
     .top = 0,
     .right = 0,
     .bottom = 0,
     .framed = true,
     .icon = 0,
     .command = static_cast<uint16_t>(CMD_FIRST_LANGUAGE)},
    // Deutsch
    {.left = 0,
     .top = 0,
     .right = 0,
     .bottom = 0,
     .framed = true,
     .icon = 1,
     .command = static_cast<uint16_t>(CMD_FIRST_LANGUAGE + 1)},
};

} // namespace

Dialog languageDialog = {.originX = 0,
                         .originY = 90,
                         .first = linkControlRing(languageControls),
                         .focused = &languageControls[0],
                         .icons = nullptr};

int runSettingsDialog(Dialog& dialog, int x, int y, ProgramState& state) {
    dialog.originX = static_cast<int16_t>(x);
    dialog.originY = static_cast<int16_t>(y);
    dialog.icons = dataFile().flagIcons;
    state.sectorTable = SectorTable{};

    layOutLanguageButtons(dialog, x, y);
    drawDialog(dialog);

    int command = CMD_NONE;
    while (command < CMD_FIRST_LANGUAGE) {
        // The dialog spares no rectangle but its origin pixel: the stars move everywhere.
        const int16_t key = waitKeyWithStars(0, 0, 0, 0);

        // Enter on a button gives its command, a language's; the focus keys give CMD_NONE.
        command = dialogCommand(dialog, commandOfKey(LANGUAGE_KEYS, key));
    }

    state.language = static_cast<uint8_t>(command - CMD_FIRST_LANGUAGE);
    displayBox(x, y, x + SCREEN_WIDTH_PX, y + SCREEN_HEIGHT_PX, 0, 1);
    promptGameDirectory(state);
    return 1;
}

int promptGameDirectory(ProgramState& state) {
    char* const directory = state.gameDirectory;
    const bool german = state.language == LANGUAGE_GERMAN;

    drawPanel(PROMPT_X1, PROMPT_Y1, PROMPT_X2, PROMPT_Y2, 7, 15, 8);
    drawPanel(40, 104, 281, 139, 3, 8, 15);
    drawPanel(44, 108, 277, 116, 0, 15, 8);
    drawText(textFont, german ? PROMPT_LINE_GERMAN : PROMPT_LINE_ENGLISH, 46, 110, 234);

    for (;;) {
        drawPromptField(directory);
        const int16_t key = waitPromptKey();
        const size_t length = strnlen(directory, GAME_DIRECTORY_MAX);
        const int command = commandOfKey(PROMPT_KEYS, key);
        if (command == CMD_PROMPT_ACCEPT) {
            if (gameFileExists(directory, "xenon2.exe").ok()) {
                break;
            }
            formatMessage(messageBuffer, sizeof messageBuffer,
                          german ? WRONG_DIRECTORY_GERMAN : WRONG_DIRECTORY_ENGLISH, nullptr);
            messageBox(messageBuffer, ACCENT_WRONG_DIRECTORY, MESSAGE_BOX_X, MESSAGE_BOX_Y);
        } else if (command == CMD_PROMPT_ERASE) {
            if (length > 0) {
                directory[length - 1] = '\0';
            }
        } else if (command == CMD_PROMPT_EMPTY) {
            directory[0] = '\0';
            break;
        } else if (key >= 32 && key <= 255) {
            if (length < PROMPT_DIRECTORY_MAX) {
                directory[length] = static_cast<char>(static_cast<uint8_t>(key));
                directory[length + 1] = '\0';
            }
        }
    }

    displayBox(PROMPT_X1, PROMPT_Y1, PROMPT_X2, PROMPT_Y2, 0, 1);
    return 1;
}

} // namespace rovan
