/*
 * Runs the window that edits the game values in the executable. It reads the values once, then
 * keeps an editable copy and a copy as last saved, and loops on keys until the user leaves. Each
 * key becomes one command through VALUE_KEYS and the dialog. Step commands go through
 * stepGameValue. A save goes through saveValues, which writes against the file's stamp and asks
 * before going over a file changed since. Leaving while the two copies differ asks whether to
 * save, drop or stay.
 */
#include "app/game_value_editor.h"
#include "app/backup_box.h"
#include "app/fault_box.h"
#include "app/messages.h"
#include "app/program_data.h"
#include "formats/game_values.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/starfield.h"

#include <cstdio>

namespace rovan {
namespace {

constexpr int NUMBER_WRAP_PX = 30;
constexpr int DESCRIPTION_WRAP_PX = 200;
// No value has this index, so the first pass of the loop always draws a description.
constexpr int NOTHING_SHOWN = -1;

// Characters and scan codes share one number space, so H, P, I and Q act as Up, Down, Page Up
// and Page Down, and Ctrl+O (15) as Shift-Tab.
constexpr KeyCommand VALUE_KEYS[] = {
    {KEY_TAB, CMD_FOCUS_NEXT},         {KEY_SHIFT_TAB, CMD_FOCUS_PREVIOUS},
    {KEY_ENTER, CMD_ACTIVATE},         {KEY_ESC, CMD_VALUE_LEAVE},
    {KEY_PLUS, CMD_VALUE_NEXT},        {KEY_MINUS, CMD_VALUE_PREVIOUS},
    {KEY_UP, CMD_VALUE_PLUS_10},       {KEY_DOWN, CMD_VALUE_MINUS_10},
    {KEY_PAGE_UP, CMD_VALUE_PLUS_100}, {KEY_PAGE_DOWN, CMD_VALUE_MINUS_100},
    {KEY_SMALL_S, CMD_VALUE_SAVE},
};

// A panel filled with colour 0, its corners given as offsets from the window at (x, y).
void drawWell(int x, int y, int left, int top, int right, int bottom) {
    drawPanel(x + left, y + top, x + right, y + bottom, 0, 15, 8);
}

// Drawn again before each new description, so the old two lines are covered before the new ones
// are written.
void drawDescriptionWell(int x, int y) {
    drawWell(x, y, 8, 48, 208, 70);
}

// "%4u" pads to four places, the width of GAME_VALUE_MAX, so values up to 9999 line up on the
// right; 16 bytes hold any unsigned.
void drawNumber(unsigned number, int x, int y) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%4u", number);
    drawText(textFont, text, x, y, NUMBER_WRAP_PX);
}

void drawWindow(Dialog& dialog, int x, int y) {
    drawPanel(x, y, x + GAME_VALUE_WINDOW_WIDTH_PX, y + GAME_VALUE_WINDOW_HEIGHT_PX, 7, 15, 8);
    drawPanel(x + 4, y + 4, x + 212, y + 74, 3, 8, 15);
    drawWell(x, y, 8, 8, 43, 42);
    drawDescriptionWell(x, y);
    drawWell(x, y, 72, 8, 106, 24);
    drawWell(x, y, 72, 27, 106, 42);
    // The save and leave buttons sit on raised plates of their own size.
    drawPanel(x + 152, y + 8, x + 208, y + 24, 7, 15, 8);
    drawPanel(x + 152, y + 26, x + 208, y + 42, 7, 15, 8);
    // The controls are drawn after the plates so that they sit on top of them.
    drawDialog(dialog);
    const MessageCatalogue& catalogue = programCatalogue();
    drawText(textFont, catalogueText(catalogue, CATALOGUE_REFERENCE_LABEL), x + 75, y + 11,
             NUMBER_WRAP_PX);
    drawText(textFont, catalogueText(catalogue, CATALOGUE_VALUE_LABEL), x + 75, y + 29,
             NUMBER_WRAP_PX);
}

void drawValueDescription(int index, int x, int y) {
    drawImage(dataFile().valueIcons, static_cast<uint16_t>(index), x + 18, y + 18);
    drawDescriptionWell(x, y);
    const MessageCatalogue& catalogue = programCatalogue();
    drawText(textFont, catalogueText(catalogue, CATALOGUE_FIRST_VALUE_LINE + index), x + 11, y + 50,
             DESCRIPTION_WRAP_PX);
    drawText(textFont, catalogueText(catalogue, CATALOGUE_SECOND_VALUE_LINE + index), x + 11,
             y + 58, DESCRIPTION_WRAP_PX);
    drawNumber(referenceValues[static_cast<size_t>(index)], x + 85, y + 18);
}

// The buttons of this screen, in ring order. The ring is closed: the last control's next is
// the first, the first one's previous the last, so the focus moves around without end.
Control gameValueControls[8] = {
    // previous value
    {.left = 48,
     .top = 8,
     .right = 64,
     .bottom = 24,
     .framed = true,
     .icon = 6,
     .command = static_cast<uint16_t>(CMD_VALUE_PREVIOUS)},
    // next value
    {.left = 48,
     .top = 26,
     .right = 64,
     .bottom = 42,
     .framed = true,
     .icon = 7,
     .command = static_cast<uint16_t>(CMD_VALUE_NEXT)},
    // add 10
    {.left = 111,
     .top = 8,
     .right = 127,
     .bottom = 24,
     .framed = true,
     .icon = 0,
     .command = static_cast<uint16_t>(CMD_VALUE_PLUS_10)},
    // subtract 10
    {.left = 111,
     .top = 26,
     .right = 127,
     .bottom = 42,
     .framed = true,
     .icon = 1,
     .command = static_cast<uint16_t>(CMD_VALUE_MINUS_10)},
    // add 100
    {.left = 129,
     .top = 8,
     .right = 145,
     .bottom = 24,
     .framed = true,
     .icon = 2,
     .command = static_cast<uint16_t>(CMD_VALUE_PLUS_100)},
    // subtract 100
    {.left = 129,
     .top = 26,
     .right = 145,
     .bottom = 42,
     .framed = true,
     .icon = 3,
     .command = static_cast<uint16_t>(CMD_VALUE_MINUS_100)},
    // save
    {.left = 152,
     .top = 8,
     .right = 208,
     .bottom = 24,
     .framed = true,
     .icon = 9,
     .command = static_cast<uint16_t>(CMD_VALUE_SAVE)},
    // leave
    {.left = 152,
     .top = 26,
     .right = 208,
     .bottom = 42,
     .framed = true,
     .icon = 8,
     .command = static_cast<uint16_t>(CMD_VALUE_LEAVE)},
};

} // namespace

// runGameValueEditor sets the origin again from (x, y) at each opening; only the focus carries
// over.
Dialog gameValueDialog = {.originX = 51,
                          .originY = 80,
                          .first = linkControlRing(gameValueControls),
                          .focused = &gameValueControls[0],
                          .icons = nullptr};

// Each step checks its bound before adding or subtracting, so the result stays in 1 to 9999 and
// never wraps: 9995 + 10 gives 9995, 15 - 10 gives 5, and 10 - 10 gives 10.
uint16_t stepGameValue(uint16_t value, int command) {
    switch (command) {
    case CMD_VALUE_PLUS_10:
        return value <= GAME_VALUE_MAX - 10 ? static_cast<uint16_t>(value + 10) : value;
    case CMD_VALUE_MINUS_10:
        return value > 10 ? static_cast<uint16_t>(value - 10) : value;
    case CMD_VALUE_PLUS_100:
        return value <= GAME_VALUE_MAX - 100 ? static_cast<uint16_t>(value + 100) : value;
    case CMD_VALUE_MINUS_100:
        return value > 100 ? static_cast<uint16_t>(value - 100) : value;
    default:
        return value;
    }
}

namespace {

// True when the executable now holds `values`; `stamp` is then what the file is. An
// executable that another program changed since `stamp` is saved over only when the user says
// so; its other version then goes to the backups first.
bool saveValues(const char* gameDirectory, const GameValues& values, FileStamp& stamp) {
    GameDirectory directory = programGameDirectory(gameDirectory);
    FileStamp written;
    // Passing the stamp makes the write report Changed when the file is no longer what was read or
    // last written.
    FileResult saved = writeGameValues(directory, allGameValues(values), &stamp, &written);
    if (saved.fault == FileFault::Changed) {
        if (!askToSaveOverChange(saved.path.c_str())) {
            return false;
        }
        // With no stamp to compare, this write goes over the file the user agreed to replace.
        saved = writeGameValues(directory, allGameValues(values), nullptr, &written);
    }
    if (!saved.ok()) {
        showSaveFault(saved, CATALOGUE_WRITE_INCOMPLETE);
        return false;
    }
    // The stamp moves only after a good write, so after a failed save the next save still compares
    // against the file as last known.
    stamp = written;
    messageBox(programText(CATALOGUE_VALUES_SAVED), ACCENT_CONFIRMATION, MESSAGE_BOX_X,
               MESSAGE_BOX_Y);
    return true;
}

} // namespace

int runGameValueEditor(Dialog& dialog, const char* gameDirectory, int x, int y) {
    GameValues values{};
    // What the executable was when read or last saved, and the values it then held.
    FileStamp stamp;
    const FileResult read = readGameValues(gameDirectory, values, &stamp);
    if (!read.ok()) {
        showReadFault(read);
        return 0;
    }
    // The values as last written; leaving compares against these to know whether anything is
    // unsaved.
    GameValues saved = values;
    dialog.originX = static_cast<int16_t>(x);
    dialog.originY = static_cast<int16_t>(y);
    dialog.icons = dataFile().buttonIcons;
    drawWindow(dialog, x, y);

    const int right = x + GAME_VALUE_WINDOW_WIDTH_PX;
    const int bottom = y + GAME_VALUE_WINDOW_HEIGHT_PX;
    int current = 0;
    int shown = NOTHING_SHOWN;
    for (;;) {
        // The description changes only with the index, so it is redrawn only then. The number can
        // change on any key, so it is drawn on every pass.
        if (current != shown) {
            drawValueDescription(current, x, y);
            shown = current;
        }
        drawNumber(values[static_cast<size_t>(current)], x + 85, y + 36);

        const int16_t key = waitKeyWithStars(x, y, right, bottom);

        // The key's command from the table goes through the dialog, so keys and buttons end in the
        // same commands.
        const int command = dialogCommand(dialog, commandOfKey(VALUE_KEYS, key));
        // Bound before the switch but used only by the step cases, where it names the value at the
        // current index.
        uint16_t& value = values[static_cast<size_t>(current)];
        switch (command) {
        case CMD_VALUE_PREVIOUS:
            // Both ends wrap: previous from 0 goes to the last value, and next from the last goes
            // to 0.
            current = current > 0 ? current - 1 : GAME_VALUE_COUNT - 1;
            break;
        case CMD_VALUE_NEXT:
            current = current < GAME_VALUE_COUNT - 1 ? current + 1 : 0;
            break;
        case CMD_VALUE_PLUS_10:
        case CMD_VALUE_MINUS_10:
        case CMD_VALUE_PLUS_100:
        case CMD_VALUE_MINUS_100:
            value = stepGameValue(value, command);
            break;
        case CMD_VALUE_SAVE:
            // saved follows only a write that succeeded, so after a failed or refused save the
            // changes still count as unsaved when leaving.
            if (saveValues(gameDirectory, values, stamp)) {
                saved = values;
            }
            break;
        default:
            break;
        }
        if (command != CMD_VALUE_LEAVE) {
            continue;
        }
        // With nothing unsaved, the editor closes without asking.
        if (values == saved) {
            break;
        }
        // Leaving with changes not saved: as the user answers.
        const LeaveAnswer answer = askBeforeLeaving();
        // Save is tried only for that answer. A failed save, like Stay, keeps the editor open.
        if (answer == LeaveAnswer::Discard ||
            (answer == LeaveAnswer::Save && saveValues(gameDirectory, values, stamp))) {
            break;
        }
    }

    // Clears the window's rectangle with colour 0; the unsaved values end with the function's
    // locals.
    displayBox(x, y, right, bottom, 0, 1);
    return 1;
}

} // namespace rovan
