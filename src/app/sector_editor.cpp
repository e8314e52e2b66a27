/*
 * Edits one sector's row of modification values, in place, in a modal window. runSectorEditor
 * first reads the sector's event statistics and returns 0 without drawing anything when that
 * fails. Otherwise it draws the window and a table of label, value, minimum and maximum, then
 * loops on keys. SECTOR_KEYS turns a key into a command, the dialog's control ring supplies button
 * commands, and each value step goes through stepModification. Saving rewrites the event file
 * through saveEvents, and leaving clears the window and returns 1.
 */
#include "app/sector_editor.h"
#include "app/backup_box.h"
#include "app/fault_box.h"
#include "app/messages.h"
#include "app/program_data.h"
#include "formats/event_file.h"
#include "ui/display.h"
#include "ui/image.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/starfield.h"

#include <cstdio>

namespace rovan {
namespace {

constexpr int TEXT_WRAP_PX = 230;
constexpr int TEXT_LEFT = 13;
constexpr int HEADER_TOP = 13;
constexpr int FIRST_ROW_TOP = 24;
constexpr int VALUE_COLUMN = 19; // characters before a row's value
constexpr int HIGHLIGHT_LEFT = 12;
constexpr int HIGHLIGHT_RIGHT = 128;
constexpr int HIGHLIGHT_COLOUR = 4;
constexpr int NO_ROW = -1;
// A row text is 31 characters when each number fits its field width.
constexpr int ROW_TEXT_SIZE = 64;

// Characters and scan codes share one number space, so H, P, I and Q act as Up, Down, Page Up
// and Page Down, and Ctrl+O (15) as Shift-Tab; only the small s saves.
constexpr KeyCommand SECTOR_KEYS[] = {
    {KEY_TAB, CMD_FOCUS_NEXT},         {KEY_SHIFT_TAB, CMD_FOCUS_PREVIOUS},
    {KEY_ENTER, CMD_ACTIVATE},         {KEY_ESC, CMD_SECTOR_LEAVE},
    {KEY_PLUS, CMD_SECTOR_PLUS_1},     {KEY_MINUS, CMD_SECTOR_MINUS_1},
    {KEY_UP, CMD_SECTOR_PREVIOUS_ROW}, {KEY_DOWN, CMD_SECTOR_NEXT_ROW},
    {KEY_PAGE_UP, CMD_SECTOR_PLUS_10}, {KEY_PAGE_DOWN, CMD_SECTOR_MINUS_10},
    {KEY_SMALL_S, CMD_SECTOR_SAVE},
};

// The first PERCENTAGE_COUNT rows show as percentages with "%3d%%", and the rest as signed numbers
// with "%+4d".
bool isPercentage(int row) {
    return row < PERCENTAGE_COUNT;
}

// With no font loaded, layout uses a width and height of 0 instead of reading through a null
// pointer.
int glyphWidth() {
    return textFont != nullptr ? textFont->width : 0;
}

int glyphHeight() {
    return textFont != nullptr ? textFont->height : 0;
}

// Rows sit glyph height + 2 apart; with an 8-pixel font, row 2 starts at 24 + 2 * 10 = 44.
int rowTop(int row) {
    return FIRST_ROW_TOP + row * (glyphHeight() + 2);
}

void drawWindow(Dialog& dialog, int x, int y) {
    drawPanel(x, y, x + SECTOR_WINDOW_WIDTH_PX, y + SECTOR_WINDOW_HEIGHT_PX, 7, 15, 8);
    drawPanel(x + 4, y + 4, x + 240, y + 85, 3, 8, 15);
    drawPanel(x + 8, y + 8, x + 172, y + 81, 0, 15, 8);
    // The save and leave buttons sit on raised plates of their own size.
    drawPanel(x + 176, y + 47, x + 236, y + 63, 7, 15, 8);
    drawPanel(x + 176, y + 65, x + 236, y + 81, 7, 15, 8);
    // The controls are drawn after the plates so they appear on top of them.
    drawDialog(dialog);
}

void drawTexts(const SectorModifications& row, const EventStatistics& statistics, int sectorIndex,
               int x, int y) {
    char text[ROW_TEXT_SIZE] = {};
    std::snprintf(text, sizeof text, "Sector %d          modif min max", sectorIndex + 1);
    drawText(textFont, text, x + TEXT_LEFT, y + HEADER_TOP, TEXT_WRAP_PX);
    const MessageCatalogue& catalogue = programCatalogue();
    for (int i = 0; i < MODIFICATION_COUNT; ++i) {
        // The label is a catalogue text, so it is an argument here and never a format.
        const char* label = catalogueText(catalogue, CATALOGUE_FIRST_MODIFICATION_LABEL + i);
        const EventStatisticsPair& pair = statistics.pairs[i];
        // "%-18.18s" pads or cuts the label to 18 characters, so with the space after it the value
        // starts at character 19, the VALUE_COLUMN where drawValue writes.
        std::snprintf(text, sizeof text,
                      isPercentage(i) ? "%-18.18s %3d%% %3d %3d" : "%-18.18s %+4d %3d %3d",
                      label != nullptr ? label : "", row.values[i], pair.minimum, pair.maximum);
        drawText(textFont, text, x + TEXT_LEFT, y + rowTop(i), TEXT_WRAP_PX);
    }
}

// Both formats give four characters for every value within the limits, so the new text
// covers the old.
void drawValue(const SectorModifications& row, int selected, int x, int y) {
    char text[ROW_TEXT_SIZE] = {};
    std::snprintf(text, sizeof text, isPercentage(selected) ? "%3d%%" : "%+4d",
                  row.values[selected]);
    // Example: a 5-pixel-wide font advances 6 pixels, so the value starts 19 * 6 = 114 pixels
    // right of the text's left edge.
    drawText(textFont, text, x + TEXT_LEFT + VALUE_COLUMN * (glyphWidth() + 1),
             y + rowTop(selected), TEXT_WRAP_PX);
}

void drawHighlight(int row, int colour, int x, int y) {
    // The box runs from one pixel above the row's top to two pixels above the next row's top;
    // drawing it again in colour 0 removes it.
    displayBox(x + HIGHLIGHT_LEFT, y + rowTop(row) - 1, x + HIGHLIGHT_RIGHT,
               y + rowTop(row + 1) - 2, colour, 0);
}

// The buttons of this screen, in ring order. The ring is closed: the last control's next is
// the first, the first one's previous the last, so the focus moves around without end.
Control sectorControls[9] = {
    // the table
    {.left = 8,
     .top = 8,
     .right = 172,
     .bottom = 81,
     .framed = true,
     .icon = NO_ICON,
     .command = NO_COMMAND},
    // previous row
    {.left = 176,
     .top = 8,
     .right = 192,
     .bottom = 24,
     .framed = true,
     .icon = 6,
     .command = static_cast<uint16_t>(CMD_SECTOR_PREVIOUS_ROW)},
    // next row
    {.left = 176,
     .top = 26,
     .right = 192,
     .bottom = 42,
     .framed = true,
     .icon = 7,
     .command = static_cast<uint16_t>(CMD_SECTOR_NEXT_ROW)},
    // add 1
    {.left = 202,
     .top = 8,
     .right = 218,
     .bottom = 24,
     .framed = true,
     .icon = 0,
     .command = static_cast<uint16_t>(CMD_SECTOR_PLUS_1)},
    // subtract 1
    {.left = 202,
     .top = 26,
     .right = 218,
     .bottom = 42,
     .framed = true,
     .icon = 1,
     .command = static_cast<uint16_t>(CMD_SECTOR_MINUS_1)},
    // add 10
    {.left = 220,
     .top = 8,
     .right = 236,
     .bottom = 24,
     .framed = true,
     .icon = 2,
     .command = static_cast<uint16_t>(CMD_SECTOR_PLUS_10)},
    // subtract 10
    {.left = 220,
     .top = 26,
     .right = 236,
     .bottom = 42,
     .framed = true,
     .icon = 3,
     .command = static_cast<uint16_t>(CMD_SECTOR_MINUS_10)},
    // save
    {.left = 176,
     .top = 47,
     .right = 236,
     .bottom = 63,
     .framed = true,
     .icon = 9,
     .command = static_cast<uint16_t>(CMD_SECTOR_SAVE)},
    // leave
    {.left = 176,
     .top = 65,
     .right = 236,
     .bottom = 81,
     .framed = true,
     .icon = 8,
     .command = static_cast<uint16_t>(CMD_SECTOR_LEAVE)},
};

} // namespace

// runSectorEditor sets the origin and icons again on each call. Control positions are relative to
// the origin and match the plates drawWindow draws at the same offsets, such as save at 176, 47.
Dialog sectorDialog = {.originX = 39,
                       .originY = 75,
                       .first = linkControlRing(sectorControls),
                       .focused = &sectorControls[0],
                       .icons = nullptr};

// A step that would pass the row's limit is refused whole, not cut short: with an upper limit of
// 100, 95 stays 95 on +10 but becomes 96 on +1. Any other command returns the value unchanged, and
// row must be a valid index into MODIFICATION_LIMITS.
int16_t stepModification(int row, int16_t value, int command) {
    const ModificationLimits& limits = MODIFICATION_LIMITS[row];
    switch (command) {
    case CMD_SECTOR_PLUS_1:
        return value < limits.upper ? static_cast<int16_t>(value + 1) : value;
    case CMD_SECTOR_MINUS_1:
        return value > limits.lower ? static_cast<int16_t>(value - 1) : value;
    case CMD_SECTOR_PLUS_10:
        return value <= limits.upper - 10 ? static_cast<int16_t>(value + 10) : value;
    case CMD_SECTOR_MINUS_10:
        return value >= limits.lower + 10 ? static_cast<int16_t>(value - 10) : value;
    default:
        return value;
    }
}

namespace {

void saveEvents(const char* gameDirectory, uint16_t sector, const SectorModifications& row) {
    // EVENTS.OLD holds the file before the last save only; the copy holds it before the run.
    GameDirectory directory = programGameDirectory(gameDirectory);
    const FileResult saved = rewriteEventFile(directory, sector, row);
    // A failed rewrite shows only its fault box and no saved message.
    if (!saved.ok()) {
        showSaveFault(saved, CATALOGUE_FILE_NOT_RENAMED);
        return;
    }
    formatMessage(messageBuffer, sizeof messageBuffer, programText(CATALOGUE_EVENTS_SAVED),
                  nullptr);
    messageBox(messageBuffer, ACCENT_CONFIRMATION, MESSAGE_BOX_X, MESSAGE_BOX_Y);
}

} // namespace

int runSectorEditor(Dialog& dialog, const char* gameDirectory, SectorTable& table, int sectorIndex,
                    int x, int y) {
    SectorModifications& row = table.rows[sectorIndex];
    // row refers into the caller's table, so every step stays there after leaving, whether or not
    // it was saved to disk.
    holdSectorModifications(row);
    dialog.originX = static_cast<int16_t>(x);
    dialog.originY = static_cast<int16_t>(y);
    dialog.icons = dataFile().buttonIcons;
    EventStatistics statistics{};
    const auto sector = static_cast<uint16_t>(sectorIndex);
    const FileResult read = readEventStatistics(gameDirectory, sector, statistics);
    if (!read.ok()) {
        showReadFault(read);
        return 0;
    }
    drawWindow(dialog, x, y);
    drawTexts(row, statistics, sectorIndex, x, y);

    const int right = x + SECTOR_WINDOW_WIDTH_PX;
    const int bottom = y + SECTOR_WINDOW_HEIGHT_PX;
    int selected = 0;
    int highlighted = NO_ROW;
    int command = CMD_NONE;
    while (command != CMD_SECTOR_LEAVE) {
        // The highlight is redrawn only when the selection has moved, erasing the old one first;
        // the value is rewritten on every pass so a step shows at once.
        if (selected != highlighted) {
            if (highlighted != NO_ROW) {
                drawHighlight(highlighted, 0, x, y);
            }
            drawHighlight(selected, HIGHLIGHT_COLOUR, x, y);
            highlighted = selected;
        }
        drawValue(row, selected, x, y);

        const int16_t key = waitKeyWithStars(x, y, right, bottom);

        // Commands the switch does not name change nothing in this loop; the loop ends after the
        // pass in which the leave command arrives.
        command = dialogCommand(dialog, commandOfKey(SECTOR_KEYS, key));
        switch (command) {
        case CMD_SECTOR_PREVIOUS_ROW:
            if (selected > 0) {
                --selected;
            }
            break;
        case CMD_SECTOR_NEXT_ROW:
            // The selection stops at the first and last rows and never wraps around.
            if (selected < MODIFICATION_COUNT - 1) {
                ++selected;
            }
            break;
        case CMD_SECTOR_PLUS_1:
        case CMD_SECTOR_MINUS_1:
        case CMD_SECTOR_PLUS_10:
        case CMD_SECTOR_MINUS_10:
            row.values[selected] = stepModification(selected, row.values[selected], command);
            break;
        case CMD_SECTOR_SAVE:
            saveEvents(gameDirectory, sector, row);
            break;
        default:
            break;
        }
    }

    // Clears the whole window area before returning 1.
    displayBox(x, y, right, bottom, 0, 1);
    return 1;
}

} // namespace rovan
