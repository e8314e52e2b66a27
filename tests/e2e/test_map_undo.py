"""Undo in the map editor, in the real window with the real catalogues and rovan.dat. Sector 2's
map.cmp has tile 1 in the bottom left cell and tile 2 beside it; mods.vga holds three tiles.
Space places tile 0 in the cursor's cell, Ctrl+B and Right mark a block of the two bottom left
cells, Ctrl+X cuts it (both cells empty, the "*" for changes not saved beside the sector),
Ctrl+Z twice takes back the cut and the placing (the "*" goes), 's' saves, and map.cmp is then
byte for byte the file as it was before."""

import os

import harness
import screens

BOX_ACCENT_X, BOX_ACCENT_Y = 66, 93  # inside the message box's accent ring
TILE_1_COLOUR = 15  # tile 1: planes 0 to 2 set in every pixel, colour number 7, palette index 15
TILE_2_COLOUR = 4  # tile 2: every plane set, colour number 15, palette index 4
BOTTOM_ROW_Y = 9 * 16
UNSAVED_MARK_X, UNSAVED_MARK_Y = 197 + 8 * 5, 166  # the 4 x 5 cell after "Sector 2"


def cell_colour(frame, column):
    # A pixel of the cell away from the cursor's frame and the block's.
    return frame.pixel(16 * column + 7, BOTTOM_ROW_Y + 7)


def unsaved_shown(frame):
    return any(frame.pixel(UNSAVED_MARK_X + x, UNSAVED_MARK_Y + y) != 0
               for x in range(4) for y in range(5))


def scenario(session):
    game = os.path.join(session.folder, "xenon2")
    level = os.path.join(game, "s2")
    os.makedirs(level)
    map_path = os.path.join(level, "map.cmp")
    # Cell 299 * 20 = 5980 holds tile 1 (0x0040) and 5981 tile 2 (0x0080): 5980 empty cells as
    # escapes (23 x 255 + 115), a literal run of two cells, then the last 18 cells empty.
    original = bytes([0, 255] * 23 + [0, 115] + [2, 0x40, 0x00, 0x80, 0x00] + [18])
    with open(map_path, "wb") as f:
        f.write(original)
    tiles = bytes(128) + bytes([0xFF] * 6 + [0, 0]) * 16 + bytes([0xFF] * 128)
    with open(os.path.join(level, "mods.vga"), "wb") as f:
        f.write(tiles)

    app, window = screens.start_at_main_menu(session, game)
    window.press("Down", "Down", "Down", "Down", "Return")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and
                           cell_colour(f, 0) == TILE_1_COLOUR and
                           cell_colour(f, 1) == TILE_2_COLOUR and not unsaved_shown(f),
                           "the map editor of sector 2 with tiles 1 and 2 in the bottom row")

    window.press("space")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and unsaved_shown(f),
                           "tile 0 placed in the bottom left cell, and the mark of changes")
    window.press("ctrl+b", "Right", "ctrl+x")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and cell_colour(f, 1) == 0,
                           "the block of the two bottom left cells cut")
    window.press("ctrl+z")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and
                           cell_colour(f, 1) == TILE_2_COLOUR and unsaved_shown(f),
                           "the cut undone: tile 2 back, the placed tile 0 still there")
    window.press("ctrl+z")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == TILE_1_COLOUR and
                           cell_colour(f, 1) == TILE_2_COLOUR and not unsaved_shown(f),
                           "the placing undone too, and no mark of changes")
    window.press("s")
    session.wait_for_frame(window, lambda f: f.pixel(BOX_ACCENT_X, BOX_ACCENT_Y) == 2,
                           "the green confirmation box after saving")
    window.press("space", "Escape")
    session.wait_for_frame(window,
                           lambda f: screens.menu_shown(f) and not screens.map_editor_shown(f),
                           "the main menu after leaving the editor")
    window.press("End", "Return")
    session.check_exit(app, 0)

    with open(map_path, "rb") as f:
        after = f.read()
    session.check_equal(list(after), list(original), "map.cmp holds the bytes it held before")


harness.run(scenario)
