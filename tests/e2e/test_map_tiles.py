"""The tile page and the fill of an area in the map editor, in the real window with the real
catalogues and rovan.dat. Sector 2's map.cmp has tile 1 in the bottom left cell and tile 2
beside it, every other cell empty (tile 0); mods.vga holds three tiles. Ctrl+T shows the three
tiles in a row over the map, tile 0 outlined; Right twice and Enter choose tile 2, which the
picker then outlines, and the map comes back. Up and Ctrl+E fill the empty cells, all of them
side by side, with tile 2, and leave the bottom left cell; Ctrl+Z takes the fill back as one
step, and Esc leaves without a question: map.cmp is then as it was."""

import harness
import screens

OUTLINE_COLOUR = 10
PICKER_SLOT_X, PICKER_SLOT_Y, PICKER_SLOT_STEP = 23, 164, 17


def cell_colour(frame, column, view_row):
    # A pixel of the cell away from the cursor's frame and any outline.
    return frame.pixel(16 * column + 7, 16 * view_row + 7)


def outlined(frame, x, y):
    # The outline of a tile's square at (x, y) lies one pixel inside it.
    return frame.pixel(x + 1, y + 1) == OUTLINE_COLOUR and \
        frame.pixel(x + 14, y + 14) == OUTLINE_COLOUR


def scenario(session):
    game, map_path, original = screens.two_tile_level(session)

    app, window = screens.start_at_main_menu(session, game)
    window.press("Down", "Down", "Down", "Down", "Return")
    session.wait_for_frame(window, lambda f: screens.map_editor_shown(f) and
                           cell_colour(f, 0, 9) == screens.TILE_1_COLOUR and
                           cell_colour(f, 1, 9) == screens.TILE_2_COLOUR,
                           "the map editor of sector 2 with tiles 1 and 2 in the bottom row")

    window.press("ctrl+t")
    session.wait_for_frame(window, lambda f: outlined(f, 0, 0) and
                           cell_colour(f, 1, 0) == screens.TILE_1_COLOUR and
                           cell_colour(f, 2, 0) == screens.TILE_2_COLOUR and
                           cell_colour(f, 10, 9) == 0 and cell_colour(f, 3, 0) == 0,
                           "the tile page: tiles 0 to 2 in its first row, tile 0 outlined")
    window.press("Right", "Right")
    session.wait_for_frame(window, lambda f: outlined(f, 32, 0) and not outlined(f, 0, 0),
                           "tile 2 outlined on the page")
    window.press("Return")
    slot2 = PICKER_SLOT_X + 2 * PICKER_SLOT_STEP
    session.wait_for_frame(window, lambda f: outlined(f, slot2, PICKER_SLOT_Y) and
                           cell_colour(f, 0, 9) == screens.TILE_1_COLOUR and
                           cell_colour(f, 2, 0) == 0,
                           "the map back, and tile 2 outlined in the picker")

    window.press("Up", "ctrl+e")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0, 8) == screens.TILE_2_COLOUR and
                           cell_colour(f, 19, 0) == screens.TILE_2_COLOUR and
                           cell_colour(f, 0, 9) == screens.TILE_1_COLOUR and screens.unsaved_shown(f),
                           "every empty cell filled with tile 2, the bottom left cell kept")
    window.press("ctrl+z")
    session.wait_for_frame(window, lambda f: cell_colour(f, 0, 8) == 0 and
                           cell_colour(f, 19, 0) == 0 and not screens.unsaved_shown(f),
                           "the fill undone as one step")
    window.press("Escape")
    session.wait_for_frame(window,
                           lambda f: screens.menu_shown(f) and not screens.map_editor_shown(f),
                           "the main menu after leaving the editor, without a question")
    window.press("End", "Return")
    session.check_exit(app, 0)

    with open(map_path, "rb") as f:
        after = f.read()
    session.check_equal(list(after), list(original), "map.cmp holds the bytes it held before")


harness.run(scenario)
