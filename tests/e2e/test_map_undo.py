"""Undo in the map editor, in the real window with the real catalogues and rovan.dat. Sector 2's
map.cmp has tile 1 in the bottom left cell and tile 2 beside it; mods.vga holds three tiles.
Space places tile 0 in the cursor's cell, Ctrl+B and Right mark a block of the two bottom left
cells, Ctrl+X cuts it (both cells empty, the "*" for changes not saved beside the sector),
Ctrl+Z twice takes back the cut and the placing (the "*" goes), 's' saves, and map.cmp is then
byte for byte the file as it was before."""

import harness
import screens

BOX_ACCENT_X, BOX_ACCENT_Y = 66, 93  # inside the message box's accent ring
BOTTOM_ROW_Y = 9 * 16


def cell_colour(frame, column):
    # A pixel of the cell away from the cursor's frame and the block's.
    return frame.pixel(16 * column + 7, BOTTOM_ROW_Y + 7)


def scenario(session):
    game, map_path, original = screens.two_tile_level(session)

    app, window = screens.start_at_main_menu(session, game)
    window.press("Down", "Down", "Down", "Down", "Return")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and
                           cell_colour(f, 0) == screens.TILE_1_COLOUR and
                           cell_colour(f, 1) == screens.TILE_2_COLOUR and not screens.unsaved_shown(f),
                           "the map editor of sector 2 with tiles 1 and 2 in the bottom row")

    window.press("space")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and screens.unsaved_shown(f),
                           "tile 0 placed in the bottom left cell, and the mark of changes")
    window.press("ctrl+b", "Right", "ctrl+x")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and cell_colour(f, 1) == 0,
                           "the block of the two bottom left cells cut")
    window.press("ctrl+z")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == 0 and
                           cell_colour(f, 1) == screens.TILE_2_COLOUR and screens.unsaved_shown(f),
                           "the cut undone: tile 2 back, the placed tile 0 still there")
    window.press("ctrl+z")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0) == screens.TILE_1_COLOUR and
                           cell_colour(f, 1) == screens.TILE_2_COLOUR and not screens.unsaved_shown(f),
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
